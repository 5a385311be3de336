#pragma once

#include <QString>
#include <QStringView>

// The parts of a path by the platform's rules, in one place for the output names, the drop
// test and the list: the file name follows the last delimiter ("/"; on Windows also "\" and
// the drive's ":"), and the extension runs from the file name's last "." to its end. Also the
// one test of a path that cannot be used, for the run, the settings and the drop.

// Index where the file name starts; the path's size when it ends in a delimiter.
qsizetype FileNameStart(QStringView path);
// Index of the extension's period, or -1 when the file name holds no period.
qsizetype ExtensionStart(QStringView path);
// "song.mp3" of "/music/song.mp3".
QString FileNamePart(const QString& path);
// "song" of "/music/song.mp3": the file name without its extension.
QString StemPart(const QString& path);
// ".mp3" of "/music/song.mp3", the period included; empty when the file name holds none.
QString ExtensionPart(const QString& path);

// What a path stands for: any file or folder, or the output folder, which config.ini keeps.
enum class TPathKind { File, OutputFolder };
// True when the path cannot be used as it is. The system ends a name at a NUL, so it would
// work on another file than the one named; config.ini keeps the output folder on one line, so
// a line end (CR or LF) would cut it short there.
bool IsUnusablePath(QStringView path, TPathKind kind = TPathKind::File);
