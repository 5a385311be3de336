#pragma once

#include <QString>
#include <QStringList>

// Extensions taken from dropped files, compared after upper-casing ASCII letters.
const QStringList& AcceptedDropExtensions();
// The file-open dialog's filter: one entry, "変換元ファイル", eight patterns (no .VOB).
QString SourceDialogNameFilter();
// The extension of the path's file-name part from its last "." (dot included), ASCII upper-cased.
QString UpperExtension(const QString& path);
bool IsAcceptedDropFile(const QString& path);
