#include "conversion/ConvertCommand.h"

#include <QFile>
#include <QFileInfo>

#include "conversion/ConvertPresets.h"
#include "conversion/PathParts.h"

namespace {

// The longest file name the file system takes: 255 bytes of the name's encoding (NAME_MAX),
// 255 UTF-16 units on Windows.
constexpr qsizetype MaxFileNameLength = 255;

qsizetype FileNameLength(const QString& name) {
#ifdef Q_OS_WIN
    return name.size();
#else
    return QFile::encodeName(name).size();
#endif
}

// STEM + SUFFIX, with whole characters taken off the end of the stem until the name fits: a
// name that is too long is no name at all, and would look free to the uniqueness test.
QString FitFileName(QString stem, const QString& suffix) {
    const qsizetype room = MaxFileNameLength - FileNameLength(suffix);
    while (!stem.isEmpty() && FileNameLength(stem) > room) {
        const qsizetype size = stem.size();
        const bool pair =
            size >= 2 && stem[size - 1].isLowSurrogate() && stem[size - 2].isHighSurrogate();
        stem.chop(pair ? 2 : 1);
    }
    return stem + suffix;
}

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
    return saveDir + FitFileName(StemPart(source), extension);
}

QString GetUniqueFileName(const QString& path) {
    const QString folder = path.left(FileNameStart(path));
    const QString stem = StemPart(path);
    const QString extension = ExtensionPart(path);
    const QString first = folder + FitFileName(stem, extension);
    if (!IsTaken(first)) return first;
    for (qint64 n = 1;; ++n) {
        const QString candidate = folder + FitFileName(stem, QLatin1Char('(') + QString::number(n) +
                                                                 QLatin1Char(')') + extension);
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
