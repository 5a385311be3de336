// The name rules: GetUniqueFileName and the claim of an output (its name chosen and its file
// made in one step) in a real folder (files, folders and dangling links in the way), OutputPathFor,
// and the extension test of dropped files, each against the rule worked out here from the last "/"
// and the last "." of the name. Input: NAME \0 WHAT IS IN THE WAY (one byte per candidate) \0 CODE
// SAVEDIR \0 SOURCE.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>

#include "conversion/ConvertCommand.h"
#include "conversion/OutputClaim.h"
#include "sources/FileIntake.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Name without and with its extension's period: {"a.b", ".mp3"} for "a.b.mp3".
std::pair<QString, QString> SplitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

enum TInTheWay { iwNothing, iwFile, iwFolder, iwDanglingLink };

void Put(const QString& path, TInTheWay what) {
    switch (what) {
        case iwNothing:
            break;
        case iwFile:
            QFile(path).open(QIODevice::WriteOnly);
            break;
        case iwFolder:
            QDir().mkdir(path);
            break;
        case iwDanglingLink:
            QFile::link(path + QStringLiteral(".missing"), path);
            break;
    }
}

void CheckUniqueName(const QString& nameField, const QByteArray& inTheWay) {
    QString name = nameField;
    name.remove(u'/');
    name.remove(QChar(0));
    if (name.isEmpty() || name == u"." || name == u".." || name.toUtf8().size() > 200) return;

    static QTemporaryDir root;
    // A period in the folder's name must not count as the extension's.
    QDir folder(root.path() + QStringLiteral("/out.put"));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    const std::pair<QString, QString> split = SplitExtension(name);
    const QString prefix = folder.path() + u'/';
    const auto candidate = [&](int n) {
        return n == 0 ? prefix + name
                      : prefix + split.first + u'(' + QString::number(n) + u')' + split.second;
    };

    const int count = std::min<int>(inTheWay.size(), 8);
    int expected = -1;
    bool folderInTheWay = false;
    for (int n = 0; n < 9; ++n) {
        const auto what = n < count ? static_cast<TInTheWay>(inTheWay[n] & 3) : iwNothing;
        Put(candidate(n), what);
        if (expected < 0 && (what == iwNothing || what == iwFolder)) {
            expected = n;
            folderInTheWay = what == iwFolder;
        }
    }
    const QString unique = GetUniqueFileName(candidate(0));
    FUZZ_CHECK(unique == candidate(expected), "GetUniqueFileName", candidate(0), unique,
               candidate(expected));

    // The claim takes the same name and makes an empty file there, unless a folder is in the
    // way (which never makes a name taken, so nothing is made).
    const TOutputClaim claim = ClaimOutput(candidate(0), ThConvertInfoObjectList::eoNewName);
    const QFileInfo made(claim.WritePath);
    FUZZ_CHECK(claim.WritePath == candidate(expected) && claim.FinalPath == claim.WritePath &&
                   claim.Created == !folderInTheWay &&
                   (folderInTheWay ? made.isDir() : made.size() == 0),
               "ClaimOutput", candidate(0), claim.WritePath, candidate(expected));
}

void CheckOutputPath(const QByteArray& codeAndSaveDir, const QString& source) {
    const std::uint8_t code = codeAndSaveDir.isEmpty() ? 0 : codeAndSaveDir[0];
    const QString saveDir = QString::fromUtf8(codeAndSaveDir.mid(1));
    const QString path = OutputPathFor(saveDir, source, code);
    QString expected = saveDir;
    if (code <= 11) {
        // A name takes at most 255 bytes; the stem loses whole characters at its end to fit.
        const QString extension = code <= 5 ? QStringLiteral(".3GP") : QStringLiteral(".3G2");
        QString stem = SplitExtension(FileNamePart(source)).first;
        while (stem.toUtf8().size() + extension.size() > 255)
            stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
        expected += stem + extension;
    }
    FUZZ_CHECK(path == expected, "OutputPathFor", QString::number(code), saveDir, source, path,
               expected);
}

void CheckDropExtension(const QString& path) {
    QString extension = SplitExtension(FileNamePart(path)).second;
    for (QChar& c : extension)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    FUZZ_CHECK(UpperExtension(path) == extension, "UpperExtension", path, UpperExtension(path));
    static const QStringList accepted{".AVI", ".FLV", ".MPG", ".MPEG", ".MP4",
                                      ".VOB", ".MP3", ".M4A", ".WAV"};
    FUZZ_CHECK(IsAcceptedDropFile(path) == accepted.contains(extension), "IsAcceptedDropFile",
               path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QList<QByteArray> fields = SplitFields(reinterpret_cast<const char*>(data), size, 4);
    const QString name = QString::fromUtf8(fields[0]);
    const QString source = QString::fromUtf8(fields[3]);
    CheckDropExtension(name);
    CheckDropExtension(source);
    CheckOutputPath(fields[2], source);
    CheckUniqueName(name, fields[1]);
    return 0;
}
