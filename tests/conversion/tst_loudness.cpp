#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <optional>

#include "conversion/ConvertCommand.h"
#include "conversion/ConvertPresets.h"
#include "conversion/FileNameRules.h"
#include "conversion/Loudness.h"
#include "tests/support/CoreSupport.h"

namespace {

// The converter users get: on Windows the packaged lib\ffmpeg.exe, which holds only the filters
// it was built with (scripts/windows/build.sh names it in TESSARO_SHIPPED_FFMPEG).
QString ShippedFfmpegProgram() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("TESSARO_SHIPPED_FFMPEG");
#else
    return FfmpegProgram();
#endif
}

// Runs the program to its end; its exit code (-1 after a crash) and its merged output.
int RunMerged(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    int exitCode = -1;
    const QByteArray bytes = RunToEnd(program, arguments, &exitCode, TOutput::Merged);
    if (output) *output = QString::fromLocal8Bit(bytes).remove(QLatin1Char('\r'));
    return exitCode;
}

// Sound made by FFmpeg's expression source (lavfi), written as 32-bit float WAV so that a loud
// source keeps its peaks above full scale instead of being clipped while it is made.
bool MakeSound(const QString& path, const QString& expressions, int rate, double seconds,
               double gainDb = 0.0) {
    return RunMerged(FfmpegProgram(), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                       QStringLiteral("aevalsrc=exprs='%1':s=%2:d=%3")
                                           .arg(expressions)
                                           .arg(rate)
                                           .arg(seconds),
                                       "-af", QStringLiteral("volume=%1dB").arg(gainDb, 0, 'f', 3),
                                       "-c:a", "pcm_f32le", "file:" + path}) == 0;
}

// Made at a nominal level, then brought to the wanted loudness as the meter reads the source.
bool MakeSoundAt(const QString& path, const QString& expressions, int rate, double seconds,
                 double lufs) {
    if (!MakeSound(path, expressions, rate, seconds)) return false;
    const double nominal = MeasureLoudness(path).Lufs;
    if (!std::isfinite(nominal)) return false;
    return MakeSound(path, expressions, rate, seconds, lufs - nominal);
}

// Speech-like: a voiced buzz gliding around 130 Hz with falling harmonics and a little breath,
// in syllables of 4 per second, 2 s of talk and 1 s of pause.
const QString Speech = QStringLiteral(
    "(0.5*sin(2*PI*(130*t+5*sin(2*PI*0.7*t)))+0.3*sin(4*PI*(130*t+5*sin(2*PI*0.7*t)))"
    "+0.2*sin(6*PI*(130*t+5*sin(2*PI*0.7*t)))+0.12*sin(14*PI*(130*t+5*sin(2*PI*0.7*t)))"
    "+0.08*sin(22*PI*(130*t+5*sin(2*PI*0.7*t)))+0.05*(random(0)*2-1))"
    "*pow(max(0,sin(2*PI*4*t)),2)*lt(mod(t,3),2)");
// Music-like, in stereo: a swelling chord with a high bell every half second and some air.
const QString MusicLeft = QStringLiteral(
    "0.25*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.15*sin(2*PI*331*t)"
    "+0.08*sin(2*PI*1760*t)*gt(mod(t,0.5),0.45)+0.05*sin(2*PI*5000*t)");
const QString MusicRight = QStringLiteral(
    "0.25*sin(2*PI*220*t+1)*(0.6+0.4*sin(2*PI*0.5*t))+0.15*sin(2*PI*441*t)"
    "+0.05*sin(2*PI*3000*t)");

}  // namespace

class TestLoudness : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    // The two passes as a job with even loudness runs them: the measure, then the conversion
    // with the gain it gives. The measured loudness goes to *measured.
    bool Level(std::uint8_t code, const QString& source, const QString& output,
               std::optional<double>* measured = nullptr) {
        const QString result = Dir.filePath(QFileInfo(output).completeBaseName() + ".r128");
        QString log;
        if (RunMerged(ShippedFfmpegProgram(), BuildLoudnessMeasureArguments(code, source, result),
                      &log) != 0) {
            qWarning("%s", qPrintable(log.right(600)));
            return false;
        }
        const std::optional<double> lufs = ReadMeasuredLoudnessFile(result);
        if (measured) *measured = lufs;
        const QString filter = LoudnessFilter(code, LoudnessGainDb(lufs));
        if (RunMerged(ShippedFfmpegProgram(), BuildConvertArguments(code, source, output, filter),
                      &log) != 0) {
            qWarning("%s", qPrintable(log.right(600)));
            return false;
        }
        return true;
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!FfmpegProgram().isEmpty(), "ffmpeg is not on the PATH");
        QVERIFY2(QFileInfo(ShippedFfmpegProgram()).isFile(),
                 "no shipped ffmpeg: on Windows scripts/windows/build.sh test names it");
        QVERIFY(Dir.isValid());
    }

    // The gain rule: to the aim, at most +24 dB, and falling to nothing towards the gate.
    void GainRule_data() {
        QTest::addColumn<double>("lufs");  // NAN: nothing measured
        QTest::addColumn<double>("gain");
        QTest::newRow("broadcast level") << -23.0 << 7.5;
        QTest::newRow("loud master") << -6.0 << -9.5;
        QTest::newRow("at the aim") << -15.5 << 0.0;
        QTest::newRow("quiet, within the cap") << -35.0 << 19.5;
        QTest::newRow("quiet stereo folded to mono") << -38.0 << 22.5;
        QTest::newRow("quieter than the cap reaches") << -45.0 << 24.0;
        QTest::newRow("where the cap meets the fall") << -46.0 << 24.0;
        QTest::newRow("on the fall") << -50.0 << 20.0;
        QTest::newRow("near-silence") << -60.0 << 10.0;
        QTest::newRow("just above the gate") << -69.5 << 0.5;
        QTest::newRow("the gate (silence)") << -70.0 << 0.0;
        QTest::newRow("nothing measured") << double(NAN) << 0.0;
    }
    void GainRule() {
        QFETCH(double, lufs);
        QFETCH(double, gain);
        const std::optional<double> measured =
            std::isnan(lufs) ? std::nullopt : std::optional<double>(lufs);
        QCOMPARE(LoudnessGainDb(measured), gain);
    }

    // The result file as FFmpeg's metadata printer writes it: the last value is the file's.
    void ReadsTheLastValue_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("lufs");  // NAN: none
        const QByteArray frames =
            "frame:0    pts:0       pts_time:0\nlavfi.r128.I=-70.000\n"
            "frame:1    pts:4800    pts_time:0.1\nlavfi.r128.I=-23.512\n"
            "frame:2    pts:9600    pts_time:0.2\nlavfi.r128.I=-21.250\n";
        QTest::newRow("frames") << frames << -21.25;
        QTest::newRow("line ends of Windows") << QByteArray(frames).replace("\n", "\r\n") << -21.25;
        QTest::newRow("cut at the front, as the end of a long file is read")
            << frames.mid(20) << -21.25;
        QTest::newRow("silence") << QByteArray("frame:0 pts:0\nlavfi.r128.I=-70.000\n") << -70.0;
        QTest::newRow("empty: no frame") << QByteArray() << double(NAN);
        QTest::newRow("infinite") << QByteArray("lavfi.r128.I=-inf\n") << double(NAN);
        QTest::newRow("not a number") << QByteArray("lavfi.r128.I=abc\n") << double(NAN);
        QTest::newRow("another key") << QByteArray("lavfi.r128.M=-12.0\n") << double(NAN);
        QTest::newRow("the key inside a line")
            << QByteArray("x lavfi.r128.I=-12.0\nlavfi.r128.I=-12.0 y\n") << double(NAN);
        QTest::newRow("a broken last line keeps the value before")
            << QByteArray("lavfi.r128.I=-30.5\nlavfi.r128.I=-3") + "0x\n"
            << -30.5;
    }
    void ReadsTheLastValue() {
        QFETCH(QByteArray, text);
        QFETCH(double, lufs);
        const std::optional<double> read = ReadMeasuredLoudness(text);
        if (std::isnan(lufs)) {
            QVERIFY(!read);
        } else {
            QVERIFY(read);
            QCOMPARE(*read, lufs);
        }
    }

    // The conversion's arguments keep their classic order; the filter goes in after -vn.
    void FilterGoesAfterVideoIsDropped() {
        const QStringList plain = BuildConvertArguments(5, "in.wav", "out.3GP");
        QStringList expected = plain;
        expected.insert(plain.indexOf("-vn") + 1, "-af");
        expected.insert(plain.indexOf("-vn") + 2, LoudnessFilter(5, 3.5));
        QCOMPARE(BuildConvertArguments(5, "in.wav", "out.3GP", LoudnessFilter(5, 3.5)), expected);
        QCOMPARE(BuildConvertArguments(5, "in.wav", "out.3GP", QString()), plain);
        // No preset, no output: nothing to level.
        QVERIFY(BuildLoudnessMeasureArguments(0, "in.wav", "r").isEmpty());
        QVERIFY(LoudnessFilter(12, 1.0).isEmpty());
    }

    // Quiet and loud sources of speech and of music reach the target on what the lowest and
    // the highest preset write, measured at the preset's own rate and channels.
    void ReachesTheTarget_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("sourceLufs");
        QTest::addColumn<int>("code");
        for (const int code : {5, 1}) {
            const char* preset = code == 5 ? "lowest" : "highest";
            QTest::addRow("quiet speech, %s", preset) << "speech" << -35.0 << code;
            QTest::addRow("loud speech, %s", preset) << "speech" << -6.0 << code;
            QTest::addRow("quiet music, %s", preset) << "music" << -35.0 << code;
            QTest::addRow("loud music, %s", preset) << "music" << -6.0 << code;
        }
    }
    void ReachesTheTarget() {
        QFETCH(QString, kind);
        QFETCH(double, sourceLufs);
        QFETCH(int, code);
        const QString source = Dir.filePath(QStringLiteral("%1 %2.wav").arg(kind).arg(sourceLufs));
        if (!QFileInfo::exists(source)) {
            QVERIFY(kind == "speech" ? MakeSoundAt(source, Speech, 48000, 8.0, sourceLufs)
                                     : MakeSoundAt(source, MusicLeft + "|" + MusicRight, 44100, 8.0,
                                                   sourceLufs));
            QVERIFY(qAbs(MeasureLoudness(source).Lufs - sourceLufs) < 0.5);
        }
        const TConvertPreset* preset = FindPreset(static_cast<std::uint8_t>(code));
        const QString output =
            Dir.filePath(QStringLiteral("%1 %2 %3.3GP").arg(kind).arg(sourceLufs).arg(code));
        QVERIFY(Level(static_cast<std::uint8_t>(code), source, output));

        const TLoudnessMeasure result =
            MeasureLoudness(output, preset->Channels, preset->SampleRate);
        const QString said =
            QStringLiteral("%1 LUFS, %2 dBTP").arg(result.Lufs).arg(result.TruePeak);
        QVERIFY2(qAbs(result.Lufs - LoudnessTargetLufs) <= 1.0, qPrintable(said));
        QVERIFY2(result.TruePeak <= LoudnessPeakLimitDbtp, qPrintable(said));
    }

    // Silence and a faint hiss are not blown up into noise.
    void NearSilenceStaysNearSilent_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("atMost");  // LUFS of the output
        QTest::newRow("digital silence") << "0" << LoudnessGateLufs;
        QTest::newRow("hiss at -60 LUFS") << "0.0012*(random(0)*2-1)" << -45.0;
    }
    void NearSilenceStaysNearSilent() {
        QFETCH(QString, expression);
        QFETCH(double, atMost);
        const QString source =
            Dir.filePath(QStringLiteral("faint %1.wav").arg(QTest::currentDataTag()));
        QVERIFY(MakeSound(source, expression, 44100, 6.0));
        const QString output =
            Dir.filePath(QStringLiteral("faint %1.3GP").arg(QTest::currentDataTag()));
        std::optional<double> measured;
        QVERIFY(Level(1, source, output, &measured));
        QVERIFY(!measured || *measured < -55.0);
        const TLoudnessMeasure result = MeasureLoudness(output, 2, 44100);
        QVERIFY2(result.Lufs <= atMost, qPrintable(QString::number(result.Lufs)));
    }

    // Quiet music with one full-scale click: the gain lifts the click far over the ceiling, the
    // limiter catches it, and the music around it keeps the target.
    void LoudTransientIsNotClipped_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("lowest") << 5;
        QTest::newRow("highest") << 1;
    }
    void LoudTransientIsNotClipped() {
        QFETCH(int, code);
        const QString source = Dir.filePath("click.wav");
        if (!QFileInfo::exists(source)) {
            const QString click = QStringLiteral("+between(t,3,3.00003)*0.99");
            QVERIFY(MakeSoundAt(source, MusicLeft + click + "|" + MusicRight + click, 44100, 8.0,
                                -30.0));
        }
        const TConvertPreset* preset = FindPreset(static_cast<std::uint8_t>(code));
        const QString output = Dir.filePath(QStringLiteral("click %1.3GP").arg(code));
        QVERIFY(Level(static_cast<std::uint8_t>(code), source, output));
        const TLoudnessMeasure result =
            MeasureLoudness(output, preset->Channels, preset->SampleRate);
        const QString said =
            QStringLiteral("%1 LUFS, %2 dBTP").arg(result.Lufs).arg(result.TruePeak);
        QVERIFY2(result.TruePeak <= LoudnessPeakLimitDbtp, qPrintable(said));
        QVERIFY2(qAbs(result.Lufs - LoudnessTargetLufs) <= 1.0, qPrintable(said));
    }

    // The result file's path goes into the filter graph: every character that FFmpeg's two
    // levels of parsing treat specially must arrive as itself.
    void ResultFileInAnOddFolder() {
        QString name = QStringLiteral("a:b,c[d]e;f'g h\\i=表");
        if (HasForbiddenCharacter(name)) name = QStringLiteral("a,b[c]d;e'f g=表");
        const QString folder = Dir.filePath(name);
        QVERIFY(QDir().mkpath(folder));
        const QString source = Dir.filePath("tone.wav");
        QVERIFY(MakeToneFile(source, 2.0));
        const QString result = folder + "/result";
        QString log;
        QVERIFY2(RunMerged(ShippedFfmpegProgram(), BuildLoudnessMeasureArguments(3, source, result),
                           &log) == 0,
                 qPrintable(log.right(600)));
        const std::optional<double> lufs = ReadMeasuredLoudnessFile(result);
        QVERIFY(lufs);
        QVERIFY(qAbs(*lufs - MeasureLoudness(source, 1, 16000).Lufs) < 0.2);
    }

    // A tag whose name holds line breaks prints a line of the result's own form into FFmpeg's
    // log; the measure never reads the log.
    void TagCannotForgeTheMeasure() {
        const QString metadata = Dir.filePath("forged.txt");
        QVERIFY(WriteAll(metadata, ";FFMETADATA1\nx\\\nlavfi.r128.I\\=-99.0\\\ny=1\n"));
        const QString source = Dir.filePath("forged.mov");
        QVERIFY(
            RunMerged(FfmpegProgram(),
                      {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=2", "-f",
                       "ffmetadata", "-i", "file:" + metadata, "-map_metadata", "1", "-movflags",
                       "use_metadata_tags", "-c:a", "pcm_s16le", "file:" + source}) == 0);
        const QString result = Dir.filePath("forged.r128");
        QString log;
        QVERIFY(RunMerged(ShippedFfmpegProgram(), BuildLoudnessMeasureArguments(3, source, result),
                          &log) == 0);
        // The forgery is there to be read, in a line of its own.
        QVERIFY(log.split('\n').contains("lavfi.r128.I=-99.0"));
        const std::optional<double> lufs = ReadMeasuredLoudnessFile(result);
        QVERIFY(lufs);
        QVERIFY(qAbs(*lufs - MeasureLoudness(source, 1, 16000).Lufs) < 0.2);
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
