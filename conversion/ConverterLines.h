#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// Reading what FFmpeg writes: what kind of line it is, the input's length in its banner, and the
// positions it reports. The words the user is shown are made elsewhere (ProgressText.h).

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

// The position a converter output line reports, in whole seconds (half to even), or nullopt
// when the line carries none that can be read. Reads "time=" in any letter case up to the first
// "bitrate": plain seconds, or the HH:MM:SS.ss form of current FFmpeg.
std::optional<int> ReadProgressSeconds(const QString& line);

// The position that a line of FFmpeg's progress channel gives ("out_time=00:01:23.460000",
// FFmpeg's -progress), in whole seconds (half to even); nullopt for any other line and for
// "out_time=N/A".
std::optional<int> ReadOutTimeSeconds(const QString& line);
