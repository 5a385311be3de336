// How far a job has got, from the converter's own output: the input's length from its banner,
// the position from its progress lines, and the arithmetic of share and time left. The real
// FFmpeg's output of each kind of source, and lines in the forms other versions print.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "conversion/ConvertCommand.h"
#include "conversion/ConverterLines.h"
#include "conversion/JobProgress.h"
#include "system/LineCutter.h"
#include "tests/support/CoreSupport.h"

namespace {

// A line as a job reads it: FFmpeg's progress channel (out_time=...) apart from its standard
// error.
void Feed(TJobProgress& progress, const QString& line, TOutputType type, qint64 elapsedMs = 0) {
    if (!line.startsWith(QLatin1String("out_time")))
        progress.ReadLine(line, type == otCompleteLine);
    else if (type == otCompleteLine)
        progress.ReadProgressLine(line, elapsedMs);
}

// Media of about three seconds for each kind of source the list takes.
QStringList MakeMediaArguments(const QString& kind, const QString& path) {
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:duration=3"};
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3"};
    QStringList arguments{"-v", "error", "-y"};
    if (kind == "wav")
        arguments << tone << "-c:a"
                  << "pcm_s16le";
    if (kind == "mp3")
        arguments << tone << "-c:a"
                  << "libmp3lame";
    if (kind == "mp4")
        arguments << video << tone << "-c:v"
                  << "mpeg4"
                  << "-c:a"
                  << "aac";
    if (kind == "vob")
        arguments << video << tone << "-target"
                  << "ntsc-dvd";
    return arguments << "-shortest"
                     << "file:" + path;
}

}  // namespace

class TestJobProgress : public QObject {
    Q_OBJECT

  private slots:
    // Rows with a source kind run the real FFmpeg as a job does; rows with lines are written
    // out as other FFmpeg versions print them.
    void LengthAndShareFromTheConverterOutput_data() {
        QTest::addColumn<QString>("source");  // a kind of media, or empty for the lines
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("lengthMs");  // -1: unknown; -2: about 3 s
        QTest::addColumn<int>("percent");      // after the last line, before the end; -2: any
        const QString wav = QStringLiteral("Input #0, wav, from 'a.wav':");
        const QString twenty = QStringLiteral("  Duration: 00:00:20.00, bitrate: 1411 kb/s");
        // The real lengths are near the three seconds made, not exact: an MP3 is framed, a
        // program stream timed from its bit rate. The FFmpeg of the Windows tests cannot write an
        // MP3 (that takes LAME, which is not part of FFmpeg), so that row is Linux's.
#ifdef Q_OS_WIN
        const auto kinds = {"wav", "mp4", "vob"};
#else
        const auto kinds = {"wav", "mp3", "mp4", "vob"};
#endif
        for (const char* kind : kinds)
            QTest::newRow(qPrintable(QStringLiteral("ffmpeg, ") + kind))
                << kind << QStringList{} << qint64(-2) << -2;
        QTest::newRow("half way") << QString()
                                  << QStringList{wav, twenty, "out_time=00:00:10.000000"}
                                  << qint64(20000) << 50;
        // Standard error's progress lines, which a tag key can forge, are no position.
        QTest::newRow("progress line on standard error")
            << QString()
            << QStringList{wav, twenty, "Stream mapping:",
                           "size=    1024KiB time=00:00:05.00 bitrate=1.0kbits/s",
                           "out_time=00:00:00.000000"}
            << qint64(20000) << 0;
        QTest::newRow("time N/A") << QString() << QStringList{wav, twenty, "out_time=N/A"}
                                  << qint64(20000) << 0;
        // A key that prints a length line of FFmpeg's own form, before or after FFmpeg's.
        const QString forged =
            QStringLiteral("  Duration: 99:00:00.00, start: 0.000000, bitrate: 1 kb/s");
        QTest::newRow("forged length before the real one")
            << QString() << QStringList{wav,
                                        "  Metadata:",
                                        "    x",
                                        forged,
                                        "y               : 1",
                                        twenty,
                                        "out_time=00:00:10.000000"}
            << qint64(-1) << -1;
        QTest::newRow("forged length after the real one")
            << QString()
            << QStringList{wav,       twenty, "  Stream #0:0: Audio: pcm_s16le", "    Metadata:",
                           "      x", forged, "out_time=00:00:10.000000"}
            << qint64(-1) << -1;
        QTest::newRow("forged length and a forged end of the input")
            << QString() << QStringList{wav,
                                        "  Metadata:",
                                        "    x",
                                        forged,
                                        "Y",
                                        twenty,
                                        "out_time=00:00:10.000000"}
            << qint64(-1) << -1;
        QTest::newRow("duration N/A")
            << QString()
            << QStringList{"Input #0, mpegts, from 'a.ts':",
                           "  Duration: N/A, start: 1.400000, bitrate: N/A",
                           "size=1kB time=00:00:10.00 bitrate=1.0kbits/s"}
            << qint64(-1) << -1;
        QTest::newRow("no duration line")
            << QString()
            << QStringList{wav,
                           "  Stream #0:0: Audio: pcm_s16le",
                           "Stream mapping:",
                           "Output #0, 3gp, to 'a.3GP':",
                           "  Duration: 00:00:20.00",
                           "size=1kB time=00:00:10.00 bitrate=1.0kbits/s"}
            << qint64(-1) << -1;
        QTest::newRow("hours over 99")
            << QString()
            << QStringList{wav, "  Duration: 100:00:00.00, start: 0.000000, bitrate: 1 kb/s",
                           "out_time=50:00:00.000000"}
            << qint64(360000000) << 50;
        QTest::newRow("negative start")
            << QString()
            << QStringList{wav, "  Duration: 00:00:20.00, start: -0.023220, bitrate: 64 kb/s",
                           "out_time=-00:00:00.023220"}
            << qint64(20000) << 0;
        // A file's tags and name, as FFmpeg 5.1 prints them (the source "showtime=1.wav"): none
        // of them sets the length or a position.
        const QString tagged = QStringLiteral("Input #0, wav, from 'file:/tmp/a/showtime=1.wav':");
        const QStringList tags{"  Metadata:", "    comment         : Duration: 1:02:03",
                               "    title           : time=10:00:00 bitrate",
                               "    encoder         : Lavf59.27.100"};
        const QString two = QStringLiteral("  Duration: 00:00:02.00, bitrate: 706 kb/s");
        const QStringList rest{
            "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s",
            "Stream mapping:", "  Stream #0:0 -> #0:0 (pcm_s16le (native) -> aac (native))",
            "Press [q] to stop, [?] for help", "Output #0, 3gp, to 'file:/tmp/a/showtime=1.3GP':"};
        QTest::newRow("tags before the length")
            << QString()
            << QStringList{tagged} + tags + QStringList{two} + rest + tags +
                   QStringList{"out_time=00:00:00.000000"}
            << qint64(2000) << 0;
        QTest::newRow("tags, then half way")
            << QString()
            << QStringList{tagged} + tags + QStringList{two} + rest + tags +
                   QStringList{"out_time=00:00:00.000000", "out_time=00:00:01.000000"}
            << qint64(2000) << 50;
        QTest::newRow("a tag's next line")
            << QString()
            << QStringList{wav,
                           "  Metadata:",
                           "    comment         : a",
                           "                    :   Duration: 88:00:00.00 b",
                           two,
                           "Stream mapping:",
                           "out_time=00:00:00.000000"}
            << qint64(2000) << 0;
        QTest::newRow("a tag alone gives no length")
            << QString()
            << QStringList{wav, "  Metadata:", "    comment         : Duration: 1:02:03",
                           "  Duration: N/A, bitrate: N/A"}
            << qint64(-1) << -1;
        // A damaged header's length is none.
        QTest::newRow("length beyond any recording")
            << QString()
            << QStringList{wav, "  Duration: 2562047:47:16.85, start: 0.000000, bitrate: 1 kb/s",
                           "size=1kB time=00:00:10.00 bitrate=1.0kbits/s"}
            << qint64(-1) << -1;
        QTest::newRow("longest length")
            << QString()
            << QStringList{wav, "  Duration: 1000:00:00.00, bitrate: 1 kb/s",
                           "out_time=10:00:00.000000"}
            << TJobProgress::MaxLengthMs << 1;
        QTest::newRow("only input 0 counts")
            << QString()
            << QStringList{wav, "  Duration: N/A, bitrate: N/A",
                           "Input #1, wav, from 'b.wav':", twenty,
                           "size=1kB time=00:00:10.00 bitrate=1.0kbits/s"}
            << qint64(-1) << -1;
    }
    void LengthAndShareFromTheConverterOutput() {
        QFETCH(QString, source);
        QFETCH(QStringList, lines);
        QFETCH(qint64, lengthMs);
        QFETCH(int, percent);
        TJobProgress progress;
        progress.Start();
        int highest = -1;
        if (source.isEmpty()) {
            for (const QString& line : lines) Feed(progress, line, otCompleteLine);
        } else {
            if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
            QTemporaryDir work;
            const QString input = work.filePath("in." + source);
            int code = -1;
            RunToEnd(FfmpegProgram(), MakeMediaArguments(source, input), &code);
            QCOMPARE(code, 0);
            // The converter as a job runs it, each of its channels cut as the runner cuts it:
            // its banner (standard error) before its progress channel, as FFmpeg writes them.
            QProcess ffmpeg;
            ffmpeg.start(FfmpegProgram(),
                         ProgressChannelArguments() +
                             BuildConvertArguments(2, input, work.filePath("out.3GP")));
            QVERIFY(ffmpeg.waitForFinished(60000));
            QCOMPARE(ffmpeg.exitCode(), 0);
            const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
                Feed(progress, line, type);
                highest = std::max(highest, progress.Percent());
            };
            for (const QByteArray& channel :
                 {ffmpeg.readAllStandardError(), ffmpeg.readAllStandardOutput()}) {
                TLineCutter cutter;
                cutter.Feed(channel, sink);
                cutter.Finish(sink);
            }
        }
        if (lengthMs == -2) {
            // Within a tenth of the three seconds.
            QVERIFY(progress.LengthKnown());
            QVERIFY2(qAbs(*progress.LengthMs() - 3000) <= 300,
                     qPrintable(QString::number(*progress.LengthMs())));
        } else {
            QCOMPARE(progress.LengthMs().value_or(-1), lengthMs);
        }
        if (percent != -2) QCOMPARE(progress.Percent(), percent);
        // Never 100 before the converter has ended well.
        QVERIFY(highest <= 99);
        progress.Finish(true);
        QCOMPARE(progress.Percent(), progress.LengthKnown() ? 100 : -1);
    }

    void ShareNeverGoesBackNorFullBeforeSuccess() {
        TJobProgress progress;
        progress.Start();
        Feed(progress, "Input #0, mpeg, from 'VTS_01_1.VOB':", otCompleteLine);
        Feed(progress, "  Duration: 00:01:40.00, start: 0.287267, bitrate: 5000 kb/s",
             otCompleteLine);
        Feed(progress, "Stream mapping:", otCompleteLine);
        // Unknown until FFmpeg reports progress: until then its banner may still grow.
        QCOMPARE(progress.Percent(), -1);
        progress.ReadPosition(50, 1000);
        QCOMPARE(progress.Percent(), 50);
        progress.ReadPosition(40, 1200);
        QCOMPARE(progress.Percent(), 50);
        // The estimated length was short: past it, still not done.
        progress.ReadPosition(120, 1500);
        QCOMPARE(progress.Percent(), 99);
        QCOMPARE(progress.Fraction(), 0.99);
        progress.Finish(false);
        QCOMPARE(progress.Percent(), 99);
        progress.Start();
        QCOMPARE(progress.Percent(), -1);
        QCOMPARE(progress.Fraction(), 0.0);
    }

    void TimeLeftOnceThePaceIsKnown() {
        TJobProgress progress;
        progress.Start();
        Feed(progress, "Input #0, wav, from 'a.wav':", otCompleteLine);
        Feed(progress, "  Duration: 00:01:40.00, bitrate: 1411 kb/s", otCompleteLine);
        Feed(progress, "Stream mapping:", otCompleteLine);
        progress.ReadPosition(10, 2000);
        QCOMPARE(progress.SecondsLeft(), std::nullopt);
        // 20 s of the file in 4 s: the 80 s left take 16 s.
        progress.ReadPosition(20, 4000);
        QCOMPARE(progress.SecondsLeft(), std::optional<int>(16));
        // A file of unknown length has no time left.
        progress.Start();
        progress.ReadPosition(20, 4000);
        QCOMPARE(progress.SecondsLeft(), std::nullopt);
        QCOMPARE(progress.Percent(), -1);
    }

    // A long file and a slow start: the time left is computed without overflow, and beyond
    // 99 hours it is unknown, not a number that wrapped round.
    void TimeLeftBeyondNinetyNineHoursIsUnknown_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("left");  // -1: unknown
        QTest::newRow("exactly 99 hours")
            << "100:00:00.00" << 3600 << qint64(3600000) << TJobProgress::MaxSecondsLeft;
        QTest::newRow("a second more") << "100:00:01.00" << 3600 << qint64(3600000) << -1;
        // 36,000 s of the file in an hour, one second written so far: 130 years left.
        QTest::newRow("past an int") << "10:00:00.00" << 1 << qint64(3600000) << -1;
        QTest::newRow("longest file, slowest pace")
            << "1000:00:00.00" << 1 << std::numeric_limits<qint64>::max() << -1;
    }
    void TimeLeftBeyondNinetyNineHoursIsUnknown() {
        QFETCH(QString, length);
        QFETCH(int, seconds);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, left);
        TJobProgress progress;
        progress.Start();
        Feed(progress, "Input #0, wav, from 'a.wav':", otCompleteLine);
        Feed(progress, "  Duration: " + length + ", bitrate: 1411 kb/s", otCompleteLine);
        Feed(progress, "Stream mapping:", otCompleteLine);
        progress.ReadPosition(seconds, elapsedMs);
        QVERIFY(progress.LengthKnown());
        QCOMPARE(progress.SecondsLeft().value_or(-1), left);
        // At a better pace it is known again.
        progress.ReadPosition(seconds + 3600, TJobProgress::PaceAfterMs);
        QVERIFY(progress.SecondsLeft().has_value());
    }
};

QTEST_GUILESS_MAIN(TestJobProgress)
#include "tst_jobprogress.moc"
