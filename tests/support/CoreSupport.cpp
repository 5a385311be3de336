/*
 * Runs external programs for the tests and reads facts about media files from what they print.
 * RunToEnd serves the tone maker and the ffprobe reader, which judge by its exit code; the
 * loudness meter runs its own process and judges by the printed summary. Failures come back as
 * plain values, such as false or an unfilled struct, and a program that RunToEnd cannot start also
 * fails the running test.
 */
#include "tests/support/CoreSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "conversion/TConvertRun.h"
#include "system/TDosCommand.h"

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString Source(const QTemporaryDir& folder, const QString& name, const QByteArray& script) {
    const QString path = folder.filePath(name);
    // The name may hold folders, as in a/b.mp3, and QFile does not make them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteAll(path, script);
    return path;
}

QString FfmpegProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}
QString FfprobeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}
QString FakeConverterProgram() {
    return QStringLiteral(TESSARO_FAKE_CONVERTER);
}

QByteArray RunToEnd(const QString& program, const QStringList& arguments, int* exitCode,
                    TOutput output) {
    QProcess process;
    process.setProcessChannelMode(output == TOutput::Merged ? QProcess::MergedChannels
                                                            : QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(120000)) {
        // QProcess reports exit code 0 for a program it never started.
        const QString why = QStringLiteral("%1 could not be started: %2")
                                .arg(program.isEmpty() ? QStringLiteral("(no program)") : program,
                                     process.errorString());
        // qFail marks the test as failed but does not leave it, so the caller goes on with an
        // empty result and the code -1.
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        if (exitCode) *exitCode = -1;
        return QByteArray();
    }
    // After two minutes the program is killed, and the second wait lets QProcess take note of its
    // end. The wait also returns false for a process already over; kill() then does nothing and
    // the normal exit code is still reported.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool MakeToneFile(const QString& path, double seconds, int sampleRate, int channels) {
    int code = -1;
    // The file: prefix keeps FFmpeg from taking a colon in the path for the end of a protocol
    // name.
    RunToEnd(FfmpegProgram(),
             {"-v", "error", "-y", "-f", "lavfi", "-i",
              QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                  .arg(sampleRate)
                  .arg(seconds),
              "-ac", QString::number(channels), "file:" + path},
             &code);
    return code == 0;
}

TProbe ProbeMedia(const QString& path) {
    TProbe probe;
    int code = -1;
    const QByteArray json = RunToEnd(
        FfprobeProgram(),
        {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", "file:" + path},
        &code);
    if (code != 0) return probe;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "video") probe.HasVideo = true;
        // An empty Codec means that no audio stream has been taken yet, so later ones do not
        // overwrite the first.
        if (stream.value("codec_type").toString() == "audio" && probe.Codec.isEmpty()) {
            probe.Codec = stream.value("codec_name").toString();
            probe.Channels = stream.value("channels").toInt();
            // ffprobe prints the sample rate as a JSON string but the channels as a number;
            // toInt() on the string value itself would give 0.
            probe.SampleRate = stream.value("sample_rate").toString().toInt();
        }
    }
    // A missing object or key gives an empty one at each step, so a container without this tag
    // leaves the brand empty.
    probe.MajorBrand =
        root.value("format").toObject().value("tags").toObject().value("major_brand").toString();
    // Ok stands for an audio stream found: a file with video alone gives HasVideo true and Ok
    // false.
    probe.Ok = !probe.Codec.isEmpty();
    return probe;
}

TLoudnessMeasure MeasureLoudness(const QString& path, int channels, int rate) {
    QString filter = QStringLiteral("ebur128=peak=true");
    // The conversion stands before the meter, which then measures the converted sound. One channel
    // means mono, a higher number stereo; with 0 the rate is ignored.
    if (channels > 0)
        filter = QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=%2,")
                     .arg(rate)
                     .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo")) +
                 filter;
    QProcess process;
    // FFmpeg writes the meter's summary to standard error, so both channels are read as one.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(FfmpegProgram(),
                  {"-nostats", "-i", "file:" + path, "-vn", "-af", filter, "-f", "null", "-"});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString log = QString::fromLocal8Bit(process.readAll()).remove(QLatin1Char('\r'));
    TLoudnessMeasure measure;
    // The meter's summary comes last, after anything the file's tags may print.
    const qsizetype summary = log.lastIndexOf(QStringLiteral("Summary:"));
    if (summary < 0) return measure;
    const QString tail = log.mid(summary);
    // The label must open its line: "I: -23.0 LUFS" gives -23.0, while the threshold lines, which
    // also end in LUFS, do not match.
    static const QRegularExpression lufs(QStringLiteral("\\n\\s*I:\\s*(-?[0-9.]+) LUFS"));
    static const QRegularExpression peak(QStringLiteral("\\n\\s*Peak:\\s*(-?[0-9.]+|-inf) dBFS"));
    if (const QRegularExpressionMatch match = lufs.match(tail); match.hasMatch())
        measure.Lufs = match.captured(1).toDouble();
    // Digital silence has no finite peak and is printed as -inf.
    if (const QRegularExpressionMatch match = peak.match(tail); match.hasMatch())
        measure.TruePeak = match.captured(1) == QLatin1String("-inf")
                               ? -std::numeric_limits<double>::infinity()
                               : match.captured(1).toDouble();
    return measure;
}

bool CancelAndWait(TConvertRun& run) {
    run.PngBtnConvertCancelClick();
    // qWait handles events between the checks, which a plain sleep would not, so the run can
    // finish its cancelling. After 20 seconds the wait is given up.
    QDeadlineTimer deadline(20000);
    while (run.IsConverting() && !deadline.hasExpired()) QTest::qWait(10);
    return !run.IsConverting();
}
