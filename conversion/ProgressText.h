#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// HH時間MM分SS秒, each at least two digits; hours are not capped.
QString SecondsToText(int secs);

// The position a converter output line reports, in whole seconds (half to even), or nullopt
// when the line carries none that can be read. Reads "time=" in any letter case up to the first
// "bitrate": plain seconds, or the HH:MM:SS.ss form of current FFmpeg.
std::optional<int> ReadProgressSeconds(const QString& line);

// The status label's text for a position: "00時間01分23秒までのファイルを変換完了".
QString ProgressText(int secs);
// The status label's text for a line, or nullopt when the label must keep its text.
std::optional<QString> ProgressTextForLine(const QString& line);

// The input's length that a banner line of the converter gives ("  Duration: 00:03:25.12,
// start: ..., bitrate: ..."), in milliseconds; nullopt for any other line and for
// "Duration: N/A". Hours may have any number of digits.
std::optional<qint64> ReadDurationMs(const QString& line);

// What follows the position in the status label while the length of the file is known: its
// percentage and, once known, the time left, e.g. " (45%・残り 00分50秒)".
QString ProgressSuffix(int percent, std::optional<int> secondsLeft);

// The status label's text while several files convert at once: how many of the run's jobs are
// converted, e.g. "12件中 5件を変換完了"; the run's share and time left follow as for a file.
QString RunProgressText(int jobsInRun, int jobsConverted);
