/*
 * Checks how conversion progress becomes display text, from plain second counts and from lines the
 * converter prints. Each test slot pairs with a _data slot whose rows Qt Test feeds to it one at a
 * time, so a new case needs only a new row. The tests share no state and can run in any order.
 */
#include <QTest>
#include <limits>

#include "conversion/ConverterLines.h"
#include "conversion/ProgressText.h"

class TestProgressText : public QObject {
    Q_OBJECT

  private slots:
    void SecondsToText_data() {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << QStringLiteral("00時間00分00秒");
        QTest::newRow("83") << 83 << QStringLiteral("00時間01分23秒");
        QTest::newRow("hour less a second") << 3599 << QStringLiteral("00時間59分59秒");
        QTest::newRow("hour") << 3600 << QStringLiteral("01時間00分00秒");
        QTest::newRow("99 hours and more") << 359999 << QStringLiteral("99時間59分59秒");
        // The hours field has a minimum of two digits, not a maximum: 360000 / 3600 = 100 is shown
        // in full.
        QTest::newRow("100 hours") << 360000 << QStringLiteral("100時間00分00秒");
        // 2147483647 = 596523 * 3600 + 14 * 60 + 7.
        QTest::newRow("int max") << std::numeric_limits<int>::max()
                                 << QStringLiteral("596523時間14分07秒");
        QTest::newRow("negative clamps") << -83 << QStringLiteral("00時間00分00秒");
        QTest::newRow("int min clamps")
            << std::numeric_limits<int>::min() << QStringLiteral("00時間00分00秒");
    }
    // The slot hides the free function of the same name, so the call needs the leading "::".
    void SecondsToText() {
        QFETCH(int, secs);
        QFETCH(QString, text);
        QCOMPARE(::SecondsToText(secs), text);
    }

    void Suffix_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("left");  // -1: not known yet
        QTest::addColumn<QString>("text");
        QTest::newRow("pace not known") << 3 << -1 << QStringLiteral(" (3%)");
        QTest::newRow("seconds") << 45 << 50 << QStringLiteral(" (45%・残り 00分50秒)");
        // Under an hour the hours field is left out: 754 = 12 * 60 + 34.
        QTest::newRow("minutes") << 10 << 754 << QStringLiteral(" (10%・残り 12分34秒)");
        QTest::newRow("hours") << 1 << 3723 << QStringLiteral(" (1%・残り 01時間02分03秒)");
        QTest::newRow("done") << 100 << 0 << QStringLiteral(" (100%・残り 00分00秒)");
    }
    // A negative column value stands for nullopt; 0 stays a known remaining time, as the "done"
    // row needs.
    void Suffix() {
        QFETCH(int, percent);
        QFETCH(int, left);
        QFETCH(QString, text);
        QCOMPARE(ProgressSuffix(percent, left < 0 ? std::nullopt : std::optional<int>(left)), text);
    }

    // The label's words for what the converter reports: a position on its progress channel,
    // or in the classic "time=... bitrate" form.
    void LabelText_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("progress channel")
            << "out_time=00:01:23.460000"
            << QStringLiteral("00時間01分23秒までのファイルを変換完了");
        QTest::newRow("progress channel, negative start")
            << "out_time=-00:00:00.020000"
            << QStringLiteral("00時間00分00秒までのファイルを変換完了");
        // A null QString, not merely an empty one, marks a line from which no position may be
        // read.
        QTest::newRow("progress channel, nothing to read") << "out_time=N/A" << QString();
        // Seconds without a clock form: 83.46 gives 83, shown as 1 minute 23.
        QTest::newRow("classic")
            << "frame=    0 fps=0.0 q=0.0 size=      12kB time=83.46 bitrate= 1.2kbits/s"
            << QStringLiteral("00時間01分23秒までのファイルを変換完了");
        QTest::newRow("current")
            << "size=  256KiB time=01:00:00.40 bitrate= 417.9kbits/s speed= 100x"
            << QStringLiteral("01時間00分00秒までのファイルを変換完了");
        QTest::newRow("classic, nothing to read") << "time=N/A bitrate=N/A" << QString();
    }
    void LabelText() {
        QFETCH(QString, line);
        QFETCH(QString, text);
        const std::optional<int> secs = line.startsWith(QLatin1String("out_time="))
                                            ? ReadOutTimeSeconds(line)
                                            : ReadProgressSeconds(line);
        // Fails both when a position is missing and when one is read unexpectedly.
        QCOMPARE(secs.has_value(), !text.isNull());
        if (secs) QCOMPARE(ProgressText(*secs), text);
    }
};

// Runs without an application object, so the tested functions must not need one.
QTEST_APPLESS_MAIN(TestProgressText)
#include "tst_progresstext.moc"
