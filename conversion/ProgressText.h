#pragma once

#include <QString>
#include <optional>

// The status label's words for how far a conversion has got. Reading the converter's lines is
// done elsewhere (ConverterLines.h).

// HH時間MM分SS秒, each at least two digits; hours are not capped.
QString SecondsToText(int secs);

// The status label's text for a position: "00時間01分23秒までのファイルを変換完了".
QString ProgressText(int secs);

// What follows the position in the status label while the length of the file is known: its
// percentage and, once known, the time left, e.g. " (45%・残り 00分50秒)".
QString ProgressSuffix(int percent, std::optional<int> secondsLeft);

// The status label's text while several files convert at once: how many of the run's jobs are
// converted, e.g. "12件中 5件を変換完了"; the run's share and time left follow as for a file.
QString RunProgressText(int jobsInRun, int jobsConverted);
