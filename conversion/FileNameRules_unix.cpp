/*
 * Applies Unix file-name rules, measuring a name in encoded bytes, not UTF-16 units.
 */
#include <QFile>

#include "conversion/FileNameRules.h"

qsizetype FileNameLength(const QString& name) {
    return QFile::encodeName(name).size();
}

bool IsPathDelimiter(QChar c) {
    return c == u'/';
}

bool IsForbiddenInFileName(QChar c) {
    return c == u'/' || c == QChar::Null;
}
