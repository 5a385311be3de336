#pragma once

#include <QString>
#include <QStringView>

// The parts of a path by the platform's rules, in one place for the output names, the drop
// test and the list: the file name follows the last delimiter ("/"; on Windows also "\" and
// the drive's ":"), and the extension runs from the file name's last "." to its end.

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
