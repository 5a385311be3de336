#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The output path before it is made unique: the output folder followed by the source's
// file-name part with its extension replaced for the preset code. Codes 12..255 give the
// output folder itself. A name past the file system's limit (255 bytes; 255 UTF-16 units on
// Windows) loses whole characters at the end of its stem.
QString OutputPathFor(const QString& saveDir, const QString& source, std::uint8_t code);

// The path itself when no file is there (a folder does not count), otherwise the first free
// BASE(1)EXT, BASE(2)EXT, ... with no upper bound; BASE is shortened by whole characters
// where the name would not fit the file system. A name that reserved gives true for is not
// free either, file or not.
QString GetUniqueFileName(const QString& path,
                          const std::function<bool(const QString&)>& reserved = {});

// The candidates GetUniqueFileName goes through: the path itself for 0, BASE(N)EXT for N > 0,
// BASE shortened by whole characters where the name would not fit the file system.
QString NumberedFileName(const QString& path, qint64 number);

// True when something other than a folder is at the path: a folder never makes a name taken;
// anything else does, a dangling link included, so the converter never writes through it.
bool IsNameTaken(const QString& path);

// STEM + SUFFIX, with whole characters taken off the end of the stem until the name fits.
QString FitFileName(QString stem, const QString& suffix);

// The converter's argument list for a job. Paths carry the "file:" prefix so that names such
// as "http:x.mp3" or "concat:a|b" stay local files; codes without a preset end after -vn.
// An audio filter, when given, goes after -vn (-af FILTER); without one the list is the
// classic one.
QStringList BuildConvertArguments(std::uint8_t code, const QString& source, const QString& output,
                                  const QString& audioFilter = QString());

// Asks FFmpeg for its machine-readable progress on standard output (its -progress channel)
// instead of progress lines on standard error, where a file's tag keys could forge them.
// Given ahead of the job's arguments, and never shown in the command line.
QStringList ProgressChannelArguments();

// The command line as it is shown to the user (the start-failure message): the program as
// shown, then the argument text with quoted paths and the double blanks of the classic form,
// e.g. lib\ffmpeg.exe -bitexact -y -i "SRC" -vn  -acodec aac -ac 2 -ar 44100 -ab 96k  -f 3gp "OUT"
QString RenderCommandLine(const QString& programAsShown, std::uint8_t code, const QString& source,
                          const QString& output);
