// The chapter dialog over the system's own drive probe on Windows: Wine's drive D: is declared a
// CD-ROM holding a disc authored by dvdauthor (wine_dvd_drive.sh puts it there before this test
// and takes it out after).
#include <QComboBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/ConvertCommand.h"
#include "conversion/ThConvertInfo.h"
#include "platform/OpticalDrives.h"
#include "platform/TPNGButton.h"
#include "sources/UnitSelectDVD.h"
#include "tests/support/TestSupport.h"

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
    TFormSelectDVD dialog(probe.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* driveList = dialog.findChild<QComboBox*>(QStringLiteral("CBDriveList"));
    auto* chapters = dialog.findChild<QListWidget*>(QStringLiteral("LBChapter"));
    auto* ok = dialog.findChild<TPNGButton*>(QStringLiteral("PngBtnOK"));
    QVERIFY(driveList && chapters && ok);
    QCOMPARE(driveList->count(), 1);
    QCOMPARE(driveList->itemText(0), QStringLiteral("D:\\[TESSARO]"));
    QCOMPARE(chapters->count(), 1);
    QCOMPARE(chapters->item(0)->text(), QStringLiteral("VTS_01_1"));

    QTest::mouseClick(chapters->viewport(), Qt::LeftButton, {},
                      chapters->visualItemRect(chapters->item(0)).center());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.Selected());
    ThConvertInfoObjectList jobs;
    dialog.AddSelectedChapters(jobs);
    QCOMPARE(jobs.Count(), 1);
    const QString chapter = jobs.GetInfo(0)->FileName;
    QCOMPARE(chapter, QStringLiteral("D:\\VIDEO_TS\\VTS_01_1.VOB"));

    // The chapter as the converter gets it: a drive path, read by ffmpeg.exe.
    QTemporaryDir temp;
    const QString output = temp.path() + QStringLiteral("/VTS_01_1.3GP");
    int code = -1;
    RunToEnd(FfmpegProgram(), BuildConvertArguments(3, chapter, output), &code);
    QCOMPARE(code, 0);
    const TProbe media = ProbeMedia(output);
    QVERIFY(media.Ok);
    QCOMPARE(media.Codec, QStringLiteral("aac"));
    QVERIFY(!media.HasVideo);
    QVERIFY(dialogs.Shown.isEmpty());
}

QTEST_MAIN(TestDvdDriveWin)
#include "tst_dvddrive_win.moc"
