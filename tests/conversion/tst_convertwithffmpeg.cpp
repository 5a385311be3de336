#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/ConvertCommand.h"
#include "conversion/ConvertPresets.h"
#include "conversion/FileNameRules.h"
#include "tests/support/CoreSupport.h"

namespace {

double ProbeDuration(const QString& path) {
    int code = -1;
    const QByteArray out = RunToEnd(FfprobeProgram(),
                                    {"-v", "error", "-show_entries", "format=duration", "-of",
                                     "default=noprint_wrappers=1:nokey=1", "file:" + path},
                                    &code);
    return code == 0 ? out.trimmed().toDouble() : -1.0;
}

// A tone of the given length, written under a plain name and then renamed, so that FFmpeg's
// guess from the extension plays no part in making the fixture.
bool MakeToneAt(const QString& path, double seconds) {
    const QString plain = QFileInfo(path).dir().filePath("making.wav");
    return MakeToneFile(plain, seconds, 48000, 2) && QFile::rename(plain, path);
}

// The converter users get. On Windows that is the packaged lib\ffmpeg.exe, which decodes only
// what it was built with; scripts/windows/build.sh names it in TESSARO_SHIPPED_FFMPEG. On Linux
// the package depends on Debian's ffmpeg.
QString ShippedFfmpegProgram() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("TESSARO_SHIPPED_FFMPEG");
#else
    return FfmpegProgram();
#endif
}

}  // namespace

class TestConvertWithFfmpeg : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Movie;  // a short QuickTime clip with video and a 48 kHz stereo tone

  private slots:
    void initTestCase() {
        QVERIFY2(!FfmpegProgram().isEmpty(), "ffmpeg is not on the PATH");
        QVERIFY2(!FfprobeProgram().isEmpty(), "ffprobe is not on the PATH");
        QVERIFY(Dir.isValid());
        Movie = Dir.filePath("movie.mov");
        int code = -1;
        // The pictures are stored as they come (raw): the conversion drops the video unread.
        RunToEnd(FfmpegProgram(),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1",
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac",
                  "2", "-c:v", "copy", "-c:a", "aac", "-shortest", "file:" + Movie},
                 &code);
        QCOMPARE(code, 0);
        const TProbe source = ProbeMedia(Movie);
        QVERIFY(source.HasVideo);
        QCOMPARE(source.SampleRate, 48000);
    }

    // Expected values are written out here, apart from the preset table, so a slip in the
    // table shows up.
    void PresetWritesItsFormat_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QString>("brand");
        QTest::newRow("1") << 1 << ".3GP" << 2 << 44100 << "3gp4";
        QTest::newRow("2") << 2 << ".3GP" << 2 << 24000 << "3gp4";
        QTest::newRow("3") << 3 << ".3GP" << 1 << 16000 << "3gp4";
        QTest::newRow("4") << 4 << ".3GP" << 1 << 16000 << "3gp4";
        QTest::newRow("5") << 5 << ".3GP" << 1 << 16000 << "3gp4";
        QTest::newRow("7") << 7 << ".3G2" << 2 << 44100 << "3g2a";
        QTest::newRow("8") << 8 << ".3G2" << 2 << 24000 << "3g2a";
        QTest::newRow("9") << 9 << ".3G2" << 1 << 16000 << "3g2a";
        QTest::newRow("10") << 10 << ".3G2" << 1 << 16000 << "3g2a";
        QTest::newRow("11") << 11 << ".3G2" << 1 << 16000 << "3g2a";
    }
    void PresetWritesItsFormat() {
        QFETCH(int, code);
        QFETCH(QString, extension);
        QFETCH(int, channels);
        QFETCH(int, sampleRate);
        QFETCH(QString, brand);
        QVERIFY(FindPreset(static_cast<std::uint8_t>(code)));

        const QString saveDir = Dir.filePath(QStringLiteral("出力 %1/").arg(code));
        QVERIFY(QDir().mkpath(saveDir));
        const QString output = OutputPathFor(saveDir, Movie, static_cast<std::uint8_t>(code));
        QCOMPARE(output, saveDir + "movie" + extension);
        int exitCode = -1;
        RunToEnd(FfmpegProgram(),
                 BuildConvertArguments(static_cast<std::uint8_t>(code), Movie, output), &exitCode);
        QCOMPARE(exitCode, 0);

        const TProbe probe = ProbeMedia(output);
        QVERIFY(probe.Ok);
        QCOMPARE(probe.Codec, QStringLiteral("aac"));
        QCOMPARE(probe.Channels, channels);
        QCOMPARE(probe.SampleRate, sampleRate);
        QCOMPARE(probe.MajorBrand, brand);
        QVERIFY(!probe.HasVideo);
    }

    // The sound codecs that the accepted containers carry in practice, one small real file each
    // (fixtures/, remade by make-fixtures.sh there), converted by the shipped FFmpeg with a
    // preset's arguments. FFmpeg exits 0 after decoding errors, so the length is checked too.
    void SoundCodecConvertsToAac_data() {
        QTest::addColumn<QString>("fixture");  // named after the codec it holds
        QTest::newRow("speex in flv") << "speex.flv";
        QTest::newRow("opus in mp4") << "opus.mp4";
        QTest::newRow("flac in mp4") << "flac.mp4";
        QTest::newRow("64-bit float wav") << "pcm_f64le.wav";
        QTest::newRow("gsm (microsoft) wav") << "gsm_ms.wav";
        QTest::newRow("wma in avi") << "wmav2.avi";
        QTest::newRow("quicktime ima adpcm") << "adpcm_ima_qt.mp4";
        QTest::newRow("quicktime gsm") << "gsm.mp4";
        QTest::newRow("quicktime 24-bit pcm") << "pcm_s24be.mp4";
    }
    void SoundCodecConvertsToAac() {
        QFETCH(QString, fixture);
        const QString converter = ShippedFfmpegProgram();
        QVERIFY2(QFileInfo(converter).isFile(),
                 "no shipped ffmpeg: on Windows scripts/windows/build.sh test names it");
        const QString source = QStringLiteral(TESSARO_SOUND_FIXTURES "/") + fixture;
        QCOMPARE(ProbeMedia(source).Codec, QFileInfo(fixture).completeBaseName());
        const double seconds = ProbeDuration(source);
        QVERIFY(seconds > 0);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = OutputPathFor(dir.path() + "/", source, 2);
        int exitCode = -1;
        const QByteArray log = RunToEnd(converter, BuildConvertArguments(2, source, output),
                                        &exitCode, TOutput::Merged);
        QVERIFY2(exitCode == 0, qPrintable(QString::fromLocal8Bit(log.right(600)).remove('\r')));

        const TProbe probe = ProbeMedia(output);
        QCOMPARE(probe.Codec, QStringLiteral("aac"));
        QCOMPARE(probe.MajorBrand, QStringLiteral("3gp4"));
        const double converted = ProbeDuration(output);
        QVERIFY2(qAbs(converted - seconds) < 0.1,
                 qPrintable(QStringLiteral("%1 s from %2 s").arg(converted).arg(seconds)));
    }

    // Each name would mislead a converter that parses it: a shell, a URL scheme, FFmpeg's
    // concat protocol. FFmpeg reads a protocol only from a path that starts with it, so the
    // names are given relative to the working folder, and so is the output (an empty output
    // folder). The decoys "a" and "b" are shorter than the named file, so the output's length
    // tells which bytes FFmpeg read.
    void OddNamesAreReadAsThatFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("output");
        // Only the names this system allows (Windows forbids double quotes, colons and bars).
        const auto row = [](const char* tag, const QString& name, const QString& output) {
            if (!HasForbiddenCharacter(name)) QTest::newRow(tag) << name << output;
        };
        row("blanks", "my  song .wav", "my  song .3GP");
        row("japanese", QStringLiteral("テッサロの曲表.wav"), QStringLiteral("テッサロの曲表.3GP"));
        row("prompt characters", "a&b %PATH% ^c 'd' !e!.wav", "a&b %PATH% ^c 'd' !e!.3GP");
        row("double quote", "say \"hi\" now.wav", "say \"hi\" now.3GP");
        row("concat protocol", "concat:a|b", "concat:a|b.3GP");
        row("url scheme", "http:x.mp3", "http:x.3GP");
    }
    void OddNamesAreReadAsThatFile() {
        QFETCH(QString, name);
        QFETCH(QString, output);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeToneAt(dir.filePath("a"), 0.5));
        QVERIFY(MakeToneAt(dir.filePath("b"), 0.7));
        QVERIFY(MakeToneAt(dir.filePath(name), 2.0));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

        QCOMPARE(GetUniqueFileName(OutputPathFor(QString(), name, 3)), output);
        int exitCode = -1;
        RunToEnd(FfmpegProgram(), BuildConvertArguments(3, name, output), &exitCode);
        QCOMPARE(exitCode, 0);

        QStringList files = QDir().entryList(QDir::Files);
        QStringList expected{"a", "b", name, output};
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
        QVERIFY(ProbeMedia(dir.filePath(output)).Ok);
        const double seconds = ProbeDuration(dir.filePath(output));
        QVERIFY2(qAbs(seconds - 2.0) < 0.15, qPrintable(QString::number(seconds)));
    }
};

QTEST_GUILESS_MAIN(TestConvertWithFfmpeg)
#include "tst_convertwithffmpeg.moc"
