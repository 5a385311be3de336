/*
 * Makes a two-second NTSC DVD in a temporary folder, offers it to the dialog through a fake drive
 * probe, and has one chapter picked and converted. The steps feed each other in order: the program
 * stream, the titleset, the disc-level files, then the drive that the dialog lists. Without
 * dvdauthor or ffmpeg the test is skipped.
 */
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "sources/UnitSelectDVD.h"
#include "tests/sources/ChapterPick.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/TestSupport.h"
#include "widgets/TMessageBoxes.h"

// A real DVD-Video folder, authored by dvdauthor from an MPEG-2 program stream that FFmpeg
// makes, picked in the dialog and converted by FFmpeg.
class TestDvdVideo : public QObject {
    Q_OBJECT
  private slots:
    void ChapterOfAuthoredDiscConvertsToAac();
};

void TestDvdVideo::ChapterOfAuthoredDiscConvertsToAac() {
    const QString dvdauthor = QStandardPaths::findExecutable(QStringLiteral("dvdauthor"));
    if (dvdauthor.isEmpty()) QSKIP("dvdauthor is not installed");
    if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");

    QTemporaryDir temp;
    const QString program = temp.path() + "/program.mpg";
    const QString disc = temp.path() + "/DISC";
    int code = -1;
    RunToEnd(FfmpegProgram(),
             {"-v", "error", "-y", "-f", "lavfi", "-i",
              "testsrc=size=720x480:rate=30000/1001:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=2", "-target", "ntsc-dvd", program},
             &code);
    QCOMPARE(code, 0);
    // dvdauthor takes the video standard from this variable when nothing else names it; the child
    // process inherits it.
    qputenv("VIDEO_FORMAT", "NTSC");
    RunToEnd(dvdauthor, {"-o", disc, "-t", program}, &code);
    QCOMPARE(code, 0);
    // This pass writes the disc-level files and needs the titleset that the run before it put into
    // the same folder.
    RunToEnd(dvdauthor, {"-o", disc, "-T"}, &code);
    QCOMPARE(code, 0);

    TFakeOpticalDriveProbe probe;
    probe.DriveSet.append({disc + "/", "TESSARO", true});
    TScriptedDialogs dialogs;
    TChapterDiscovery discovery(&probe);
    discovery.Refresh(false);
    TFormSelectDVD dialog(discovery);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString chapter;
    PickChapterAndConvert(dialog, chapter);
    // A failed check inside a helper returns from the helper only, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(chapter, disc + "/VIDEO_TS/VTS_01_1.VOB");
    QVERIFY(QFileInfo(chapter).isFile());
    QVERIFY(dialogs.Shown.isEmpty());
}

QTEST_MAIN(TestDvdVideo)
#include "tst_dvdvideo.moc"
