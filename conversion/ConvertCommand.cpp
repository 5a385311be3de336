#include "conversion/ConvertCommand.h"

#include <QFileInfo>

#include "conversion/ConvertPresets.h"
#include "conversion/FileNameRules.h"
#include "conversion/PathParts.h"

bool IsNameTaken(const QString& path) {
    const QFileInfo info(path);
    return (info.exists() || info.isSymLink()) && !info.isDir();
}

// A name that is too long is no name at all, and would look free to the uniqueness test.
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

QString OutputPathFor(const QString& saveDir, const QString& source, std::uint8_t code) {
    const QString extension = ExtensionForCode(code);
    if (extension.isEmpty()) return saveDir;
    return saveDir + FitFileName(StemPart(source), extension);
}

QString NumberedFileName(const QString& path, qint64 number) {
    const QString folder = path.left(FileNameStart(path));
    const QString stem = StemPart(path);
    const QString extension = ExtensionPart(path);
    if (number == 0) return folder + FitFileName(stem, extension);
    return folder + FitFileName(stem, QLatin1Char('(') + QString::number(number) +
                                          QLatin1Char(')') + extension);
}

QString GetUniqueFileName(const QString& path,
                          const std::function<bool(const QString&)>& reserved) {
    const auto taken = [&reserved](const QString& name) {
        return IsNameTaken(name) || (reserved && reserved(name));
    };
    for (qint64 n = 0;; ++n) {
        const QString candidate = NumberedFileName(path, n);
        if (!taken(candidate)) return candidate;
    }
}

namespace {

// One word of the converter's command line, in the classic text's spacing: Before is written
// ahead of it and After behind it; a path is quoted in the text and carries "file:" as an
// argument.
struct TCommandWord {
    QString Text;
    bool IsPath = false;
    QLatin1StringView Before = QLatin1StringView(" ");
    QLatin1StringView After = QLatin1StringView("");
};

// The argument order, written once: the head, then for a preset its audio piece, its container
// piece and the output. The text puts a blank after -vn and after the audio piece, so those two
// pieces stand two blanks from what precedes them.
QList<TCommandWord> CommandWords(std::uint8_t code, const QString& source, const QString& output) {
    const QLatin1StringView blank(" ");
    QList<TCommandWord> words{{QStringLiteral("-bitexact")},
                              {QStringLiteral("-y")},
                              {QStringLiteral("-i")},
                              {source, true},
                              {QStringLiteral("-vn"), false, blank, blank}};
    const TConvertPreset* preset = FindPreset(code);
    if (!preset) return words;
    words << TCommandWord{QStringLiteral("-acodec")} << TCommandWord{QStringLiteral("aac")}
          << TCommandWord{QStringLiteral("-ac")} << TCommandWord{QString::number(preset->Channels)}
          << TCommandWord{QStringLiteral("-ar")}
          << TCommandWord{QString::number(preset->SampleRate)}
          << TCommandWord{QStringLiteral("-ab")}
          << TCommandWord{QString::fromLatin1(preset->BitRate), false, blank, blank}
          << TCommandWord{QStringLiteral("-f")}
          << TCommandWord{QString::fromLatin1(preset->Container)} << TCommandWord{output, true};
    return words;
}

}  // namespace

QStringList BuildConvertArguments(std::uint8_t code, const QString& source, const QString& output,
                                  const QString& audioFilter) {
    QStringList arguments;
    for (const TCommandWord& word : CommandWords(code, source, output)) {
        arguments << (word.IsPath ? QStringLiteral("file:") + word.Text : word.Text);
        if (word.Text == QLatin1String("-vn") && !word.IsPath && !audioFilter.isEmpty())
            arguments << QStringLiteral("-af") << audioFilter;
    }
    return arguments;
}

QStringList ProgressChannelArguments() {
    return {QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats")};
}

QString RenderCommandLine(const QString& programAsShown, std::uint8_t code, const QString& source,
                          const QString& output) {
    QString text = programAsShown;
    for (const TCommandWord& word : CommandWords(code, source, output)) {
        text += word.Before;
        text += word.IsPath ? QLatin1Char('"') + word.Text + QLatin1Char('"') : word.Text;
        text += word.After;
    }
    return text;
}
