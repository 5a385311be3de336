#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "assets/UserMessages.h"
#include "conversion/ThConvertInfo.h"
#include "settings/ProfileFile.h"
#include "settings/TSettingsStore.h"
#include "tests/support/CoreSupport.h"
#include "tests/support/FifoWatchdog.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

namespace {

// A list whose settings differ from every default, so a load that leaves a field alone shows.
void Scramble(ThConvertInfoObjectList& list) {
    list.CarrierType = 77;
    list.ConvertQuality = 77;
    list.SaveDir = "unset";
    list.OpenDir = false;
    list.Parallel = true;
    list.Keyboard = true;
    list.Loudness = true;
    list.Existing = ThConvertInfoObjectList::eoReplace;
}

// The line of each opt-in key that a save writes after OPENDIR, in its order, for settings all
// off: the fixtures that compare a saved file's bytes hold them already.
const QByteArray OptInsOff = "PARALLEL=0\r\nKEYBOARD=0\r\nLOUDNESS=0\r\nEXISTING=0\r\n";

// Loads a config.ini of these bytes, from a data folder in docs, into a scrambled list.
bool LoadFrom(const QString& docs, const QByteArray& data, TSettingsStore& store,
              ThConvertInfoObjectList& list) {
    store.InitDirectories(docs);
    if (!WriteAll(store.ConfigPath(), data)) return false;
    Scramble(list);
    store.LoadConfig(list);
    return true;
}

// A documents folder so deep that config.ini in its data folder is as long a path as the
// system takes, so the temporary file of an atomic save ("config.ini.XXXXXX" beside it) cannot
// be made there, for any user. Empty when no such folder could be made.
QString DocumentsAtThePathLimit(const QString& root) {
    const QString level(200, u'd');
    QString folder = root;
    while (QDir().mkdir(folder + "/" + level)) folder += "/" + level;
    for (int length = 200; length > 0; --length) {
        const QString docs = folder + "/" + QString(length, u'e');
        const QString data = docs + "/TESSARO/";
        const bool fits = QDir().mkpath(data) && WriteAll(data + "config.ini", "");
        QFile temporary(data + "config.ini.XXXXXX");
        if (fits && !temporary.open(QIODevice::WriteOnly)) return docs;
        temporary.remove();
        QDir(docs).removeRecursively();
    }
    return QString();
}

#ifdef Q_OS_LINUX
// While it lives, the calling thread loses the capabilities that let root pass over permission
// bits, so a read-only folder stops it as it stops any user. Nothing to do for other users.
class TPermissionsBindRoot {
  public:
    TPermissionsBindRoot() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &Header, Saved) != 0) return;
        __user_cap_data_struct lowered[2] = {Saved[0], Saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        Lowered = ::syscall(SYS_capset, &Header, lowered) == 0;
    }
    ~TPermissionsBindRoot() {
        if (Lowered) ::syscall(SYS_capset, &Header, Saved);
    }

  private:
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Saved[2]{};
    bool Lowered = false;
};

// While it lives, no file of the process grows past a size: a write beyond it fails (EFBIG) as
// on a full disk. SIGXFSZ, which would end the process, is ignored meanwhile.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        Ignored = ::sigaction(SIGXFSZ, &ignore, &SavedAction) == 0;
        if (!Ignored || ::getrlimit(RLIMIT_FSIZE, &Saved) != 0) return;
        rlimit lowered = Saved;
        lowered.rlim_cur = bytes;
        Limited = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~TFileSizeLimit() {
        if (Limited) ::setrlimit(RLIMIT_FSIZE, &Saved);
        if (Ignored) ::sigaction(SIGXFSZ, &SavedAction, nullptr);
    }
    bool Active() const { return Limited; }

  private:
    struct sigaction SavedAction {};
    rlimit Saved{};
    bool Ignored = false;
    bool Limited = false;
};

// While it lives, the folder takes no new file, as a user's folder without write permission;
// afterwards its owner may write it again, so that it can be removed.
class TReadOnlyFolder {
  public:
    explicit TReadOnlyFolder(const QString& folder) : Folder(folder) {
        QFile::setPermissions(Folder, ReadOnly);
    }
    ~TReadOnlyFolder() { QFile::setPermissions(Folder, ReadOnly | QFile::WriteOwner); }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    // Whether it stops this user making a file in it (under TPermissionsBindRoot for root).
    bool Refuses() const {
        QFile probe(QDir(Folder).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.remove();
        return false;
    }

  private:
    static constexpr QFile::Permissions ReadOnly{QFile::ReadOwner | QFile::ExeOwner |
                                                 QFile::ReadGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::ExeOther};
    QString Folder;
};

// Saves the list: the text of the error the save failed with, nullopt when it saved.
std::optional<QString> SaveError(const TSettingsStore& store, const ThConvertInfoObjectList& list) {
    try {
        store.SaveConfig(list);
    } catch (const TUserError& error) {
        return error.Text();
    }
    return std::nullopt;
}

ino_t Inode(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}
#endif

}  // namespace

// The data folder and config.ini, on real folders and files.
class TestSettingsStore : public QObject {
    Q_OBJECT

  private slots:
    void IncludeTrailingDelimiterAddsOneDelimiter_data();
    void IncludeTrailingDelimiterAddsOneDelimiter();
    void FirstStartMakesFolderAndTakesDefaults();
    void InitDirectoriesCreatesOneLevelOnly();
    void LoadReadsNumbersByTheNumberRule_data();
    void LoadReadsNumbersByTheNumberRule();
    void LoadTakesOptInsOnlyFromOne_data();
    void LoadTakesOptInsOnlyFromOne();
    void LoadTakesExistingAsZeroOneOrTwo_data();
    void LoadTakesExistingAsZeroOneOrTwo();
    void LoadTakesDefaultsFromBadFiles_data();
    void LoadTakesDefaultsFromBadFiles();
    void LoadTellsEmptySaveDirFromMissing_data();
    void LoadTellsEmptySaveDirFromMissing();
    void SaveKeepsTheUsersFile_data();
    void SaveKeepsTheUsersFile();
    void SaveWritesTheOptInsAfterTheDescribedKeys_data();
    void SaveWritesTheOptInsAfterTheDescribedKeys();
    void SaveKeepsTheBytesOfAnUnchangedFolder_data();
    void SaveKeepsTheBytesOfAnUnchangedFolder();
    void SaveLeavesOutADataFolderItCannotKeep_data();
    void SaveLeavesOutADataFolderItCannotKeep();
    void SaveFailureLeavesFileAndReports_data();
    void SaveFailureLeavesFileAndReports();
    void OnlyARegularFileIsReadOrReplaced_data();
    void OnlyARegularFileIsReadOrReplaced();
    void SaveNeverMakesAFileTooLargeToRead_data();
    void SaveNeverMakesAFileTooLargeToRead();
    void SaveWritesInPlaceWhereNoFileFitsBeside_data();
    void SaveWritesInPlaceWhereNoFileFitsBeside();
#ifdef Q_OS_LINUX
    // A folder that refuses new files while its file may be written is made with permission
    // bits and lowered capabilities here; Windows ignores the read-only attribute of a folder,
    // and a read-only config.ini is covered by SaveFailureLeavesFileAndReports.
    void SaveWritesInPlaceOnlyWhereTheFolderRefuses_data();
    void SaveWritesInPlaceOnlyWhereTheFolderRefuses();
    // A size limit on the process's files stands in for a full disk.
    void SaveInPlaceNeverLeavesTheFileCut_data();
    void SaveInPlaceNeverLeavesTheFileCut();
#endif
};

void TestSettingsStore::IncludeTrailingDelimiterAddsOneDelimiter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString sep = QDir::separator();
    QTest::newRow("empty") << "" << sep;
    QTest::newRow("plain") << "/home/a"
                           << "/home/a" + sep;
    QTest::newRow("already delimited") << "/home/a/"
                                       << "/home/a/";
    QTest::newRow("native delimiter") << "/home/a" + sep << "/home/a" + sep;
    // In Shift-JIS the second byte of 表 is 0x5C, the byte of "\"; it is still no delimiter.
    QTest::newRow("ends in 表") << "/home/資料表"
                                << "/home/資料表" + sep;
}

void TestSettingsStore::IncludeTrailingDelimiterAddsOneDelimiter() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(IncludeTrailingDelimiter(path), expected);
}

void TestSettingsStore::FirstStartMakesFolderAndTakesDefaults() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString docs = root.filePath("書類表");
    QVERIFY(QDir().mkdir(docs));

    TSettingsStore store;
    store.InitDirectories(docs);
    QCOMPARE(store.MyDocumentsDir, Native(docs + "/"));
    QCOMPARE(store.DataDir, Native(docs + "/TESSARO/"));
    QCOMPARE(store.ConfigPath(), Native(docs + "/TESSARO/config.ini"));
    QVERIFY(QFileInfo(docs + "/TESSARO").isDir());

    ThConvertInfoObjectList list;
    Scramble(list);
    store.LoadConfig(list);
    QCOMPARE(list.CarrierType, 0);
    QCOMPARE(list.ConvertQuality, 2);
    QCOMPARE(list.SaveDir, store.DataDir);
    QCOMPARE(list.OpenDir, true);
    QCOMPARE(list.Parallel, false);
    QCOMPARE(list.Keyboard, false);
    QCOMPARE(list.Loudness, false);
    QCOMPARE(list.Existing, ThConvertInfoObjectList::eoNewName);
    QVERIFY(!QFileInfo::exists(store.ConfigPath()));

    // A second start finds the folder there and leaves what is in it.
    QVERIFY(WriteAll(store.ConfigPath(), "[CONF]\r\nCARRIER=1\r\n"));
    TSettingsStore again;
    again.InitDirectories(docs + "/");
    QCOMPARE(again.DataDir, store.DataDir);
    again.LoadConfig(list);
    QCOMPARE(list.CarrierType, 1);
}

void TestSettingsStore::InitDirectoriesCreatesOneLevelOnly() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString docs = root.filePath("missing");

    TSettingsStore store;
    store.InitDirectories(docs);
    QCOMPARE(store.DataDir, Native(docs + "/TESSARO/"));
    QVERIFY(!QFileInfo::exists(docs));

    ThConvertInfoObjectList list;
    Scramble(list);
    store.LoadConfig(list);
    QCOMPARE(list.SaveDir, store.DataDir);
    QCOMPARE(list.ConvertQuality, 2);
}

void TestSettingsStore::LoadReadsNumbersByTheNumberRule_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");

    const auto ok = [](const char* name, const QByteArray& value, int number) {
        QTest::newRow(name) << value << true << number;
    };
    const auto bad = [](const char* name, const QByteArray& value) {
        QTest::newRow(name) << value << false << 0;
    };
    ok("zero", "0", 0);
    ok("two", "2", 2);
    ok("257 keeps low 8 bits", "257", 257);
    ok("-1", "-1", -1);
    ok("plus sign", "+12", 12);
    ok("blanks around", " 12 ", 12);
    ok("quoted", "\"3\"", 3);
    ok("blank inside quotes", "' 7'", 7);
    ok("largest", "2147483647", 2147483647);
    ok("smallest", "-2147483648", -2147483647 - 1);
    ok("0x", "0x1F", 31);
    ok("$", "$ff", 255);
    ok("x", "x10", 16);
    ok("X", "X7fffffff", 2147483647);
    ok("hex two's complement", "0XFFFFFFFF", -1);
    ok("hex leading zeros", "0x000000000101", 257);
    bad("empty", "");
    bad("letters", "abc");
    bad("false", "false");
    bad("prefix without digits", "0X");
    bad("$ alone", "$");
    bad("sign alone", "+");
    bad("minus alone", "-");
    bad("too large", "2147483648");
    bad("too small", "-2147483649");
    bad("hex over 32 bits", "0x100000000");
    bad("hex without prefix", "ffffffff");
    bad("signed hex", "-0x1");
    bad("sign after prefix", "0x-1");
    bad("text after digits", "12a");
    bad("blank between digits", "1 2");
    bad("decimal point", "1.0");
    bad("full-width digits", QString("１２").toLocal8Bit());
}

void TestSettingsStore::LoadReadsNumbersByTheNumberRule() {
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(int, number);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    QVERIFY(LoadFrom(
        docs.path(),
        "[CONF]\r\nCARRIER=" + value + "\r\nQUALITY=" + value + "\r\nOPENDIR=" + value + "\r\n",
        store, list));
    QCOMPARE(list.CarrierType, valid ? static_cast<std::uint8_t>(number) : 0);
    QCOMPARE(list.ConvertQuality, valid ? static_cast<std::uint8_t>(number) : 2);
    QCOMPARE(list.OpenDir, valid ? number != 0 : true);
}

void TestSettingsStore::LoadTakesOptInsOnlyFromOne_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("line");  // the key's line in CONF
    QTest::addColumn<bool>("on");
    for (const char* key : {"PARALLEL", "KEYBOARD", "LOUDNESS"}) {
        const auto row = [key](const char* name, const QByteArray& line, bool on) {
            QTest::addRow("%s: %s", key, name) << QString::fromLatin1(key) << line << on;
        };
        const QByteArray k(key);
        row("missing key", QByteArray(), false);
        row("0", k + "=0\r\n", false);
        row("1", k + "=1\r\n", true);
        row("blanks and quotes around it dropped", k.toLower() + " = \"1\" \r\n", true);
        row("a blank inside the quotes stays", k + "=' 1'\r\n", false);
        row("empty", k + "=\r\n", false);
        row("a word", k + "=yes\r\n", false);
        // Numbers by the rule of the other keys, but not the value 1 itself.
        row("01", k + "=01\r\n", false);
        row("+1", k + "=+1\r\n", false);
        row("2", k + "=2\r\n", false);
    }
}

// Several files at once, the keyboard and even loudness are opt-ins: only the value 1 turns one
// on, and each key turns on its own setting alone.
void TestSettingsStore::LoadTakesOptInsOnlyFromOne() {
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    QFETCH(bool, on);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    QVERIFY(LoadFrom(docs.path(), "[CONF]\r\nCARRIER=1\r\n" + line + "OPENDIR=0\r\n", store, list));
    QCOMPARE(list.Parallel, key == "PARALLEL" && on);
    QCOMPARE(list.Keyboard, key == "KEYBOARD" && on);
    QCOMPARE(list.Loudness, key == "LOUDNESS" && on);
    QCOMPARE(list.Existing, ThConvertInfoObjectList::eoNewName);
    // The keys described before them read as ever.
    QCOMPARE(list.CarrierType, 1);
    QCOMPARE(list.OpenDir, false);
}

void TestSettingsStore::LoadTakesExistingAsZeroOneOrTwo_data() {
    QTest::addColumn<QByteArray>("line");  // the key's line in CONF
    QTest::addColumn<int>("existing");
    QTest::newRow("missing key") << QByteArray() << 0;
    QTest::newRow("0: a new name") << QByteArray("EXISTING=0\r\n") << 0;
    QTest::newRow("1: not converted") << QByteArray("EXISTING=1\r\n") << 1;
    QTest::newRow("2: replaced") << QByteArray("EXISTING=2\r\n") << 2;
    QTest::newRow("blanks and quotes around it dropped") << QByteArray("existing = '2' \r\n") << 2;
    QTest::newRow("3") << QByteArray("EXISTING=3\r\n") << 0;
    QTest::newRow("-1") << QByteArray("EXISTING=-1\r\n") << 0;
    QTest::newRow("a word") << QByteArray("EXISTING=replace\r\n") << 0;
    QTest::newRow("empty") << QByteArray("EXISTING=\r\n") << 0;
    // Numbers by the rule of the other keys, but none of the three values itself.
    QTest::newRow("02") << QByteArray("EXISTING=02\r\n") << 0;
    QTest::newRow("+1") << QByteArray("EXISTING=+1\r\n") << 0;
    QTest::newRow("0x2") << QByteArray("EXISTING=0x2\r\n") << 0;
    QTest::newRow("258, whose low 8 bits are 2") << QByteArray("EXISTING=258\r\n") << 0;
}

// What to do with an output name that is taken: only 0, 1 and 2 mean something; anything else
// keeps the described new name.
void TestSettingsStore::LoadTakesExistingAsZeroOneOrTwo() {
    QFETCH(QByteArray, line);
    QFETCH(int, existing);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    QVERIFY(LoadFrom(docs.path(), "[CONF]\r\nCARRIER=1\r\n" + line + "OPENDIR=0\r\n", store, list));
    QCOMPARE(int(list.Existing), existing);
    QCOMPARE(list.Parallel, false);
    QCOMPARE(list.Keyboard, false);
    QCOMPARE(list.Loudness, false);
    QCOMPARE(list.CarrierType, 1);
    QCOMPARE(list.OpenDir, false);
}

void TestSettingsStore::LoadTakesDefaultsFromBadFiles_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("carrier");

    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(20240611);
    for (char& c : random) c = static_cast<char>(generator.bounded(256));

    QTest::newRow("random bytes") << random << 0;
    QTest::newRow("no CONF section") << QByteArray("[CONF2]\r\nCARRIER=1\r\n[ CON F]\r\n") << 0;
    QTest::newRow("keys outside any section") << QByteArray("CARRIER=1\r\nQUALITY=5\r\n") << 0;
    QTest::newRow("1 MB line without line end")
        << "[CONF]\r\nCARRIER=" + QByteArray(1 << 20, '9') << 0;
    // A huge line before the section must not throw the reader off the lines after it.
    QTest::newRow("1 MB line, then the keys")
        << QByteArray(1 << 20, '[') + "\r\n[CONF]\r\nCARRIER=1\r\nQUALITY=2\r\nOPENDIR=1\r\n"
        << 1;
}

void TestSettingsStore::LoadTakesDefaultsFromBadFiles() {
    QFETCH(QByteArray, data);
    QFETCH(int, carrier);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    QVERIFY(LoadFrom(docs.path(), data, store, list));
    QCOMPARE(list.CarrierType, carrier);
    QCOMPARE(list.ConvertQuality, 2);
    QCOMPARE(list.SaveDir, store.DataDir);
    QCOMPARE(list.OpenDir, true);
}

void TestSettingsStore::LoadTellsEmptySaveDirFromMissing_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<QString>("saveDir");

    QTest::newRow("missing key") << QByteArray("[CONF]\r\nSAVEDIRX=/x\r\n") << true << "";
    QTest::newRow("empty value") << QByteArray("[CONF]\r\nSAVEDIR=\r\n") << false << "";
    QTest::newRow("empty quotes") << QByteArray("[conf]\r\nsavedir = \"\"\r\n") << false << "";
    // The system would cut such a path at the NUL: the converter would write to the file
    // named by the text before it.
    QTest::newRow("NUL in the value")
        << QByteArray("[CONF]\r\nSAVEDIR=/tmp/x/victim.txt\0junk/\r\n", 41) << true << "";
    QTest::newRow("no delimiter added")
        << QByteArray("[CONF]\r\nSAVEDIR=/out/dir\r\n") << false << "/out/dir";
}

void TestSettingsStore::LoadTellsEmptySaveDirFromMissing() {
    QFETCH(QByteArray, data);
    QFETCH(bool, isDefault);
    QFETCH(QString, saveDir);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    QVERIFY(LoadFrom(docs.path(), data, store, list));
    QCOMPARE(list.SaveDir, isDefault ? store.DataDir : saveDir);
}

void TestSettingsStore::SaveKeepsTheUsersFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const QByteArray saveDir = QString("/ホーム/音楽 表/").toLocal8Bit();
    const QByteArray conf =
        "[CONF]\r\nCARRIER=1\r\nQUALITY=8\r\nSAVEDIR=" + saveDir +
        "\r\nOPENDIR=0\r\nPARALLEL=1\r\nKEYBOARD=1\r\nLOUDNESS=0\r\nEXISTING=2\r\n";

    QTest::newRow("no file") << false << QByteArray() << conf;
    QTest::newRow("user's lines kept, values replaced in place")
        << true
        << QByteArray(
               "; my notes\r\n[User]\r\nname = tanaka\r\n\r\n[conf]\r\ncarrier=0\r\n"
               "Quality = 3\nExtra=x\r\n\r\n[Tail]\r\nk=v")
        << "; my notes\r\n[User]\r\nname = tanaka\r\n\r\n[conf]\r\ncarrier=1\r\nQuality=8\n"
           "Extra=x\r\nSAVEDIR=" +
               saveDir +
               "\r\nOPENDIR=0\r\nPARALLEL=1\r\nKEYBOARD=1\r\nLOUDNESS=0\r\nEXISTING=2\r\n\r\n"
               "[Tail]\r\nk=v";
    // Their own lines are rewritten where they stand, in the file's spelling; the missing ones
    // come after the last key line of the section.
    QTest::newRow("new keys already there, replaced in place")
        << true
        << QByteArray("[CONF]\r\nLOUDNESS = 1\r\n; mine\r\nkeyboard=\"0\"\r\n[Tail]\r\nk=v\r\n")
        << "[CONF]\r\nLOUDNESS=0\r\n; mine\r\nkeyboard=1\r\nCARRIER=1\r\nQUALITY=8\r\nSAVEDIR=" +
               saveDir + "\r\nOPENDIR=0\r\nPARALLEL=1\r\nEXISTING=2\r\n[Tail]\r\nk=v\r\n";
    QTest::newRow("CONF appended")
        << true << QByteArray("[User]\r\nk=v\r\n") << "[User]\r\nk=v\r\n" + conf;
    QTest::newRow("no final line end")
        << true << QByteArray("[User]\nk=v") << "[User]\nk=v\r\n" + conf;
}

void TestSettingsStore::SaveKeepsTheUsersFile() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    if (exists) QVERIFY(WriteAll(store.ConfigPath(), before));

    ThConvertInfoObjectList list;
    list.CarrierType = 1;
    list.ConvertQuality = 8;
    list.SaveDir = "/ホーム/音楽 表/";
    list.OpenDir = false;
    list.Parallel = true;
    list.Keyboard = true;
    list.Loudness = false;
    list.Existing = ThConvertInfoObjectList::eoReplace;
    store.SaveConfig(list);
    QCOMPARE(ReadAll(store.ConfigPath()), after);

    ThConvertInfoObjectList loaded;
    Scramble(loaded);
    store.LoadConfig(loaded);
    QCOMPARE(loaded.CarrierType, 1);
    QCOMPARE(loaded.ConvertQuality, 8);
    QCOMPARE(loaded.SaveDir, list.SaveDir);
    QCOMPARE(loaded.OpenDir, false);
    QCOMPARE(loaded.Parallel, true);
    QCOMPARE(loaded.Keyboard, true);
    QCOMPARE(loaded.Loudness, false);
    QCOMPARE(loaded.Existing, ThConvertInfoObjectList::eoReplace);
}

void TestSettingsStore::SaveWritesTheOptInsAfterTheDescribedKeys_data() {
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("loudness");
    QTest::addColumn<int>("existing");
    QTest::newRow("all off, a new name") << false << false << false << 0;
    QTest::newRow("keyboard on, not converted") << false << true << false << 1;
    QTest::newRow("loudness on, replaced") << false << false << true << 2;
    QTest::newRow("all on") << true << true << true << 2;
}

// Every save writes every key, each on its line in this order, changed or not; the next start
// reads the same settings back.
void TestSettingsStore::SaveWritesTheOptInsAfterTheDescribedKeys() {
    QFETCH(bool, parallel);
    QFETCH(bool, keyboard);
    QFETCH(bool, loudness);
    QFETCH(int, existing);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    ThConvertInfoObjectList list;
    list.ConvertQuality = 2;
    list.SaveDir = "/out/";
    list.Parallel = parallel;
    list.Keyboard = keyboard;
    list.Loudness = loudness;
    list.Existing = ThConvertInfoObjectList::TExistingOutput(existing);
    store.SaveConfig(list);
    const auto bit = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
    QCOMPARE(ReadAll(store.ConfigPath()),
             "[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=/out/\r\nOPENDIR=0\r\nPARALLEL=" +
                 bit(parallel) + "\r\nKEYBOARD=" + bit(keyboard) + "\r\nLOUDNESS=" + bit(loudness) +
                 "\r\nEXISTING=" + QByteArray::number(existing) + "\r\n");

    ThConvertInfoObjectList loaded;
    Scramble(loaded);
    store.LoadConfig(loaded);
    QCOMPARE(loaded.Parallel, parallel);
    QCOMPARE(loaded.Keyboard, keyboard);
    QCOMPARE(loaded.Loudness, loudness);
    QCOMPARE(int(loaded.Existing), existing);
}

void TestSettingsStore::SaveKeepsTheBytesOfAnUnchangedFolder_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("changedTo");  // empty: the folder is not changed
    QTest::addColumn<QByteArray>("written");

    // 音楽 in Shift-JIS, as a file from a Windows system has it; no UTF-8.
    const QByteArray shiftJis = "/home/u/\x89\xb9\x8a\x79/";
#ifdef Q_OS_WIN
    // A lead byte before a byte that cannot follow it: Qt's decoder drops both.
    const QByteArray noText = "C:\\\x81\x7f\\";
#else
    const QByteArray noText = "/home/u/\xff\xfe/";
#endif
    QTest::newRow("Shift-JIS name, unchanged") << shiftJis << "" << shiftJis;
    QTest::newRow("bytes that are no text here, unchanged") << noText << "" << noText;
    QTest::newRow("changed: the new folder's text")
        << shiftJis << "/ホーム/新/" << QString("/ホーム/新/").toLocal8Bit();
}

// A folder name that the system's encoding cannot tell as text reads as other characters; an
// OK that leaves it alone must not write those characters back, which would name another
// folder. What callers see of the folder stays as it was.
void TestSettingsStore::SaveKeepsTheBytesOfAnUnchangedFolder() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, changedTo);
    QFETCH(QByteArray, written);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    ThConvertInfoObjectList list;
    const auto conf = [](int carrier, const QByteArray& saveDir) {
        return "[CONF]\r\nCARRIER=" + QByteArray::number(carrier) +
               "\r\nQUALITY=2\r\nSAVEDIR=" + saveDir + "\r\nOPENDIR=1\r\n" + OptInsOff;
    };
    QVERIFY(LoadFrom(docs.path(), conf(0, stored), store, list));
    QCOMPARE(list.SaveDir, QString::fromLocal8Bit(stored));

    list.CarrierType = 1;
    if (!changedTo.isEmpty()) list.SaveDir = changedTo;
    store.SaveConfig(list);
    QCOMPARE(ReadAll(store.ConfigPath()), conf(1, written));
    ThConvertInfoObjectList next;
    store.LoadConfig(next);
    QCOMPARE(next.SaveDir, list.SaveDir);
}

void TestSettingsStore::SaveLeavesOutADataFolderItCannotKeep_data() {
    QTest::addColumn<QString>("lastFolder");  // the documents folder's own name
    QTest::addColumn<int>("dataDirBytes");    // 0: whatever the name gives
    QTest::addColumn<bool>("stored");
    QTest::newRow("data folder of 2,047 bytes: stored") << "d" << 2047 << true;
    QTest::newRow("data folder of 2,049 bytes: left out") << "d" << 2049 << false;
#ifdef Q_OS_UNIX
    // Windows takes no line end in a name.
    QTest::newRow("a line feed in the documents folder: left out") << "a\nb" << 0 << false;
#endif
}

// The default output folder, the data folder, is saved only where config.ini gives it back
// whole; else SAVEDIR is left out, which reads as the data folder again.
void TestSettingsStore::SaveLeavesOutADataFolderItCannotKeep() {
    QFETCH(QString, lastFolder);
    QFETCH(int, dataDirBytes);
    QFETCH(bool, stored);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QString docs = root.path();
    if (dataDirBytes > 0) {
        // Folders of at most 200 bytes, as the system takes them, to the length wanted.
        const int docsBytes = dataDirBytes - int(QStringLiteral("/TESSARO/").size());
        while (docsBytes - docs.toLocal8Bit().size() > 201) docs += "/" + QString(200, u'd');
        lastFolder = QString(docsBytes - docs.toLocal8Bit().size() - 1, u'd');
    }
    docs += "/" + lastFolder;
    QVERIFY(QDir().mkpath(docs));
    TSettingsStore store;
    store.InitDirectories(docs);
    QVERIFY(QFileInfo(store.DataDir).isDir());
    if (dataDirBytes > 0) QCOMPARE(store.DataDir.toLocal8Bit().size(), dataDirBytes);

    ThConvertInfoObjectList list;
    store.LoadConfig(list);
    QCOMPARE(list.SaveDir, store.DataDir);
    list.CarrierType = 1;
    store.SaveConfig(list);
    const QByteArray saved = ReadAll(store.ConfigPath());
    QVERIFY(saved.contains("CARRIER=1\r\n"));
    QCOMPARE(saved.contains("SAVEDIR="), stored);

    ThConvertInfoObjectList next;
    Scramble(next);
    store.LoadConfig(next);
    QCOMPARE(next.SaveDir, store.DataDir);
    QCOMPARE(next.CarrierType, 1);
}

void TestSettingsStore::SaveFailureLeavesFileAndReports_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("read-only config.ini") << "read-only";
    QTest::newRow("missing data folder") << "missing folder";
    QTest::newRow("config.ini is a folder") << "folder";
}

void TestSettingsStore::SaveFailureLeavesFileAndReports() {
    QFETCH(QString, setup);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    const QString path = store.ConfigPath();
    const QByteArray old = "[CONF]\r\nCARRIER=0\r\n";
    if (setup == "read-only") {
        QVERIFY(WriteAll(path, old));
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (setup == "missing folder") {
        QVERIFY(QDir(store.DataDir).removeRecursively());
    } else {
        QVERIFY(QDir().mkdir(path));
    }

    ThConvertInfoObjectList list;
    list.CarrierType = 1;
    list.ConvertQuality = 3;
    list.SaveDir = "/x/";
    list.OpenDir = true;
    try {
        store.SaveConfig(list);
        QFAIL("SaveConfig did not fail");
    } catch (const TUserError& error) {
        QCOMPARE(error.Text(), Msg::CannotWrite.arg(path));
    }

    if (setup == "read-only") {
        QCOMPARE(ReadAll(path), old);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    } else if (setup == "missing folder") {
        QVERIFY(!QFileInfo::exists(store.DataDir));
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
    // Nothing half-written is left beside the file.
    if (QFileInfo::exists(store.DataDir))
        QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"config.ini"});
}

void TestSettingsStore::OnlyARegularFileIsReadOrReplaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");  // whether its settings count and a save goes through
    QTest::newRow("largest accepted size") << "largest" << true;
    QTest::newRow("over the size limit") << "oversize" << false;
    // Symbolic links, FIFOs and devices as Unix has them (a link made by QFile::link on Windows
    // is a .lnk shortcut, a file of its own).
#ifdef Q_OS_UNIX
    QTest::newRow("link to a regular file") << "link" << true;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("link to /dev/zero") << "zero" << false;
    QTest::newRow("link to /dev/null") << "null" << false;
    QTest::newRow("link to a FIFO") << "linked fifo" << false;
    QTest::newRow("dangling link") << "dangling" << false;
#endif
}

// A config.ini that is no regular file (or a link to one) of a sane size counts as no settings
// and is never written into or replaced: a FIFO must not block start-up, a device must not be
// read without end, and a save must leave all of them as they were.
void TestSettingsStore::OnlyARegularFileIsReadOrReplaced() {
    QFETCH(QString, kind);
    QFETCH(bool, readable);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    const QString path = store.ConfigPath();
    const QString target = docs.filePath("elsewhere/real.ini");
    QVERIFY(QDir().mkpath(docs.filePath("elsewhere")));
    const QByteArray conf =
        "[CONF]\r\nCARRIER=1\r\nQUALITY=9\r\nSAVEDIR=/s/\r\nOPENDIR=0\r\n" + OptInsOff;
    QByteArray before;
    if (kind == "link") {
        QVERIFY(WriteAll(target, conf));
        QVERIFY(QFile::link(target, path));
    } else if (kind == "largest" || kind == "oversize") {
        const qsizetype size = MaxProfileFileBytes + (kind == "oversize" ? 1 : 0);
        before = conf + QByteArray(size - conf.size() - 2, ';') + "\r\n";
        QVERIFY(WriteAll(path, before));
    }
#ifdef Q_OS_UNIX
    else if (kind == "fifo" || kind == "linked fifo") {
        const QString fifo = kind == "fifo" ? path : target;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        if (kind == "linked fifo") QVERIFY(QFile::link(target, path));
    } else if (kind == "zero" || kind == "null") {
        QVERIFY(QFile::link("/dev/" + kind, path));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(target, path));
    }
    std::optional<TFifoWatchdog> watchdog;
    if (kind.contains("fifo")) watchdog.emplace(kind == "fifo" ? path : target);
#endif

    ThConvertInfoObjectList list;
    Scramble(list);
    store.LoadConfig(list);
#ifdef Q_OS_UNIX
    if (watchdog) QVERIFY2(!watchdog->Used(), "reading config.ini waited on a FIFO");
#endif
    QCOMPARE(list.CarrierType, readable ? 1 : 0);
    QCOMPARE(list.ConvertQuality, readable ? 9 : 2);
    QCOMPARE(list.SaveDir, readable ? QString("/s/") : store.DataDir);
    QCOMPARE(list.OpenDir, !readable);

    list.ConvertQuality = 4;
#ifdef Q_OS_UNIX
    if (kind.contains("fifo")) watchdog.emplace(kind == "fifo" ? path : target);
#endif
    try {
        store.SaveConfig(list);
        QVERIFY2(readable, "SaveConfig wrote over something that is no regular file");
    } catch (const TUserError& error) {
        QVERIFY2(!readable, qPrintable(error.Text()));
        QCOMPARE(error.Text(), Msg::CannotWrite.arg(path));
    }
#ifdef Q_OS_UNIX
    if (watchdog) QVERIFY2(!watchdog->Used(), "saving config.ini waited on a FIFO");
#endif

    const QFileInfo info(path);
    if (kind == "link") {
        // The link stays and the file it leads to takes the settings.
        QVERIFY(info.isSymLink());
        QCOMPARE(info.symLinkTarget(), target);
        QCOMPARE(ReadAll(target), QByteArray(conf).replace("QUALITY=9", "QUALITY=4"));
    } else if (kind == "largest") {
        QCOMPARE(ReadAll(path), QByteArray(before).replace("QUALITY=9", "QUALITY=4"));
    } else if (kind == "oversize") {
        QCOMPARE(ReadAll(path), before);
    }
#ifdef Q_OS_UNIX
    else if (kind == "fifo" || kind == "linked fifo") {
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(kind == "fifo" ? path : target).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    } else if (kind == "zero" || kind == "null") {
        QVERIFY(info.isSymLink());
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName("/dev/" + kind).constData(), &status), 0);
        QVERIFY(S_ISCHR(status.st_mode));
    } else if (kind == "dangling") {
        QVERIFY(info.isSymLink());
        QVERIFY(!QFileInfo::exists(target));
    }
#endif
    // Nothing half-written is left beside the file.
    QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}

void TestSettingsStore::SaveNeverMakesAFileTooLargeToRead_data() {
    QTest::addColumn<int>("sizeAfter");  // what the save makes of the file
    QTest::newRow("grows to the size limit") << int(MaxProfileFileBytes);
    QTest::newRow("grows one byte past the limit") << int(MaxProfileFileBytes) + 1;
    QTest::newRow("4,194,254 bytes grow to 4,194,342") << int(MaxProfileFileBytes) + 38;
}

// A user's notes fill config.ini up to just below the size the reader takes, and a longer
// output folder makes the save grow it. A file past the limit would be read as no settings at
// the next start and refused by every later save: such a save fails and leaves the file whole.
void TestSettingsStore::SaveNeverMakesAFileTooLargeToRead() {
    QFETCH(int, sizeAfter);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    const QString path = store.ConfigPath();
    const QString newSaveDir = "/" + QString(91, 'n') + "/";  // 88 bytes longer than /old/
    const QByteArray conf =
        "[CONF]\r\nCARRIER=0\r\nQUALITY=3\r\nSAVEDIR=/old/\r\nOPENDIR=1\r\n" + OptInsOff;
    const QByteArray saved = QByteArray(conf)
                                 .replace("CARRIER=0", "CARRIER=1")
                                 .replace("QUALITY=3", "QUALITY=8")
                                 .replace("SAVEDIR=/old/", "SAVEDIR=" + newSaveDir.toLocal8Bit())
                                 .replace("OPENDIR=1", "OPENDIR=0");
    const QByteArray notes = "[Notes]\r\n";
    const qsizetype before = sizeAfter - (saved.size() - conf.size());
    QVERIFY(before <= MaxProfileFileBytes);
    const QByteArray padding(before - conf.size() - notes.size() - 2, ';');
    QVERIFY(WriteAll(path, conf + notes + padding + "\r\n"));

    ThConvertInfoObjectList list;
    list.CarrierType = 1;
    list.ConvertQuality = 8;
    list.SaveDir = newSaveDir;
    list.OpenDir = false;
    const bool fits = sizeAfter <= MaxProfileFileBytes;
    try {
        store.SaveConfig(list);
        QVERIFY2(fits, "SaveConfig wrote a file the reader refuses");
    } catch (const TUserError& error) {
        QVERIFY2(!fits, qPrintable(error.Text()));
        QCOMPARE(error.Text(), Msg::CannotWrite.arg(path));
    }
    const QByteArray after = ReadAll(path);
    QCOMPARE(after.size(), fits ? sizeAfter : before);
    QCOMPARE(after, (fits ? saved : conf) + notes + padding + "\r\n");

    // The next start reads what the file holds: the new settings, or the old ones.
    ThConvertInfoObjectList loaded;
    Scramble(loaded);
    store.LoadConfig(loaded);
    QCOMPARE(loaded.CarrierType, fits ? 1 : 0);
    QCOMPARE(loaded.ConvertQuality, fits ? 8 : 3);
    QCOMPARE(loaded.SaveDir, fits ? newSaveDir : QString("/old/"));
    QCOMPARE(loaded.OpenDir, !fits);
    QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}

void TestSettingsStore::SaveWritesInPlaceWhereNoFileFitsBeside_data() {
    QTest::addColumn<QString>("oldSaveDir");
    QTest::addColumn<QString>("newSaveDir");
    QTest::newRow("grows") << "/old/"
                           << "/old/longer/";
    QTest::newRow("shrinks") << "/old/longer/"
                             << "/old/";
    QTest::newRow("same size") << "/old/a/"
                               << "/old/b/";
}

// A data folder at the system's path limit takes no temporary file beside config.ini: the
// file is written in place, whole, and the user's lines after the settings stay.
void TestSettingsStore::SaveWritesInPlaceWhereNoFileFitsBeside() {
    QFETCH(QString, oldSaveDir);
    QFETCH(QString, newSaveDir);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString docs = DocumentsAtThePathLimit(root.path());
    QVERIFY(!docs.isEmpty());
    TSettingsStore store;
    store.InitDirectories(docs);
    const QString path = store.ConfigPath();
    const auto conf = [](const QString& saveDir, int carrier) {
        return "[CONF]\r\nCARRIER=" + QByteArray::number(carrier) +
               "\r\nQUALITY=2\r\nSAVEDIR=" + saveDir.toLocal8Bit() + "\r\nOPENDIR=1\r\n" +
               OptInsOff + "[Notes]\r\n" + QByteArray(500, ';') + "\r\n";
    };
    QVERIFY(WriteAll(path, conf(oldSaveDir, 0)));

    ThConvertInfoObjectList list;
    store.LoadConfig(list);
    list.CarrierType = 1;
    list.SaveDir = newSaveDir;
    store.SaveConfig(list);
    QCOMPARE(ReadAll(path), conf(newSaveDir, 1));
    QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}

#ifdef Q_OS_LINUX
void TestSettingsStore::SaveWritesInPlaceOnlyWhereTheFolderRefuses_data() {
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("writable folder: atomic") << true << true;
    QTest::newRow("read-only folder, writable file: in place") << false << true;
    QTest::newRow("neither writable: error") << false << false;
}

// A config.ini that may be written in a folder that takes no new file (so no temporary file
// beside it) is written in place, as the profile functions would; elsewhere the save stays
// atomic.
void TestSettingsStore::SaveWritesInPlaceOnlyWhereTheFolderRefuses() {
    QFETCH(bool, folderWritable);
    QFETCH(bool, fileWritable);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    const QString path = store.ConfigPath();
    const QByteArray old = "; notes\r\n[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\n";
    QVERIFY(WriteAll(path, old));
    if (!fileWritable) QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    std::optional<TReadOnlyFolder> readOnly;
    if (!folderWritable) readOnly.emplace(store.DataDir);
    const ino_t inodeBefore = Inode(path);

    ThConvertInfoObjectList list;
    list.CarrierType = 1;
    list.ConvertQuality = 4;
    list.SaveDir = "/out/";
    list.OpenDir = false;
    std::optional<QString> error;
    {
        const TPermissionsBindRoot bind;
        // The case is only shown where the folder really refuses a new file.
        if (readOnly && !readOnly->Refuses())
            QSKIP("a read-only folder does not stop this user here");
        error = SaveError(store, list);
    }
    readOnly.reset();

    QCOMPARE(error.has_value(), !fileWritable);
    if (error) QCOMPARE(*error, Msg::CannotWrite.arg(path));
    const QByteArray saved =
        "; notes\r\n[CONF]\r\nCARRIER=1\r\nQUALITY=4\r\nSAVEDIR=/out/\r\n"
        "OPENDIR=0\r\n" +
        OptInsOff;
    QCOMPARE(ReadAll(path), fileWritable ? saved : old);
    // The atomic save puts a new file in place of the old one; the fallback keeps the file.
    if (fileWritable) QCOMPARE(Inode(path) != inodeBefore, folderWritable);
    QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}

void TestSettingsStore::SaveInPlaceNeverLeavesTheFileCut_data() {
    QTest::addColumn<bool>("inPlace");  // else the folder takes the temporary file
    QTest::addColumn<QString>("oldSaveDir");
    QTest::addColumn<QString>("newSaveDir");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("saved");
    const int small = 64 * 1024;  // below the size of the file
    const int large = 1024 * 1024;
    QTest::newRow("in place, grows past the limit: fails before an old byte changes")
        << true << "/old/"
        << "/old/longer/" << small << false;
    QTest::newRow("in place, moves bytes past the limit: the old bytes put back")
        << true << "/old/longer/"
        << "/old/" << small << false;
    QTest::newRow("in place, grows within the limit") << true << "/old/"
                                                      << "/old/longer/" << large << true;
    QTest::newRow("in place, shrinks within the limit") << true << "/old/longer/"
                                                        << "/old/" << large << true;
    QTest::newRow("atomic, grows past the limit: the old file stays")
        << false << "/old/"
        << "/old/longer/" << small << false;
}

// A config.ini of 103 KB, the user's notes after the settings, saved in place where a write
// fails part of the way (a full disk, here a size limit): the file is never left cut short.
void TestSettingsStore::SaveInPlaceNeverLeavesTheFileCut() {
    QFETCH(bool, inPlace);
    QFETCH(QString, oldSaveDir);
    QFETCH(QString, newSaveDir);
    QFETCH(int, limit);
    QFETCH(bool, saved);

    QTemporaryDir docs;
    QVERIFY(docs.isValid());
    TSettingsStore store;
    store.InitDirectories(docs.path());
    const QString path = store.ConfigPath();
    QByteArray notes;
    for (int i = 0; notes.size() < 103000; ++i)
        notes +=
            QByteArray("; note ") + QByteArray::number(i) + ": " + QByteArray(40, 'n') + "\r\n";
    const auto conf = [&](const QString& saveDir) {
        return "[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=" + saveDir.toLocal8Bit() +
               "\r\nOPENDIR=1\r\n" + OptInsOff + notes;
    };
    const QByteArray old = conf(oldSaveDir);
    QVERIFY(WriteAll(path, old));
    std::optional<TReadOnlyFolder> readOnly;
    if (inPlace) readOnly.emplace(store.DataDir);
    const ino_t inodeBefore = Inode(path);

    ThConvertInfoObjectList list;
    list.CarrierType = 0;
    list.ConvertQuality = 2;
    list.SaveDir = newSaveDir;
    list.OpenDir = true;
    std::optional<QString> error;
    {
        const TPermissionsBindRoot bind;
        if (readOnly && !readOnly->Refuses())
            QSKIP("a read-only folder does not stop this user here");
        const TFileSizeLimit sizeLimit(static_cast<rlim_t>(limit));
        QVERIFY(sizeLimit.Active());
        error = SaveError(store, list);
    }
    readOnly.reset();

    QCOMPARE(error.has_value(), !saved);
    if (error) QCOMPARE(*error, Msg::CannotWrite.arg(path));
    const QByteArray after = ReadAll(path);
    QCOMPARE(after.size(), saved ? conf(newSaveDir).size() : old.size());
    QVERIFY(after == (saved ? conf(newSaveDir) : old));
    if (inPlace) QCOMPARE(Inode(path), inodeBefore);
    QCOMPARE(QDir(store.DataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}
#endif

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
