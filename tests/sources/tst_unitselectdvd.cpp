/*
 * Drives the DVD chapter dialog with simulated keys and clicks, and checks what it lists, what it
 * selects, when it closes and which conversion jobs it hands over. Each test sets up fake drives,
 * has the discovery read them once, and only then creates the dialog on that discovery, so the
 * dialog starts from lists that already exist. Several checks compare the widgets with the
 * discovery behind them, since both hold the selection. The drives and the discovery are declared
 * before the dialog and so outlive it.
 */
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "assets/UserMessages.h"
#include "sources/UnitSelectDVD.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/TestSupport.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

namespace {

QComboBox* DriveList(const QWidget& dialog) {
    return Control<QComboBox>(dialog, "CBDriveList");
}
QListWidget* ChapterList(const QWidget& dialog) {
    return Control<QListWidget>(dialog, "LBChapter");
}

// Two drives: a disc with three chapters and a drive without a disc.
struct TTwoDrives {
    TFakeDisc Movie{QStringLiteral("movie")};
    TFakeDisc Empty{QStringLiteral("empty")};
    TFakeOpticalDriveProbe Probe;

    TTwoDrives() {
        // Four files make three chapters: the tests expect VIDEO_TS to be left out and VTS_01_0 to
        // be kept.
        for (const char* name : {"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB"})
            Movie.AddFile(QStringLiteral("VIDEO_TS/") + QString::fromLatin1(name));
        // The order here gives the drive indexes the tests use: 0 is the disc, 1 the empty drive.
        Probe.DriveSet = {{Movie.Root(), "MOVIE", true}, {Empty.Root(), "", false}};
    }
};

// The discovery as the start-up leaves it: the drives listed and the first drive's disc read,
// while no dialog is on screen.
TChapterDiscovery Started(IOpticalDriveProbe* probe) {
    // The discovery goes on using the probe through this pointer in later refreshes, so the probe
    // must outlive the returned object.
    TChapterDiscovery discovery(probe);
    discovery.Refresh(false);
    return discovery;
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int row = 0; row < list->count(); ++row) items << list->item(row)->text();
    return items;
}

// Walks the rows from top to bottom, so the result is in list order whatever order the rows were
// selected in.
QStringList SelectedItems(const QListWidget* list) {
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) items << list->item(row)->text();
    return items;
}

// Reads the flags in the discovery instead of the list widget, so that a test notices when the two
// disagree.
QStringList ModelSelection(const TFormSelectDVD& dialog) {
    QStringList names;
    for (const TChapterEntry& chapter : dialog.Discovery().ChapterList())
        if (chapter.Selected) names << chapter.Name;
    return names;
}

QStringList ComboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// visualItemRect gives viewport coordinates, and the viewport is also the widget that receives a
// list's mouse events. The row has to be scrolled into view, or its centre lies outside the
// viewport.
void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, place.center());
}

// Being visible is not enough for the key and focus checks: the window must be active as well.
// False when it did not become active in time.
bool ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

}  // namespace

class TestUnitSelectDVD : public QObject {
    Q_OBJECT
  private slots:
    void CreationListsFirstDriveWithoutMessage_data();
    void CreationListsFirstDriveWithoutMessage();
    void PickingEmptyDriveWhileActiveAsksForDisc();
    void RefreshPastTheEndSelectsNothing();
    void ShowingRefreshesNothingButRefreshButtonDoes();
    void OkWithoutSelectionStaysOpen();
    void OkAddsSelectedChaptersEachTime();
    void SelectAllAndClear();
    void CloseRequestsFollowCanCloseForm();
    void ExecEndsOnlyThroughButtons();
    void FocusMovesBetweenDriveAndChapterLists();
    void CentredFirstThenKeepsItsPlace();
};

void TestUnitSelectDVD::CreationListsFirstDriveWithoutMessage_data() {
    QTest::addColumn<bool>("firstReady");
    QTest::newRow("disc in the first drive") << true;
    QTest::newRow("first drive empty") << false;
}

void TestUnitSelectDVD::CreationListsFirstDriveWithoutMessage() {
    QFETCH(bool, firstReady);
    TTwoDrives drives;
    // Only the flag changes. The files stay on the fake disc, so an empty chapter list has to come
    // from the drive not being ready.
    drives.Probe.DriveSet[0].Ready = firstReady;
    TScriptedDialogs dialogs;

    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);

    QCOMPARE(ComboTexts(DriveList(dialog)),
             (QStringList{drives.Movie.Root() + "[MOVIE]", drives.Empty.Root() + "[]"}));
    QCOMPARE(DriveList(dialog)->currentIndex(), 0);
    // The visible text carries the disc's label in brackets; the bare root is kept as the item's
    // data.
    QCOMPARE(DriveList(dialog)->currentData().toString(), drives.Movie.Root());
    QStringList expected;
    for (const TChapterEntry& chapter : dialog.Discovery().ChapterList()) expected << chapter.Name;
    QCOMPARE(Items(ChapterList(dialog)), expected);
    // Keeps the comparison above from passing on two empty lists when the disc is ready.
    QCOMPARE(expected.size(), firstReady ? 3 : 0);
    QVERIFY(!expected.contains("VIDEO_TS"));
    // Holds for the empty first drive too: creating the dialog asks for no disc, unlike picking
    // such a drive by hand.
    QVERIFY(dialogs.Shown.isEmpty());
    QVERIFY(!dialog.Selected());
    QVERIFY(!dialog.CanCloseForm());
}

void TestUnitSelectDVD::PickingEmptyDriveWhileActiveAsksForDisc() {
    TTwoDrives drives;
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));
    DriveList(dialog)->setFocus();

    // Down on the closed, focused combo box moves from index 0 to 1, as a user's own pick would.
    QTest::keyClick(DriveList(dialog), Qt::Key_Down);

    QCOMPARE(dialog.Discovery().DriveIndex(), 1);
    QCOMPARE(dialogs.Texts(), QStringList{Msg::InsertDisc});
    QCOMPARE(dialogs.Shown.first().Caption, QStringLiteral("情報"));
    QCOMPARE(ChapterList(dialog)->count(), 0);

    // Going back to the disc lists its chapters again and adds no second box.
    QTest::keyClick(DriveList(dialog), Qt::Key_Up);

    QCOMPARE(ChapterList(dialog)->count(), 3);
    QCOMPARE(dialogs.Shown.size(), 1);
}

void TestUnitSelectDVD::RefreshPastTheEndSelectsNothing() {
    TTwoDrives drives;
    TFakeDisc third(QStringLiteral("third"));
    QVERIFY(third.AddFile("VIDEO_TS/VTS_01_1.VOB"));
    drives.Probe.DriveSet.append({third.Root(), "THIRD", true});
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));
    DriveList(dialog)->setFocus();
    // End goes to the last of the three drives, index 2.
    QTest::keyClick(DriveList(dialog), Qt::Key_End);
    QCOMPARE(Items(ChapterList(dialog)), QStringList{"VTS_01_1"});
    drives.Probe.DriveSet.removeLast();
    // Cleared so that the last check sees only the queries made by the refresh.
    drives.Probe.ReadyQueries.clear();

    // Two drives are left, so the old index 2 no longer exists. The dialog is expected to select
    // nothing, not to fall back to another drive.
    ClickButton(dialog, "PngBtnRefreshChapterList");

    QCOMPARE(DriveList(dialog)->count(), 2);
    QCOMPARE(DriveList(dialog)->currentIndex(), -1);
    QCOMPARE(ChapterList(dialog)->count(), 0);
    QVERIFY(dialogs.Shown.isEmpty());
    // With no drive selected, none may be asked whether it holds a disc.
    QVERIFY(drives.Probe.ReadyQueries.isEmpty());
}

void TestUnitSelectDVD::ShowingRefreshesNothingButRefreshButtonDoes() {
    TTwoDrives drives;
    drives.Probe.DriveSet.removeFirst();  // only the empty drive
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    // A disc goes in while the dialog is hidden.
    QVERIFY(drives.Empty.AddFile("VIDEO_TS/VTS_02_1.VOB"));
    drives.Probe.DriveSet[0] = {drives.Empty.Root(), "NEW DISC", true};

    QVERIFY(ShowActive(&dialog));
    // These are still the label and the empty list from the first reading, although the probe
    // would now answer differently.
    QCOMPARE(ComboTexts(DriveList(dialog)), QStringList{drives.Empty.Root() + "[]"});
    QCOMPARE(ChapterList(dialog)->count(), 0);

    ClickButton(dialog, "PngBtnRefreshChapterList");

    QCOMPARE(ComboTexts(DriveList(dialog)), QStringList{drives.Empty.Root() + "[NEW DISC]"});
    QCOMPARE(DriveList(dialog)->currentIndex(), 0);
    QCOMPARE(Items(ChapterList(dialog)), QStringList{"VTS_02_1"});
    QVERIFY(dialogs.Shown.isEmpty());
}

void TestUnitSelectDVD::OkWithoutSelectionStaysOpen() {
    TTwoDrives drives;
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    ThConvertInfoObjectList jobs;
    QVERIFY(ShowActive(&dialog));

    ClickButton(dialog, "PngBtnOK");

    QCOMPARE(dialogs.Texts(), QStringList{Msg::SelectChapter});
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Selected());
    QVERIFY(!dialog.CanCloseForm());

    ClickButton(dialog, "PngBtnCancel");

    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.Selected());
    // The chapters are added only after Selected() has said yes, so a cancelled dialog leaves the
    // job list as it was.
    if (dialog.Selected()) dialog.AddSelectedChapters(jobs);
    QCOMPARE(jobs.Count(), 0);
}

void TestUnitSelectDVD::OkAddsSelectedChaptersEachTime() {
    TTwoDrives drives;
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));
    ClickRow(ChapterList(dialog), 0);
    // Control adds row 2 to the selection; a plain click would replace row 0. Row 1 between them
    // stays unselected and must not turn up among the jobs.
    ClickRow(ChapterList(dialog), 2, Qt::ControlModifier);
    const QStringList picked{ChapterList(dialog)->item(0)->text(),
                             ChapterList(dialog)->item(2)->text()};
    QCOMPARE(ModelSelection(dialog), picked);

    ClickButton(dialog, "PngBtnOK");
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.Selected());
    ThConvertInfoObjectList jobs;
    // An entry already in the list shows that the chapters are appended and do not replace what is
    // there.
    jobs.AddConvertFile("/music/existing.mp3");
    dialog.AddSelectedChapters(jobs);

    // Shown again: the same chapters are still selected, and OK adds them once more.
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(SelectedItems(ChapterList(dialog)), picked);
    ClickButton(dialog, "PngBtnOK");
    QVERIFY(!dialog.isVisible());
    dialog.AddSelectedChapters(jobs);

    // One existing entry and two chapters from each of the two rounds: 1 + 2 + 2 = 5.
    QCOMPARE(jobs.Count(), 5);
    // Index 0 is the existing entry. For jobs 1 to 4, (i - 1) % 2 gives 0, 1, 0, 1, which is the
    // picked pair in list order, twice.
    for (int i = 1; i < 5; ++i)
        QCOMPARE(jobs.GetInfo(i)->FileName,
                 QDir::toNativeSeparators(drives.Movie.Root() + "VIDEO_TS/" + picked[(i - 1) % 2] +
                                          ".VOB"));
    QVERIFY(dialogs.Shown.isEmpty());
}

void TestUnitSelectDVD::SelectAllAndClear() {
    TTwoDrives drives;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));
    // Kept to show that selecting and clearing chapters leaves the drive list alone.
    const QStringList drivesBefore = ComboTexts(DriveList(dialog));

    ClickButton(dialog, "PngBtnSelectAll");
    QCOMPARE(SelectedItems(ChapterList(dialog)), Items(ChapterList(dialog)));
    QCOMPARE(ModelSelection(dialog), Items(ChapterList(dialog)));
    QCOMPARE(ChapterList(dialog)->count(), 3);

    ClickButton(dialog, "PngBtnAnSelectAll");
    QCOMPARE(SelectedItems(ChapterList(dialog)), QStringList{});
    QCOMPARE(ModelSelection(dialog), QStringList{});
    QCOMPARE(ComboTexts(DriveList(dialog)), drivesBefore);
    QCOMPARE(DriveList(dialog)->currentIndex(), 0);
}

void TestUnitSelectDVD::CloseRequestsFollowCanCloseForm() {
    TTwoDrives drives;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));

    // close() returns false when the dialog refuses the close event, as it must before any OK has
    // been accepted.
    QVERIFY(!dialog.close());
    // A QDialog normally rejects on Escape and presses its default button on Return or Enter. Each
    // key goes to the list as well as to the dialog itself, so neither route may close it or
    // select anything.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(ChapterList(dialog), key);
        QTest::keyClick(&dialog, key);
    }
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Selected());

    ClickButton(dialog, "PngBtnSelectAll");
    ClickButton(dialog, "PngBtnOK");
    QVERIFY(!dialog.isVisible());

    // After an OK the answer is yes, yet Escape still presses nothing.
    QVERIFY(ShowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    // The earlier OK still counts, so this close request is accepted, and closing this way does
    // not take the selection back.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.Selected());
}

void TestUnitSelectDVD::ExecEndsOnlyThroughButtons() {
    TTwoDrives drives;
    TScriptedDialogs dialogs;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    // Stored for a check after exec(). A failed QVERIFY inside the lambda would return from the
    // lambda only, skip the clicks that end exec() and leave the test hanging.
    bool stillOpenAfterEscape = false;
    // exec() blocks in its own event loop, so the steps are queued beforehand and run once that
    // loop is turning.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // reject() is where QDialog sends Escape; a direct call must not end exec() either.
        dialog.reject();
        stillOpenAfterEscape = dialog.isVisible();
        ClickButton(dialog, "PngBtnOK");  // nothing selected: stays
        ClickButton(dialog, "PngBtnSelectAll");
        ClickButton(dialog, "PngBtnOK");
    });

    dialog.exec();

    QVERIFY(stillOpenAfterEscape);
    // Just one box: the first OK found nothing selected, the second found every chapter selected.
    QCOMPARE(dialogs.Texts(), QStringList{Msg::SelectChapter});
    QVERIFY(dialog.Selected());
    ThConvertInfoObjectList jobs;
    dialog.AddSelectedChapters(jobs);
    QCOMPARE(jobs.Count(), 3);
}

void TestUnitSelectDVD::FocusMovesBetweenDriveAndChapterLists() {
    TTwoDrives drives;
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters);
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), DriveList(dialog));

    QTest::keyClick(DriveList(dialog), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ChapterList(dialog));
    // Tab goes straight back to the drive list, so the buttons are not part of the tab order.
    QTest::keyClick(ChapterList(dialog), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), DriveList(dialog));
    // A click on a button must not take the focus away from the list that has it.
    ClickButton(dialog, "PngBtnSelectAll");
    QCOMPARE(QApplication::focusWidget(), DriveList(dialog));
}

void TestUnitSelectDVD::CentredFirstThenKeepsItsPlace() {
    TTwoDrives drives;
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 700, 500);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TChapterDiscovery chapters = Started(&drives.Probe);
    TFormSelectDVD dialog(chapters, &mainWindow);

    QVERIFY(ShowActive(&dialog));
    // Leaving window frames aside, 700 by 500 at 100,80 has its centre at 449,329, so a 310 by 308
    // dialog would start near 295,176. The check allows two pixels each way.
    const QPoint centre = mainWindow.frameGeometry().center();
    QVERIFY2(qAbs(dialog.frameGeometry().center().x() - centre.x()) <= 2 &&
                 qAbs(dialog.frameGeometry().center().y() - centre.y()) <= 2,
             qPrintable(QStringLiteral("dialog at %1,%2")
                            .arg(dialog.frameGeometry().center().x())
                            .arg(dialog.frameGeometry().center().y())));
    QCOMPARE(dialog.size(), QSize(310, 308));
    dialog.move(30, 40);
    // Read back instead of assuming 30,40, because a window manager may put the window elsewhere.
    const QPoint moved = dialog.pos();
    ClickButton(dialog, "PngBtnCancel");
    QVERIFY(!dialog.isVisible());

    // The second showing must not centre the dialog again, or the place the user gave it would be
    // lost.
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(dialog.pos(), moved);
}

QTEST_MAIN(TestUnitSelectDVD)
#include "tst_unitselectdvd.moc"
