#include "settings/TSettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "assets/UserMessages.h"
#include "conversion/PathParts.h"
#include "conversion/ThConvertInfo.h"
#include "settings/ProfileFile.h"

namespace {

// The one section and the keys of config.ini, with the defaults of the numeric keys.
const QString SectionConf = QStringLiteral("CONF");
const QString KeyCarrier = QStringLiteral("CARRIER");
const QString KeyQuality = QStringLiteral("QUALITY");
const QString KeySaveDir = QStringLiteral("SAVEDIR");
const QString KeyOpenDir = QStringLiteral("OPENDIR");
const QString KeyParallel = QStringLiteral("PARALLEL");
const QString KeyKeyboard = QStringLiteral("KEYBOARD");
const QString KeyLoudness = QStringLiteral("LOUDNESS");
const QString KeyExisting = QStringLiteral("EXISTING");
constexpr std::int32_t DefaultCarrier = 0;
constexpr std::int32_t DefaultQuality = 2;
constexpr std::int32_t DefaultOpenDir = 1;

// The opt-in settings are on only for the value "1" itself: "01" or "+1" count as no opt-in.
bool ReadOptIn(const TProfileFile& file, const QString& key) {
    return file.ReadString(SectionConf, key) == QStringLiteral("1");
}
QString OptInText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

ThConvertInfoObjectList::TExistingOutput ReadExisting(const TProfileFile& file) {
    const std::optional<QString> value = file.ReadString(SectionConf, KeyExisting);
    if (value == QStringLiteral("1")) return ThConvertInfoObjectList::eoSkip;
    if (value == QStringLiteral("2")) return ThConvertInfoObjectList::eoReplace;
    return ThConvertInfoObjectList::eoNewName;
}

}  // namespace

QString IncludeTrailingDelimiter(const QString& path) {
    const QChar separator = QDir::separator();
    if (path.endsWith(u'/') || path.endsWith(separator)) return path;
    return path + separator;
}

void TSettingsStore::InitDirectories() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // No documents folder known: the home folder is the nearest place a user can find.
    if (documents.isEmpty()) documents = QDir::homePath();
    // A desktop names its documents folder even where it was never made (common on Linux);
    // make it, or the data folder and with it every saved setting would be lost.
    if (!QFileInfo(documents).isDir()) QDir().mkpath(documents);
    InitDirectories(documents);
}

void TSettingsStore::InitDirectories(const QString& documentsPath) {
    // The folders are shown to the user and stored in config.ini, always with the platform's
    // separator: a path given with "/" would otherwise come out mixed ("C:/Users/x\TESSARO\").
    MyDocumentsDir = IncludeTrailingDelimiter(QDir::toNativeSeparators(documentsPath));
    const QString data = MyDocumentsDir + QStringLiteral("TESSARO");
    if (!QFileInfo(data).isDir()) QDir().mkdir(data);
    DataDir = IncludeTrailingDelimiter(data);
}

QString TSettingsStore::ConfigPath() const {
    return DataDir + QStringLiteral("config.ini");
}

void TSettingsStore::LoadConfig(ThConvertInfoObjectList& list) const {
    const TProfileFile file = TProfileFile::Load(ConfigPath());
    // The fields keep the low 8 bits of whatever number was read.
    list.CarrierType =
        static_cast<std::uint8_t>(file.ReadInteger(SectionConf, KeyCarrier, DefaultCarrier));
    list.ConvertQuality =
        static_cast<std::uint8_t>(file.ReadInteger(SectionConf, KeyQuality, DefaultQuality));
    // A NUL would end the folder early in every path handed to the system (the converter would
    // write to whatever the text before it names): such a folder is not taken, as if missing.
    const std::optional<QString> saveDir = file.ReadString(SectionConf, KeySaveDir);
    list.SaveDir =
        saveDir && !IsUnusablePath(*saveDir, TPathKind::OutputFolder) ? *saveDir : DataDir;
    list.OpenDir = file.ReadInteger(SectionConf, KeyOpenDir, DefaultOpenDir) != 0;
    list.Parallel = ReadOptIn(file, KeyParallel);
    list.Keyboard = ReadOptIn(file, KeyKeyboard);
    list.Loudness = ReadOptIn(file, KeyLoudness);
    list.Existing = ReadExisting(file);
}

void TSettingsStore::SaveConfig(const ThConvertInfoObjectList& list) const {
    const QString path = ConfigPath();
    const TUserError failure(Msg::CannotWrite.arg(path));

    // The whole file is read first so that every line the user keeps there survives the save.
    // Only a regular file is replaced (through a link, the file it leads to); a FIFO, a device,
    // a dangling link or a file too large to read whole stay as they are.
    const TProfileFile::TRead current = TProfileFile::Read(path);
    if (current.Kind == TProfileFile::TKind::Unusable) throw failure;

    TProfileFile file(current.Data);
    file.WriteString(SectionConf, KeyCarrier, QString::number(list.CarrierType));
    file.WriteString(SectionConf, KeyQuality, QString::number(list.ConvertQuality));
    // A folder name that the system's encoding cannot tell as text (Shift-JIS from another
    // system, on Linux) reads as other characters: while it is not changed, its line is left
    // as it is, or the saved folder would be another one. A folder that the file would give back
    // otherwise (too long, or a line end in its name) is not written: the data folder, the
    // default, which the documents folder's name may make so, is left out, since a missing
    // key reads as the data folder again; any other fails the save (the dialog takes none).
    if (file.ReadString(SectionConf, KeySaveDir) != list.SaveDir) {
        if (!IsUnusablePath(list.SaveDir, TPathKind::OutputFolder) &&
            FitsProfileValue(list.SaveDir))
            file.WriteString(SectionConf, KeySaveDir, list.SaveDir);
        else if (list.SaveDir != DataDir)
            throw failure;
    }
    file.WriteString(SectionConf, KeyOpenDir,
                     list.OpenDir ? QStringLiteral("1") : QStringLiteral("0"));
    file.WriteString(SectionConf, KeyParallel, OptInText(list.Parallel));
    file.WriteString(SectionConf, KeyKeyboard, OptInText(list.Keyboard));
    file.WriteString(SectionConf, KeyLoudness, OptInText(list.Loudness));
    file.WriteString(SectionConf, KeyExisting, QString::number(int(list.Existing)));
    if (!TProfileFile::Write(path, current, file.Bytes())) throw failure;
}
