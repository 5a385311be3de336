#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Extensions taken from dropped files, compared after upper-casing ASCII letters.
const QStringList& AcceptedDropExtensions();
// The file-open dialog's filter: one entry, "変換元ファイル", eight patterns (no .VOB).
QString SourceDialogNameFilter();
// The extension of the path's file-name part from its last "." (dot included), ASCII upper-cased.
QString UpperExtension(const QString& path);
bool IsAcceptedDropFile(const QString& path);

// What one drop brings: the local files to add, in the order dropped, and the texts of the
// boxes to show for it, in the order their first cause came up. MessageAfter[i] is how many of
// Files come before Messages[i]: a box is shown when its first cause is met, with the files
// before it already taken.
struct TDropIntake {
    QStringList Files;
    QStringList Messages;
    QList<qsizetype> MessageAfter;
};

// The local files among dropped addresses, in the order given; other addresses are not files
// to convert.
QList<QUrl> DroppedLocalFiles(const QList<QUrl>& urls);
// Sorts a drop. Refused: a file of another type or a name holding a byte 0, with
// Msg::UnsupportedDrop once; a name whose bytes are not text in the system's encoding (on
// Linux a name is bytes, and Qt would decode it into a name no file has), with
// Msg::UnreadableNames naming every such file once.
TDropIntake TakeDrop(const QList<QUrl>& urls);
