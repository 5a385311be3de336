#include "conversion/FileNameRules.h"

qsizetype FileNameLength(const QString& name) {
    return name.size();
}

bool IsPathDelimiter(QChar c) {
    // A colon is no character of a Windows name: after a drive letter it ends the drive.
    return c == u'\\' || c == u'/' || c == u':';
}

bool IsForbiddenInFileName(QChar c) {
    return c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c);
}
