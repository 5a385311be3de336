/*
 * Exercises the list of conversion jobs: adding, deleting, finding by status, the status texts and
 * the converter arguments built from the list's quality. Each test makes its own list, so no state
 * passes between them and their order does not matter. Jobs go in through AddInfo or
 * AddConvertFile and are read back by index with GetInfo, whose pointer also lets a test change a
 * job in place.
 */
#include <QTest>

#include "conversion/ThConvertInfo.h"

namespace {

// Returns the job as a unique_ptr that callers pass straight to AddInfo, so the test keeps no
// pointer of its own and reaches the job through the list afterwards.
std::unique_ptr<ThConvertInfoObject> Job(const QString& fileName, TConvertStatus status) {
    auto job = std::make_unique<ThConvertInfoObject>();
    job->FileName = fileName;
    job->Status = status;
    return job;
}

}  // namespace

class TestJobList : public QObject {
    Q_OBJECT

  private slots:
    void NewListIsEmptyWithZeroSettings() {
        ThConvertInfoObjectList list;
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.GetWaitInfo(), nullptr);
        QCOMPARE(list.GetConvertingInfo(), nullptr);
        QCOMPARE(list.CarrierType, 0);
        QCOMPARE(list.ConvertQuality, 0);
        QVERIFY(list.SaveDir.isEmpty());
        QVERIFY(!list.OpenDir);

        const ThConvertInfoObject job;
        QVERIFY(job.FileName.isEmpty());
        QVERIFY(job.SaveFileName.isEmpty());
        QCOMPARE(job.Status, csWait);
    }

    void LookupsReturnFirstJobInListOrder() {
        ThConvertInfoObjectList list;
        // AddInfo returns the index of the new job, which is the count before the call.
        QCOMPARE(list.AddInfo(Job("A", csConverted)), 0);
        QCOMPARE(list.AddInfo(Job("B", csWait)), 1);
        QCOMPARE(list.AddInfo(Job("C", csWait)), 2);
        QCOMPARE(list.GetWaitInfo()->FileName, QString("B"));
        QCOMPARE(list.GetConvertingInfo(), nullptr);

        // The change is made through the pointer, without telling the list: the lookups must go by
        // the status at the time of the call. B stops being the first waiting job and C takes its
        // place.
        list.GetInfo(1)->Status = csConverting;
        QCOMPARE(list.GetConvertingInfo()->FileName, QString("B"));
        QCOMPARE(list.GetWaitInfo()->FileName, QString("C"));
    }

    void DeleteInfoClosesTheGap() {
        ThConvertInfoObjectList list;
        for (const char* name : {"A", "B", "C", "D"}) list.AddInfo(Job(name, csWait));
        list.DeleteInfo(0);
        // Indexes shift after each deletion: without A the list is B, C, D, so index 1 is now C,
        // and B and D remain.
        list.DeleteInfo(1);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.GetInfo(0)->FileName, QString("B"));
        QCOMPARE(list.GetInfo(1)->FileName, QString("D"));
        QCOMPARE(list.GetWaitInfo(), list.GetInfo(0));
    }

    void AddConvertFileKeepsPathsAndDuplicates() {
        const QString japanese = QStringLiteral("/home/user/音楽/ソース 表/曲表.mp3");
        ThConvertInfoObjectList list;
        list.AddConvertFile(japanese);
        list.AddConvertFile(japanese);
        list.AddConvertFile(QStringLiteral("/no/such/file.txt"));
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.GetInfo(0)->FileName, japanese);
        QCOMPARE(list.GetInfo(1)->FileName, japanese);
        // Compares pointers, not contents: the same path added twice must give two separate jobs.
        QVERIFY(list.GetInfo(0) != list.GetInfo(1));
        QCOMPARE(list.GetInfo(2)->FileName, QStringLiteral("/no/such/file.txt"));
        for (int i = 0; i < list.Count(); ++i) {
            QCOMPARE(list.GetInfo(i)->Status, csWait);
            QVERIFY(list.GetInfo(i)->SaveFileName.isEmpty());
        }
    }

    void StatusText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("wait") << int(csWait) << QStringLiteral("変換待ち");
        QTest::newRow("converting") << int(csConverting) << QStringLiteral("変換中");
        QTest::newRow("converted") << int(csConverted) << QStringLiteral("変換完了");
        QTest::newRow("failed") << int(csFailed) << QStringLiteral("変換失敗");
        QTest::newRow("skipped") << int(csSkipped) << QStringLiteral("変換せず");
        // A value without a text gives an empty string; the column is int so that 7 can pass
        // through the same cast as the real statuses.
        QTest::newRow("outside the enumeration") << 7 << QString();
    }
    void StatusText() {
        QFETCH(int, status);
        QFETCH(QString, text);
        ThConvertInfoObject job;
        job.Status = static_cast<TConvertStatus>(status);
        QCOMPARE(job.StatusToText(), text);
    }

    void ConvertOptionFollowsCurrentQuality() {
        ThConvertInfoObjectList list;
        list.ConvertQuality = 9;
        const QStringList au = list.GetConvertOption("/in/a.mp3", "/out/a.3G2");
        // The first five arguments are skipped; the eleven after them carry the encoding settings
        // and the output, which gets a "file:" prefix.
        QCOMPARE(au.mid(5), (QStringList{"-acodec", "aac", "-ac", "1", "-ar", "16000", "-ab", "64k",
                                         "-f", "3g2", "file:/out/a.3G2"}));
        // The same list is used again, so the quality must be read at each call. With 0 only five
        // arguments come back, with no settings or output after them.
        list.ConvertQuality = 0;
        QCOMPARE(list.GetConvertOption("/in/a.mp3", "/out/a.3GP").size(), 5);
    }
};

QTEST_APPLESS_MAIN(TestJobList)
#include "tst_joblist.moc"
