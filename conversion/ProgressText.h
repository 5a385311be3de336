#pragma once

#include <QString>
#include <optional>

// HH時間MM分SS秒, each at least two digits; hours are not capped.
QString SecondsToText(int secs);

// The position a converter output line reports, in whole seconds (half to even), or nullopt
// when the line carries none that can be read. Reads "time=" in any letter case up to the first
// "bitrate": plain seconds, or the HH:MM:SS.ss form of current FFmpeg.
std::optional<int> ReadProgressSeconds(const QString& line);

// The status label's text for a line, or nullopt when the label must keep its text.
std::optional<QString> ProgressTextForLine(const QString& line);
