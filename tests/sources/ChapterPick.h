#pragma once

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/ConvertCommand.h"
#include "conversion/ThConvertInfo.h"
#include "sources/UnitSelectDVD.h"
#include "tests/support/TestSupport.h"

// The one chapter, VTS_01_1, of the disc in the shown dialog's drive, picked as a user does
// (clicked in the list, then OK) and converted by FFmpeg with the arguments a job gets: its
// sound comes out as AAC without video. chapter receives the job's source path.
inline void PickChapterAndConvert(TFormSelectDVD& dialog, QString& chapter) {
    auto* chapters = Control<QListWidget>(dialog, "LBChapter");
    QCOMPARE(chapters->count(), 1);
    QCOMPARE(chapters->item(0)->text(), QStringLiteral("VTS_01_1"));
    QTest::mouseClick(chapters->viewport(), Qt::LeftButton, {},
                      chapters->visualItemRect(chapters->item(0)).center());
    ClickButton(dialog, "PngBtnOK");
    QVERIFY(dialog.Selected());
    ThConvertInfoObjectList jobs;
    dialog.AddSelectedChapters(jobs);
    QCOMPARE(jobs.Count(), 1);
    chapter = jobs.GetInfo(0)->FileName;

    QTemporaryDir temp;
    const QString output = temp.path() + QStringLiteral("/VTS_01_1.3GP");
    int code = -1;
    RunToEnd(FfmpegProgram(), BuildConvertArguments(3, chapter, output), &code);
    QCOMPARE(code, 0);
    const TProbe media = ProbeMedia(output);
    QVERIFY(media.Ok);
    QCOMPARE(media.Codec, QStringLiteral("aac"));
    QVERIFY(!media.HasVideo);
}
