/*
 * Cuts a path by its text alone, never asking the disk: two functions find the indexes, the others
 * slice there, so stem plus extension gives back the file name.
 */
#include "conversion/PathParts.h"

#include "conversion/FileNameRules.h"

qsizetype FileNameStart(QStringView path) {
    qsizetype start = path.size();
    while (start > 0 && !IsPathDelimiter(path[start - 1])) --start;
    return start;
}

qsizetype ExtensionStart(QStringView path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A period in a folder's name doesn't count: in "/a.b/song" it is at 2, the name starts at 5,
    // giving -1.
    return dot >= FileNameStart(path) ? dot : -1;
}

QString FileNamePart(const QString& path) {
    return path.mid(FileNameStart(path));
}

QString StemPart(const QString& path) {
    const qsizetype start = FileNameStart(path);
    const qsizetype dot = ExtensionStart(path);
    return path.mid(start, (dot >= 0 ? dot : path.size()) - start);
}

QString ExtensionPart(const QString& path) {
    const qsizetype dot = ExtensionStart(path);
    return dot >= 0 ? path.mid(dot) : QString();
}

bool IsUnusablePath(QStringView path, TPathKind kind) {
    if (path.contains(QChar::Null)) return true;
    return kind == TPathKind::OutputFolder && (path.contains(u'\r') || path.contains(u'\n'));
}
