#include <QTest>
#include <limits>

#include "conversion/ConverterLines.h"

// Lets ClassifyLine_data() keep the kind in a table column and ClassifyLine() fetch it again.
Q_DECLARE_METATYPE(TConverterLine)

// Rows of the reading table without a position use this in place of the seconds.
constexpr int NoPosition = std::numeric_limits<int>::min() + 1;

class TestConverterLines : public QObject {
    Q_OBJECT

  private slots:
    void ReadSeconds_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("secs");
        // The smallest int cannot mark "nothing read", because the row "int min, tie to even"
        // expects it as a real result; the marker is therefore one above it.
        const int none = NoPosition;
        // Whole lines as the converter writes them.
        QTest::newRow("classic line")
            << "size=     256kB time=83.46 bitrate= 251.3kbits/s    " << 83;
        QTest::newRow("current line")
            << "size=     256KiB time=00:00:05.02 bitrate= 417.9kbits/s speed= 100x" << 5;
        QTest::newRow("header line") << "Input #0, wav, from 'a.wav':" << none;
        // Forms other FFmpeg versions print: only time= up to bitrate counts.
        QTest::newRow("size N/A") << "size=N/A time=00:00:10.00 bitrate=N/A speed=2.1x" << 10;
        QTest::newRow("KiB") << "size=    1024KiB time=00:00:07.49 bitrate=1120.0kbits/s" << 7;
        QTest::newRow("elapsed after speed")
            << "size=  512KiB time=00:00:15.00 bitrate= 279.6kbits/s speed=30x elapsed=0:00:00.50"
            << 15;
        QTest::newRow("N/A") << "size=N/A time=N/A bitrate=N/A speed=N/A" << none;
        // The marker and the end of VALUE.
        QTest::newRow("capital marker") << "TIME=83.46 bitrate" << 83;
        QTest::newRow("mixed-case marker") << "tImE=83.46 bitrate" << 83;
        // The search stops at the first "time=". Its value "x" is no number, and the readable 5
        // further on is not tried.
        QTest::newRow("first marker counts") << "time=x bitrate time=5 bitrate" << none;
        QTest::newRow("first bitrate counts") << "time=5 bitrate time=9 bitrate" << 5;
        QTest::newRow("no bitrate") << "time=83.46 speed=1x" << none;
        // Without "bitrate" the value may have been cut off in the middle of its digits, so
        // nothing is read.
        QTest::newRow("partial tail") << "size=     256kB time=83.4" << none;
        // The end marker has to be in small letters, unlike "time=", which is found in any case.
        QTest::newRow("capital BITRATE") << "time=83 BITRATE=1" << none;
        QTest::newRow("marker at the very end") << "size= 1kB time=" << none;
        // Rounding half to even.
        QTest::newRow("3600.4") << "time=3600.4 bitrate" << 3600;
        // A tie goes to the even neighbour: 3599.5 lies between 3599 and 3600 and becomes 3600,
        // while 58.5 below becomes 58.
        QTest::newRow("3599.5") << "time=3599.5 bitrate" << 3600;
        QTest::newRow("59.5") << "time=59.5 bitrate" << 60;
        QTest::newRow("58.5") << "time=58.5 bitrate" << 58;
        QTest::newRow("12.5") << "time=12.5 bitrate" << 12;
        QTest::newRow("13.5") << "time=13.5 bitrate" << 14;
        // The excess is too small for a double, which would hold exactly 12.5 and round to 12. The
        // result 13 needs the decimal digits themselves.
        QTest::newRow("just above half") << "time=12.50000000000000000001 bitrate" << 13;
        QTest::newRow("-2.5") << "time=-2.5 bitrate" << -2;
        QTest::newRow("-0.4") << "time=-0.4 bitrate" << 0;
        QTest::newRow("360000") << "time=360000 bitrate" << 360000;
        // The number rule.
        QTest::newRow("blanks and tab") << "time=\t 83 \tbitrate" << 83;
        QTest::newRow("plus sign") << "time=+83 bitrate" << 83;
        // 0.5 is a tie between 0 and 1, and 0 is the even one.
        QTest::newRow("leading period") << "time=.5 bitrate" << 0;
        QTest::newRow("exponent") << "time=8.346e1 bitrate" << 83;
        QTest::newRow("signed exponent") << "time=1E+2 bitrate" << 100;
        // 125e-1 is 12.5, so the tie has to be judged after the exponent has moved the period: 12,
        // and 14 for 135e-1.
        QTest::newRow("exponent half to even") << "time=125e-1 bitrate" << 12;
        QTest::newRow("exponent half to odd") << "time=135e-1 bitrate" << 14;
        // The value is 12.5 and a 1 in the 22nd decimal place. As above, a double would lose that
        // last digit and round down.
        QTest::newRow("exponent just above half")
            << "time=125000000000000000000001e-22 bitrate" << 13;
        QTest::newRow("exponent moves past the digits") << "time=0.0125e3 bitrate" << 12;
        QTest::newRow("half after the exponent") << "time=5e-1 bitrate" << 0;
        // Too small for a double, but still a valid number: it reads as 0 and is not refused.
        QTest::newRow("underflowing exponent") << "time=1e-400 bitrate" << 0;
        // The exponent itself does not fit 32 bits. Its sign still decides the result, which is 0.
        QTest::newRow("far negative exponent") << "time=9.9e-99999999999999 bitrate" << 0;
        // With nothing but zeros as digits the value is 0 whatever the exponent, so this must not
        // be refused as too large.
        QTest::newRow("zero, huge exponent") << "time=0.000e99999999999999 bitrate" << 0;
        QTest::newRow("negative, exponent") << "time=-1.5e0 bitrate" << -2;
        QTest::newRow("empty VALUE") << "time=bitrate" << none;
        QTest::newRow("blank VALUE") << "time=   bitrate" << none;
        QTest::newRow("decimal comma") << "time=12,5 bitrate" << none;
        QTest::newRow("unit after number") << "time=83s bitrate" << none;
        QTest::newRow("blank inside") << "time=8 3 bitrate" << none;
        QTest::newRow("sign alone") << "time=- bitrate" << none;
        QTest::newRow("period alone") << "time=. bitrate" << none;
        QTest::newRow("two periods") << "time=1.2.3 bitrate" << none;
        QTest::newRow("exponent without digits") << "time=1e bitrate" << none;
        // Digits outside ASCII do not count, although Unicode classes them as digits.
        QTest::newRow("full-width digits") << QStringLiteral("time=８３ bitrate") << none;
        // Hours, minutes and seconds.
        QTest::newRow("hms") << "time=00:01:23.45 bitrate=" << 83;
        QTest::newRow("hms half even down") << "time=00:00:12.50 bitrate=" << 12;
        QTest::newRow("hms half even up") << "time=00:00:13.50 bitrate=" << 14;
        QTest::newRow("hms no fraction") << "time=01:00:00 bitrate=" << 3600;
        // Hours may have more than two digits: 100 * 3600 is 360000.
        QTest::newRow("hms 100 hours") << "time=100:00:00.00 bitrate=" << 360000;
        QTest::newRow("hms negative") << "time=-00:00:00.02 bitrate=" << 0;
        // The sign belongs to the whole time. Read as part of the hours alone it would be lost,
        // since -00 is 0; here -1.5 goes to the even -2.
        QTest::newRow("hms negative second") << "time=-00:00:01.50 bitrate=" << -2;
        // Minutes need two digits and, as the next row shows, 61 is refused rather than carried
        // into the hours.
        QTest::newRow("hms one-digit minutes") << "time=00:1:23.45 bitrate=" << none;
        QTest::newRow("hms 61 minutes") << "time=00:61:00.00 bitrate=" << none;
        QTest::newRow("hms bare period") << "time=00:01:23. bitrate=" << none;
        QTest::newRow("hms trailing text") << "time=00:01:23.45x bitrate=" << none;
        QTest::newRow("hms missing seconds") << "time=00:01 bitrate=" << none;
        // The range of a signed 32-bit number: beyond it nothing is read.
        QTest::newRow("int max") << "time=2147483647.4 bitrate" << std::numeric_limits<int>::max();
        // The range is checked after rounding: 2147483647 is odd, so the tie goes up to
        // 2147483648, which no longer fits.
        QTest::newRow("rounds past int max") << "time=2147483647.5 bitrate" << none;
        // The same tie at the lower end goes to the even -2147483648, which still fits.
        QTest::newRow("int min, tie to even")
            << "time=-2147483648.5 bitrate" << std::numeric_limits<int>::min();
        QTest::newRow("many digits") << "time=99999999999999999999999 bitrate" << none;
        QTest::newRow("large exponent") << "time=1e10 bitrate" << none;
        QTest::newRow("overflowing exponent") << "time=1e999 bitrate" << none;
        // Equal to 2147483647.5, so it fails like the row without an exponent.
        QTest::newRow("exponent rounds past int max") << "time=21474836475e-1 bitrate" << none;
        QTest::newRow("exponent at int max")
            << "time=2.147483647e9 bitrate" << std::numeric_limits<int>::max();
        // 600000 hours are 2,160,000,000 seconds, more than the 2,147,483,647 an int can hold.
        QTest::newRow("hms past int max") << "time=600000:00:00.00 bitrate" << none;
    }
    void ReadSeconds() {
        QFETCH(QString, line);
        QFETCH(int, secs);
        const std::optional<int> read = ReadProgressSeconds(line);
        if (secs == NoPosition) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
        } else {
            // QVERIFY leaves the function when it fails, so the optional is not dereferenced while
            // empty.
            QVERIFY(read.has_value());
            QCOMPARE(*read, secs);
        }
    }

    void ReadDuration_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("ms");  // -1: no length
        // 3 * 60 + 25.12 is 205.12 seconds, hence 205120. The fraction is kept here, unlike in
        // ReadSeconds_data().
        QTest::newRow("wav") << "  Duration: 00:03:25.12, bitrate: 1411 kb/s" << qint64(205120);
        QTest::newRow("with start")
            << "  Duration: 00:00:20.00, start: 0.000000, bitrate: 128 kb/s" << qint64(20000);
        QTest::newRow("negative start")
            << "  Duration: 00:00:02.04, start: -0.023220, bitrate: 64 kb/s" << qint64(2040);
        // 123 * 3600 + 4 * 60 + 5.6 is 443045.6 seconds.
        QTest::newRow("hours over 99")
            << "  Duration: 123:04:05.60, start: 0.0" << qint64(443045600);
        QTest::newRow("no fraction") << "  Duration: 01:00:00, bitrate: 1 kb/s" << qint64(3600000);
        QTest::newRow("N/A") << "  Duration: N/A, start: 1.400000, bitrate: N/A" << qint64(-1);
        QTest::newRow("one-digit minutes") << "  Duration: 00:1:00.00, bitrate: 1" << qint64(-1);
        QTest::newRow("61 seconds") << "  Duration: 00:00:61.00, bitrate: 1" << qint64(-1);
        QTest::newRow("trailing text") << "  Duration: 00:00:01.00s" << qint64(-1);
        QTest::newRow("other line") << "  Stream #0:0: Audio: pcm_s16le, 44100 Hz" << qint64(-1);
        // More digits than a 64-bit number holds: no length is read, rather than one that has
        // wrapped around.
        QTest::newRow("huge hours") << "  Duration: 99999999999999999999:00:00.00" << qint64(-1);
        // Only FFmpeg's own line: two blanks, then "Duration: ". Tags are indented further.
        QTest::newRow("comment tag") << "    comment         : Duration: 1:02:03" << qint64(-1);
        QTest::newRow("title tag") << "    title           : Duration: 99:00:00.00" << qint64(-1);
        QTest::newRow("tag value's next line")
            << "                    :   Duration: 88:00:00.00" << qint64(-1);
        // The indent has to be exactly two blanks; one more or none at all makes it some other
        // line.
        QTest::newRow("three blanks") << "   Duration: 00:00:01.00, bitrate: 1" << qint64(-1);
        QTest::newRow("not indented") << "Duration: 00:00:01.00, bitrate: 1" << qint64(-1);
        QTest::newRow("later in a line") << "  Stream #0:0 Duration: 00:00:01.00" << qint64(-1);
    }
    void ReadDuration() {
        QFETCH(QString, line);
        QFETCH(qint64, ms);
        // An empty result becomes -1, so that a missing length and a real one go through the same
        // comparison.
        QCOMPARE(ReadDurationMs(line).value_or(-1), ms);
    }

    // Lines as FFmpeg 5.1 prints them for a source named "showtime=1.wav" whose comment says
    // "Duration: 1:02:03" and whose title is "time=10:00:00 bitrate", and as other versions
    // print their progress.
    void ClassifyLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<TConverterLine>("kind");
        const auto banner = TConverterLine::Banner;
        const auto progress = TConverterLine::Progress;
        const auto other = TConverterLine::Other;
        // Printed at startup, yet it counts as other: it is not indented and is none of the header
        // lines that the banner rows list.
        QTest::newRow("version") << "ffmpeg version 5.1.9-0+deb12u1 Copyright (c)" << other;
        QTest::newRow("library") << "  libavutil      57. 28.100 / 57. 28.100" << banner;
        QTest::newRow("input header")
            << "Input #0, wav, from 'file:/tmp/a/showtime=1.wav':" << banner;
        // This name holds both "time=" and "bitrate", the two markers ReadProgressSeconds() looks
        // for. The start of the line has to decide, or the name would pass for a position.
        QTest::newRow("input header, bitrate in the name")
            << "Input #0, wav, from 'file:/tmp/a/showtime=1 bitrate.wav':" << banner;
        QTest::newRow("metadata") << "  Metadata:" << banner;
        QTest::newRow("comment tag") << "    comment         : Duration: 1:02:03" << banner;
        // The indent makes it banner, although the text after it reads like progress; the next row
        // shows that a tab counts as an indent too.
        QTest::newRow("title tag") << "    title           : time=10:00:00 bitrate" << banner;
        QTest::newRow("tab-indented") << "\ttime=10:00:00 bitrate" << banner;
        QTest::newRow("duration") << "  Duration: 00:00:02.00, bitrate: 706 kb/s" << banner;
        QTest::newRow("stream") << "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono" << banner;
        QTest::newRow("mapping") << "Stream mapping:" << banner;
        QTest::newRow("mapping entry")
            << "  Stream #0:0 -> #0:0 (pcm_s16le (native) -> aac (native))" << banner;
        QTest::newRow("press q") << "Press [q] to stop, [?] for help" << other;
        QTest::newRow("output header")
            << "Output #0, 3gp, to 'file:/tmp/a/showtime=1.3GP':" << banner;
        QTest::newRow("stream tag") << "      encoder         : Lavc59.37.100 aac" << banner;
        QTest::newRow("first progress")
            << "size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    " << progress;
        QTest::newRow("progress")
            << "size=       9kB time=00:00:02.04 bitrate=  36.5kbits/s speed= 105x    " << progress;
        QTest::newRow("video progress")
            << "frame=   25 fps=0.0 q=-0.0 size=N/A time=00:00:01.00 bitrate=N/A speed=50x"
            << progress;
        QTest::newRow("progress with KiB")
            << "size=    1024KiB time=00:00:07.49 bitrate=1120.0kbits/s" << progress;
        QTest::newRow("plain seconds") << "TIME=83.46 bitrate" << progress;
        // Progress by its form even though no position can be read from it, as the "N/A" row of
        // ReadSeconds_data() shows.
        QTest::newRow("unreadable progress") << "size=N/A time=N/A bitrate=N/A" << progress;
        // Without its end the line yields no position in ReadSeconds_data(), but it is still
        // progress and not a message.
        QTest::newRow("partial tail") << "size=     256kB time=83.4" << progress;
        QTest::newRow("summary")
            << "video:0kB audio:8kB subtitle:0kB other streams:0kB global headers:0kB" << other;
        QTest::newRow("log line") << "[aac @ 0x558bce8146c0] Qavg: 2085.472" << other;
        // The source's name brings both markers into an error message. Taking it for progress
        // would hide why the conversion failed.
        QTest::newRow("error about the source")
            << "file:/tmp/a/no showtime=1 bitrate.wav: No such file or directory" << other;
        QTest::newRow("empty") << "" << other;
    }
    void ClassifyLine() {
        QFETCH(QString, line);
        QFETCH(TConverterLine, kind);
        QCOMPARE(ClassifyConverterLine(line), kind);
    }
};

// Runs without an application object, as the functions under test just take a line and return a
// value.
QTEST_APPLESS_MAIN(TestConverterLines)
#include "tst_converterlines.moc"
