// What the notification at a run's end says, for each way a run can end.
#include <QTest>

#include "assets/UserMessages.h"
#include "system/DesktopNotification.h"

// The rows fix the rules of the wording: failures are mentioned only when there are some, and a
// cancel decides the title and the start of the body even if files failed. The number converted is
// given even when it is 0.
class TestRunEndNotice : public QObject {
    Q_OBJECT
  private slots:
    void Words_data() {
        QTest::addColumn<int>("converted");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("one converted")
            << 1 << 0 << false << Msg::Complete << QStringLiteral("1件のファイルを変換しました");
        QTest::newRow("all failed")
            << 0 << 3 << false << QStringLiteral("変換が完了しました（失敗あり）")
            << QStringLiteral("0件を変換、3件は変換に失敗しました");
        QTest::newRow("cancelled at once") << 0 << 0 << true << QStringLiteral("変換を中止しました")
                                           << QStringLiteral("中止までに0件を変換しました");
        QTest::newRow("cancelled after a failure")
            << 12 << 1 << true << QStringLiteral("変換を中止しました")
            << QStringLiteral("中止までに12件を変換、1件は変換に失敗しました");
    }
    void Words() {
        QFETCH(int, converted);
        QFETCH(int, failed);
        QFETCH(bool, cancelled);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        // The braces fill the argument by position. Swapping the two counts would still compile,
        // but rows with unequal counts, such as 12 and 1, would fail.
        QCOMPARE(RunEndNoticeText({converted, failed, cancelled}), (TNoticeText{summary, body}));
    }
};

QTEST_APPLESS_MAIN(TestRunEndNotice)
#include "tst_runendnotice.moc"
