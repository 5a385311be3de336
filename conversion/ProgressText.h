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

// The position that a line of FFmpeg's progress channel gives ("out_time=00:01:23.460000",
// FFmpeg's -progress), in whole seconds (half to even); nullopt for any other line and for
// "out_time=N/A".
std::optional<int> ReadOutTimeSeconds(const QString& line);

// The status label's text for a position: "00時間01分23秒までのファイルを変換完了".
QString ProgressText(int secs);
// The status label's text for a line, or nullopt when the label must keep its text.
std::optional<QString> ProgressTextForLine(const QString& line);

// What a line of the converter's output is. FFmpeg prints a banner before it converts: each
// input and output under "Input #N, ..." and "Output #N, ..." with indented lines below (the
// file's tags among them, as the file has them), and the "Stream mapping:" block. Then come its
// progress lines, "size=... time=... bitrate=...". A tag or a file name can hold "time=" or
// "Duration:", so nothing in the banner is read as a position.
enum class TConverterLine {
    Banner,    // a header of the banner or an indented line
    Progress,  // holds "time=" outside the banner: a position, readable or not
    Other,     // a message: why a job failed, for instance
};
TConverterLine ClassifyConverterLine(QStringView line);

// The input's length that FFmpeg's own banner line gives ("  Duration: 00:03:25.12, start: ...,
// bitrate: ...": two blanks, then "Duration: "), in milliseconds; nullopt for any other line
// (a tag saying "Duration: ..." is indented further) and for "Duration: N/A". Hours may have
// any number of digits.
std::optional<qint64> ReadDurationMs(const QString& line);

// What follows the position in the status label while the length of the file is known: its
// percentage and, once known, the time left, e.g. " (45%・残り 00分50秒)".
QString ProgressSuffix(int percent, std::optional<int> secondsLeft);

// The status label's text while several files convert at once: how many of the run's jobs are
// converted, e.g. "12件中 5件を変換完了"; the run's share and time left follow as for a file.
QString RunProgressText(int jobsInRun, int jobsConverted);
