#include "sources/FileIntake.h"

#include "conversion/PathParts.h"

const QStringList& AcceptedDropExtensions() {
    static const QStringList extensions{".AVI", ".FLV", ".MPG", ".MPEG", ".MP4",
                                        ".VOB", ".MP3", ".M4A", ".WAV"};
    return extensions;
}

QString SourceDialogNameFilter() {
    // Qt filters match without regard to letter case on every platform we build for.
    QStringList patterns;
    for (const QString& extension : AcceptedDropExtensions())
        if (extension != QLatin1String(".VOB")) patterns << "*" + extension.toLower();
    return QStringLiteral("変換元ファイル (%1)").arg(patterns.join(' '));
}

QString UpperExtension(const QString& path) {
    QString extension = ExtensionPart(path);
    for (QChar& c : extension)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return extension;
}

bool IsAcceptedDropFile(const QString& path) {
    return AcceptedDropExtensions().contains(UpperExtension(path));
}
