#include "conversion/ConvertCommand.h"

#include <QFileInfo>

#include "conversion/ConvertPresets.h"
#include "conversion/PathParts.h"

namespace {

// A folder never makes a name taken; anything else does, a dangling link included, so the
// converter never writes through it.
bool IsTaken(const QString& path) {
    const QFileInfo info(path);
    return (info.exists() || info.isSymLink()) && !info.isDir();
}

}  // namespace

QString OutputPathFor(const QString& saveDir, const QString& source, std::uint8_t code) {
    const QString extension = ExtensionForCode(code);
    if (extension.isEmpty()) return saveDir;
    return saveDir + StemPart(source) + extension;
}

QString GetUniqueFileName(const QString& path) {
    if (!IsTaken(path)) return path;
    const qsizetype dot = ExtensionStart(path);
    const QString base = dot >= 0 ? path.left(dot) : path;
    const QString extension = dot >= 0 ? path.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate =
            base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
        if (!IsTaken(candidate)) return candidate;
    }
}

QStringList BuildConvertArguments(std::uint8_t code, const QString& source, const QString& output) {
    QStringList arguments{QStringLiteral("-bitexact"), QStringLiteral("-y"), QStringLiteral("-i"),
                          QStringLiteral("file:") + source, QStringLiteral("-vn")};
    const TConvertPreset* preset = FindPreset(code);
    if (!preset) return arguments;
    arguments << QStringLiteral("-acodec") << QStringLiteral("aac") << QStringLiteral("-ac")
              << QString::number(preset->Channels) << QStringLiteral("-ar")
              << QString::number(preset->SampleRate) << QStringLiteral("-ab")
              << QString::fromLatin1(preset->BitRate) << QStringLiteral("-f")
              << QString::fromLatin1(preset->Container) << QStringLiteral("file:") + output;
    return arguments;
}

QString RenderCommandLine(const QString& programAsShown, std::uint8_t code, const QString& source,
                          const QString& output) {
    QString text =
        programAsShown + QStringLiteral(" -bitexact -y -i \"") + source + QStringLiteral("\" -vn ");
    const TConvertPreset* preset = FindPreset(code);
    if (!preset) return text;
    text += QStringLiteral(" -acodec aac -ac %1 -ar %2 -ab %3 ")
                .arg(preset->Channels)
                .arg(preset->SampleRate)
                .arg(QString::fromLatin1(preset->BitRate));
    text += QStringLiteral(" -f ") + QString::fromLatin1(preset->Container);
    text += QStringLiteral(" \"") + output + QLatin1Char('"');
    return text;
}
