// The chapter dialog over the system's own drive probe on Windows: Wine's drive D: is declared a
// CD-ROM holding a disc authored by dvdauthor (wine_dvd_drive.sh puts it there before this test
// and takes it out after).
#include <QComboBox>
#include <QTest>

#include "sources/UnitSelectDVD.h"
#include "system/OpticalDrives.h"
#include "tests/sources/ChapterPick.h"
#include "tests/support/TestSupport.h"
#include "widgets/TMessageBoxes.h"

class TestDvdDriveWin : public QObject {
    Q_OBJECT
  private slots:
    void DriveLetterListedAndChapterConverted();
};

void TestDvdDriveWin::DriveLetterListedAndChapterConverted() {
    const std::unique_ptr<IOpticalDriveProbe> probe = CreateSystemOpticalDriveProbe();
    const QList<TOpticalDrive> drives = probe->Drives();
    QCOMPARE(drives.size(), 1);
    QCOMPARE(drives[0].Root, QStringLiteral("D:\\"));
    QCOMPARE(drives[0].VolumeLabel, QStringLiteral("TESSARO"));
    QVERIFY(probe->IsDriveReady(QStringLiteral("D:\\")));
    QVERIFY(!probe->IsDriveReady(QStringLiteral("Q:\\")));

    TScriptedDialogs dialogs;
    TChapterDiscovery discovery(probe.get());
    discovery.Refresh(false);
    TFormSelectDVD dialog(discovery);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* driveList = Control<QComboBox>(dialog, "CBDriveList");
    QCOMPARE(driveList->count(), 1);
    QCOMPARE(driveList->itemText(0), QStringLiteral("D:\\[TESSARO]"));
    // The chapter as the converter gets it: a drive path, read by ffmpeg.exe.
    QString chapter;
    PickChapterAndConvert(dialog, chapter);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(chapter, QStringLiteral("D:\\VIDEO_TS\\VTS_01_1.VOB"));
    QVERIFY(dialogs.Shown.isEmpty());
}

QTEST_MAIN(TestDvdDriveWin)
#include "tst_dvddrive_win.moc"
