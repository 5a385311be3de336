/*
 * Decides which dropped files are taken for conversion and builds the file-open filter from the
 * same list of extensions. A drop is cut down to local files, then each name is checked for
 * readable text, a usable path and its extension, in that order. A refused name leads to a
 * message, one for each kind of refusal.
 */
#include "sources/FileIntake.h"

#include <QDir>
#include <QStringDecoder>

#include "assets/UserMessages.h"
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

namespace {

// A drop carries each name percent-encoded, byte for byte.
bool NameIsText(const QUrl& url) {
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work only when the result becomes a string, so this has to come before
    // hasError, though the string is not used.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

QList<QUrl> DroppedLocalFiles(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files << url;
    return files;
}

TDropIntake TakeDrop(const QList<QUrl>& urls) {
    TDropIntake intake;
    // Dropping a.mp4, b.txt and c.mp3 gives two files and one message whose MessageAfter is 1.
    const auto tell = [&intake](const QString& message) {
        intake.Messages << message;
        intake.MessageAfter << intake.Files.size();
    };
    bool unsupported = false;
    QStringList unreadable;
    qsizetype unreadableAt = -1;
    for (const QUrl& url : DroppedLocalFiles(urls)) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        if (!NameIsText(url)) {
            // One box names them all; it takes the place of the first.
            if (unreadable.isEmpty()) {
                // Taken before tell appends, so it is the index of the empty text that is filled
                // in after the loop.
                unreadableAt = intake.Messages.size();
                tell(QString());
            }
            unreadable << path;
        } else if (IsUnusablePath(path) || !IsAcceptedDropFile(path)) {
            if (!unsupported) tell(Msg::UnsupportedDrop);
            unsupported = true;
        } else {
            intake.Files << path;
        }
    }
    if (!unreadable.isEmpty())
        intake.Messages[unreadableAt] = Msg::UnreadableNames.arg(unreadable.join('\n'));
    return intake;
}
