/*
 * Checks that chapter discovery lists drives, finds chapter files and turns picked chapters into
 * convert jobs, using temporary folders as discs and a fake probe in place of real drives. The
 * drive and job tests fill the probe's DriveSet, hand the probe to a TChapterDiscovery and call
 * Refresh first, because selecting a drive or a chapter needs lists that are already filled. The
 * probe is read again on later calls, so a test can change its drives in between and see the
 * effect. The search tests need no probe: they call the static search on a folder and compare the
 * names found with a plain directory walk or a fixed list.
 */
#include <QDir>
#include <QTest>
#include <algorithm>

#include "assets/UserMessages.h"
#include "sources/ChapterDiscovery.h"
#include "tests/sources/FakeOpticalDriveProbe.h"

namespace {

// Keeps order and duplicates, so comparing the result checks both the sequence and how often a
// chapter is listed.
QStringList Names(const QList<TChapterEntry>& list) {
    QStringList names;
    for (const TChapterEntry& entry : list) names << entry.Name;
    return names;
}

QStringList Search(const QString& folder) {
    QList<TChapterEntry> list;
    TChapterDiscovery::SearchChapterFiles(folder, list);
    return Names(list);
}

// The order the file system itself gives, read through Qt without sorting: the chapters the
// search should find, each in the place where its file is met.
void ReferenceWalk(const QString& folder, const QHash<QString, QString>& chapterOfFile,
                   QStringList& out) {
    // Hidden is needed for .HIDDEN.VOB, and without NoDotAndDotDot the walk would recurse into the
    // folder itself and its parent. Unsorted matters most: QDir sorts by name by default, which
    // would hide the order under test.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // isDir is also true for a link to a folder, so this walk suits only trees without such
        // links; neither caller creates any. A folder whose name ends in .VOB is entered here and
        // not looked up as a chapter.
        if (entry.isDir())
            ReferenceWalk(entry.filePath(), chapterOfFile, out);
        else if (chapterOfFile.contains(entry.fileName()))
            out << chapterOfFile.value(entry.fileName());
    }
}

}  // namespace

class TestChapterDiscovery : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs a slot ending in _data before the slot of the same name and calls that one once
    // per row. The names must stay paired, or QFETCH finds no data.
    void RefreshDriveListKeepsSelectionByPosition_data();
    void RefreshDriveListKeepsSelectionByPosition();
    void RefreshChapterList_data();
    void RefreshChapterList();
    void SearchTakesEveryUpperCaseVobButTheMenuInFileSystemOrder();
#ifdef Q_OS_LINUX
    // Linux only: Windows file systems list a folder's names sorted, so nothing shows there.
    void SearchDoesNotSort();
#endif
#ifdef Q_OS_UNIX
    // Not on Windows: QFile::link makes shortcut files there, which are no links to follow.
    void SearchDoesNotFollowLinkedFolders();
    void SearchEndsOnLinkLoopsAmongManyFiles();
#endif
    void SearchOfMissingFolderAddsNothing();
    void AddSelectedChaptersPointsIntoVideoTs();
};

void TestChapterDiscovery::RefreshDriveListKeepsSelectionByPosition_data() {
    QTest::addColumn<QStringList>("labels");  // one optical drive per label
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("expected");

    QTest::newRow("first refresh selects the first of two") << QStringList{"MOVIE", ""} << -1 << 0;
    QTest::newRow("first stays first") << QStringList{"A", "B"} << 0 << 0;
    QTest::newRow("second stays second") << QStringList{"A", "B", "C"} << 1 << 1;
    // A remembered position past the end clears the selection; it is not moved to the last drive.
    // Position 2 with two drives gives -1, while -1 with drives present gives 0.
    QTest::newRow("third past the end of two") << QStringList{"A", "B"} << 2 << -1;
    QTest::newRow("no drive") << QStringList{} << -1 << -1;
    QTest::newRow("no drive after a selection") << QStringList{} << 1 << -1;
}

void TestChapterDiscovery::RefreshDriveListKeepsSelectionByPosition() {
    QFETCH(QStringList, labels);
    QFETCH(int, remembered);
    QFETCH(int, expected);

    // Before: three drives holding one disc, its chapter listed, the remembered entry selected.
    TFakeDisc disc;
    QVERIFY(disc.AddFile("VIDEO_TS/VTS_01_1.VOB"));
    TFakeOpticalDriveProbe probe;
    // Three entries with the same root let positions 0 to 2 all be selected, while the chapter
    // list stays at one entry whichever drive is read.
    for (int i = 0; i < 3; ++i) probe.DriveSet.append({disc.Root(), "OLD", true});
    TChapterDiscovery discovery(&probe);
    discovery.Refresh(false);
    // Must follow Refresh, which fills the drive list and makes its own selection. Selecting
    // changes the index only: the chapter listed by Refresh is still there two lines on.
    discovery.SelectDrive(remembered);
    QCOMPARE(discovery.DriveIndex(), remembered);
    QCOMPARE(discovery.ChapterList().size(), 1);
    probe.DriveSet.clear();
    // Drops the queries made by the first Refresh, so that the check at the end sees only what
    // RefreshDriveList asks.
    probe.ReadyQueries.clear();
    for (int i = 0; i < labels.size(); ++i)
        probe.DriveSet.append({QStringLiteral("/media/cd%1/").arg(i), labels[i], true});

    discovery.RefreshDriveList();

    QCOMPARE(discovery.DriveList().size(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        const QString root = QStringLiteral("/media/cd%1/").arg(i);
        // The brackets stay when the label is empty: the second drive of the first row reads
        // "/media/cd1/[]".
        QCOMPARE(discovery.DriveList()[i].Text, root + u'[' + labels[i] + u']');
        QCOMPARE(discovery.DriveList()[i].Root, root);
    }
    QCOMPARE(discovery.DriveIndex(), expected);
    QCOMPARE(discovery.GetSelectedDriveRoot(),
             expected < 0 ? QString() : QStringLiteral("/media/cd%1/").arg(expected));
    // Refreshing the drives leaves the chapters to RefreshChapterList.
    QCOMPARE(discovery.ChapterList().size(), 1);
    QVERIFY(probe.ReadyQueries.isEmpty());
}

void TestChapterDiscovery::RefreshChapterList_data() {
    QTest::addColumn<bool>("driveSelected");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<QStringList>("messages");

    const QStringList found{"VTS_01_1"};
    QTest::newRow("ready, not active") << true << true << false << found << QStringList{};
    QTest::newRow("ready, active") << true << true << true << found << QStringList{};
    QTest::newRow("empty drive at start-up")
        << true << false << false << QStringList{} << QStringList{};
    // The one row with a message: it takes a selected drive, no disc in it and an active caller.
    // Without a selection the refresh stays silent even when active, as the last row shows.
    QTest::newRow("empty drive while active")
        << true << false << true << QStringList{} << QStringList{Msg::InsertDisc};
    QTest::newRow("no drive selected") << false << true << true << QStringList{} << QStringList{};
}

void TestChapterDiscovery::RefreshChapterList() {
    QFETCH(bool, driveSelected);
    QFETCH(bool, ready);
    QFETCH(bool, active);
    QFETCH(QStringList, chapters);
    QFETCH(QStringList, messages);

    TFakeDisc disc;
    QVERIFY(disc.AddFile("VIDEO_TS/VTS_01_1.VOB"));
    TFakeOpticalDriveProbe probe;
    probe.DriveSet.append({disc.Root(), "MOVIE", true});
    TChapterDiscovery discovery(&probe);
    // A chapter listed before: what the refresh has to drop.
    discovery.Refresh(false);
    QCOMPARE(discovery.ChapterList().size(), 1);
    // Changed only after the first refresh, which needs a ready drive to list the chapter that
    // must then disappear.
    probe.DriveSet[0].Ready = ready;
    probe.ReadyQueries.clear();
    if (!driveSelected) discovery.SelectDrive(-1);

    const std::optional<QString> told = discovery.RefreshChapterList(active);

    QCOMPARE(Names(discovery.ChapterList()), chapters);
    // Turning the optional into a list of none or one lets a single comparison check both whether
    // there is a message and its text.
    QCOMPARE(told ? QStringList{*told} : QStringList{}, messages);
    // A selected drive is asked exactly once per refresh, and with no selection the probe is not
    // asked at all.
    QCOMPARE(probe.ReadyQueries, driveSelected ? QStringList{disc.Root()} : QStringList{});
}

void TestChapterDiscovery::SearchTakesEveryUpperCaseVobButTheMenuInFileSystemOrder() {
    TFakeDisc disc;
    // Each file with the chapter it should give; every other file must not be listed.
    const QHash<QString, QString> chapterOfFile{
        {"VTS_01_0.VOB", "VTS_01_0"}, {"VTS_01_1.VOB", "VTS_01_1"},    {"VTS_01_2.VOB", "VTS_01_2"},
        {"VTS_03_1.VOB", "VTS_03_1"}, {".HIDDEN.VOB", ".HIDDEN"},      {"a.b.VOB", "a.b"},
        {"VTS_02_1.VOB", "VTS_02_1"}, {"ディスク表.VOB", "ディスク表"}};
    // Near misses sit among the real chapters: lower and mixed case endings, a further ending
    // after .VOB, a file named VOB without a dot, and the menu file in two different folders.
    for (const char* path :
         {"VIDEO_TS/VIDEO_TS.VOB", "VIDEO_TS/VTS_01_0.VOB", "VIDEO_TS/VTS_01_1.VOB",
          "VIDEO_TS/VTS_01_2.VOB", "VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO",
          "VIDEO_TS/vts_01_3.vob", "VIDEO_TS/VTS_01_4.VoB", "VIDEO_TS/VTS_01_5.VOB.BAK",
          "VIDEO_TS/VOB", "VIDEO_TS/X.VOB/VTS_03_1.VOB", "VIDEO_TS/.HIDDEN.VOB", "VIDEO_TS/a.b.VOB",
          "EXTRA/VTS_02_1.VOB", "EXTRA/VTS_01_1.VOB", "EXTRA/ディスク表.VOB",
          "AUDIO_TS/VIDEO_TS.VOB"})
        QVERIFY(disc.AddFile(QString::fromUtf8(path)));
    // An empty folder with a chapter's ending: the ending alone must not get it listed.
    QVERIFY(disc.AddFolder("EMPTY.VOB"));

    QStringList expected;
    ReferenceWalk(disc.Root(), chapterOfFile, expected);
    const QStringList found = Search(disc.Root());

    QCOMPARE(found, expected);
    // VTS_01_1 twice (two folders), the folder X.VOB searched and not listed, VIDEO_TS.VOB never.
    QStringList sorted = found;
    // QString sorts by code unit, not by language, so the dot comes before capitals, capitals
    // before "a.b", and the Japanese name last.
    sorted.sort();
    QCOMPARE(sorted, (QStringList{".HIDDEN", "VTS_01_0", "VTS_01_1", "VTS_01_1", "VTS_01_2",
                                  "VTS_02_1", "VTS_03_1", "a.b", "ディスク表"}));
}

#ifdef Q_OS_LINUX
void TestChapterDiscovery::SearchDoesNotSort() {
    TFakeDisc disc;
    const QStringList names{"M", "C", "X", "A", "Q", "F", "Z", "B", "K", "T", "E", "R", "H", "W"};
    for (const QString& name : names) QVERIFY(disc.AddFile("VIDEO_TS/" + name + ".VOB"));
    QHash<QString, QString> chapterOfFile;
    for (const QString& name : names) chapterOfFile.insert(name + ".VOB", name);
    QStringList expected;
    ReferenceWalk(disc.Root(), chapterOfFile, expected);
    QStringList sorted = expected;
    sorted.sort();
    // If the walk happened to come out sorted, a search that sorts would pass too. The test
    // therefore fails here instead of passing without proof.
    QVERIFY2(expected != sorted, "the file system listed the names sorted; nothing to show here");

    QCOMPARE(Search(disc.Root()), expected);
}
#endif

#ifdef Q_OS_UNIX
void TestChapterDiscovery::SearchDoesNotFollowLinkedFolders() {
    TFakeDisc disc;
    // Has its own temporary folder, so it lies outside the disc's tree and VTS_09_1 can be reached
    // only through the link OUT.
    TFakeDisc outside(QStringLiteral("outside"));
    QVERIFY(disc.AddFile("VIDEO_TS/VTS_01_1.VOB"));
    QVERIFY(outside.AddFile("VTS_09_1.VOB"));
    // Relative link targets are resolved from the folder holding the link, so ".." in VIDEO_TS is
    // the disc's root.
    QVERIFY(disc.AddLink("VIDEO_TS/UP", ".."));     // a loop back to the root
    QVERIFY(disc.AddLink("SELF", "."));             // a loop onto itself
    QVERIFY(disc.AddLink("OUT", outside.Root()));   // a folder elsewhere
    QVERIFY(disc.AddLink("LOOP.VOB", "LOOP.VOB"));  // a link to itself
    QVERIFY(disc.AddLink("VIDEO_TS/LINKED.VOB", "VTS_01_1.VOB"));

    QStringList found = Search(disc.Root());
    found.sort();
    // Links to files stay entries of their folder; linked folders are neither listed nor entered.
    QCOMPARE(found, (QStringList{"LINKED", "LOOP", "VTS_01_1"}));
}

// A disc of 20,000 files in 101 folders, where every folder also holds links back up, to the
// top and onto itself, and two links lead into each other: the search must end, enter no link
// and list each chapter once.
void TestChapterDiscovery::SearchEndsOnLinkLoopsAmongManyFiles() {
    TFakeDisc disc;
    QStringList expected;
    int files = 0;
    // Unlike AddFile this creates no folders, so AddFolder has to come before the first file of
    // each folder. It also keeps the count checked below.
    const auto add = [&](const QString& folder, const QString& name) {
        QFile file(disc.Root() + folder + name);
        ++files;
        return file.open(QIODevice::WriteOnly);
    };
    QVERIFY(disc.AddFolder("VIDEO_TS"));
    QVERIFY(add("VIDEO_TS/", "VIDEO_TS.VOB"));
    // Gives 99 files: the 33 with a number divisible by 3 are .IFO and must not be listed, the
    // other 66 are chapters. With the menu file that makes 100.
    for (int i = 1; i < 100; ++i) {
        const QString name = QStringLiteral("VTS_01_%1").arg(i);
        QVERIFY(add("VIDEO_TS/", name + (i % 3 == 0 ? ".IFO" : ".VOB")));
        if (i % 3 != 0) expected << name;
    }
    for (int f = 0; f < 100; ++f) {
        const QString folder = QStringLiteral("DATA/D%1/").arg(f, 2, 10, QLatin1Char('0'));
        QVERIFY(disc.AddFolder(folder));
        for (int i = 0; i < 199; ++i) {
            // True for i = 7, 57, 107 and 157, so each folder holds 4 chapters among its 199
            // files. Numbering from f + 2 keeps the names unique: folder D00 gives VTS_2_7, apart
            // from the VTS_01 names above.
            const bool chapter = i % 50 == 7;
            const QString name = chapter ? QStringLiteral("VTS_%1_%2").arg(f + 2).arg(i)
                                         : QStringLiteral("F%1.DAT").arg(i);
            QVERIFY(add(folder, name + (chapter ? ".VOB" : "")));
            if (chapter) expected << name;
        }
        QVERIFY(disc.AddLink(folder + "UP", ".."));
        QVERIFY(disc.AddLink(folder + "TOP", disc.Root()));
        // A link to a folder under a chapter's name: it must be neither entered nor listed as
        // SELF.
        QVERIFY(disc.AddLink(folder + "SELF.VOB", "."));
    }
    // Made before B.VOB exists, which works because a symbolic link does not need its target.
    QVERIFY(disc.AddLink("VIDEO_TS/A.VOB", "B.VOB"));
    QVERIFY(disc.AddLink("VIDEO_TS/B.VOB", "A.VOB"));
    // 100 files in VIDEO_TS plus 100 folders of 199 files; links are not counted.
    QCOMPARE(files, 20000);

    QStringList found = Search(disc.Root());
    found.sort();
    // The two links that lead into each other are files to the search, like any link that
    // leads to no folder.
    expected << "A"
             << "B";
    expected.sort();
    // Compared first so that a wrong count shows as two numbers; 66 + 400 + 2 = 468 are due.
    QCOMPARE(found.size(), expected.size());
    QCOMPARE(found, expected);
}
#endif

void TestChapterDiscovery::SearchOfMissingFolderAddsNothing() {
    TFakeDisc disc;
    // Starts with an entry so the test also shows that a failed search leaves the caller's list as
    // it was.
    QList<TChapterEntry> list{{QStringLiteral("kept"), true}};
    TChapterDiscovery::SearchChapterFiles(disc.Root() + "missing/", list);
    QCOMPARE(list, (QList<TChapterEntry>{{QStringLiteral("kept"), true}}));
}

void TestChapterDiscovery::AddSelectedChaptersPointsIntoVideoTs() {
    TFakeDisc disc(QStringLiteral("ディスク表"));
    for (const char* path : {"VIDEO_TS/VTS_01_0.VOB", "VIDEO_TS/VTS_01_1.VOB",
                             "VIDEO_TS/VTS_01_2.VOB", "OTHER/VTS_02_1.VOB"})
        QVERIFY(disc.AddFile(path));
    TFakeOpticalDriveProbe probe;
    probe.DriveSet.append({disc.Root(), "", true});
    TChapterDiscovery discovery(&probe);
    discovery.Refresh(false);
    QCOMPARE(discovery.ChapterList().size(), 4);
    const QStringList picked{"VTS_01_1", "VTS_02_1"};
    QStringList expectedPaths;
    // Rows come in file system order, which varies, so chapters are picked by name and the
    // expected paths are gathered in row order.
    for (int row = 0; row < discovery.ChapterList().size(); ++row) {
        const QString name = discovery.ChapterList()[row].Name;
        discovery.SetChapterSelected(row, picked.contains(name));
        // The path is made of the root, VIDEO_TS and the chapter's name, whichever folder the file
        // was found in: VTS_02_1 lies in OTHER but is expected under VIDEO_TS.
        if (picked.contains(name))
            expectedPaths << QDir::toNativeSeparators(disc.Root() + "VIDEO_TS/" + name + ".VOB");
    }
    const QList<TChapterEntry> selection = discovery.ChapterList();
    ThConvertInfoObjectList jobs;
    jobs.AddConvertFile("/music/existing.mp3");

    // Called twice to show that jobs are appended without merging duplicates: 1 existing job + 2
    // times 2 picked chapters = 5.
    discovery.AddSelectedChapters(jobs);
    discovery.AddSelectedChapters(jobs);

    QCOMPARE(jobs.Count(), 5);
    QCOMPARE(jobs.GetInfo(0)->FileName, QStringLiteral("/music/existing.mp3"));
    for (int i = 1; i < 5; ++i) {
        // Jobs 1 and 3 map to the first expected path, jobs 2 and 4 to the second.
        QCOMPARE(jobs.GetInfo(i)->FileName, expectedPaths[(i - 1) % 2]);
        QCOMPARE(jobs.GetInfo(i)->Status, csWait);
    }
    QVERIFY(QFileInfo::exists(disc.Root() + "VIDEO_TS/VTS_01_1.VOB"));
    // Adding jobs leaves the chapters and their selection marks unchanged.
    QCOMPARE(discovery.ChapterList(), selection);
}

// Starts a QCoreApplication, which is enough because no test here creates a widget.
QTEST_GUILESS_MAIN(TestChapterDiscovery)
#include "tst_chapterdiscovery.moc"
