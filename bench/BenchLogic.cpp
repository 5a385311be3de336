// Benchmarks 5, 6 and 8: the logic the window runs on the UI thread for each read of the
// converter's output and for the chapter search of a disc.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/Benchmarks.h"
#include "conversion/ConvertCommand.h"
#include "conversion/JobProgress.h"
#include "sources/ChapterDiscovery.h"
#include "system/LineCutter.h"
#include "system/TDosCommand.h"

namespace {

// What FFmpeg writes in a real preset-3 conversion run as the application runs it: the banner
// and messages on standard error, the progress channel on standard output, reporting often so
// that the sample holds many progress lines.
struct TConverterOutput {
    QByteArray Errors;
    QByteArray Progress;
};

TConverterOutput CaptureConverterOutput(const QTemporaryDir& work) {
    QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) BenchFail(QStringLiteral("ffmpeg is not on the PATH"));
    const QString source = work.filePath(QStringLiteral("long.wav"));
    MakeToneFile(ffmpeg, source, 120);
    QStringList arguments{QStringLiteral("-stats_period"), QStringLiteral("0.002")};
    arguments << ProgressChannelArguments()
              << BuildConvertArguments(3, source, work.filePath(QStringLiteral("long.3gp")));
    QProcess process;
    process.start(ffmpeg, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        BenchFail(QStringLiteral("FFmpeg's output could not be captured"));
    return {process.readAllStandardError(), process.readAllStandardOutput()};
}

// Reads of the pipe's usual size.
QList<QByteArray> Reads(const QByteArray& sample, qsizetype target) {
    constexpr qsizetype ReadSize = 4096;
    QByteArray text;
    text.reserve(target + sample.size());
    while (text.size() < target) text += sample;
    QList<QByteArray> reads;
    for (qsizetype at = 0; at < text.size(); at += ReadSize) reads << text.mid(at, ReadSize);
    return reads;
}

}  // namespace

void BenchOutputReading(const TBenchOptions& options, TBenchTable& table) {
    QTemporaryDir work;
    const TConverterOutput sample = CaptureConverterOutput(work);
    // Each channel in the share FFmpeg wrote it.
    const qsizetype target = options.Quick ? (qsizetype{2} << 20) : (qsizetype{64} << 20);
    const qsizetype sampleSize = sample.Errors.size() + sample.Progress.size();
    const QList<QByteArray> errorReads =
        Reads(sample.Errors, target * sample.Errors.size() / sampleSize);
    const QList<QByteArray> progressReads =
        Reads(sample.Progress, target * sample.Progress.size() / sampleSize);
    qsizetype bytes = 0;
    for (const QList<QByteArray>* reads : {&errorReads, &progressReads})
        for (const QByteArray& read : *reads) bytes += read.size();

    // Each line handed to the job's progress reading as a job does: standard error's complete
    // lines and the pending tail of each read, the progress channel's complete lines.
    TJobProgress progress;
    int positions = 0;
    const TLineCutter::TSink errorSink = [&](const QString& line, TOutputType type) {
        progress.ReadLine(line, type == otCompleteLine);
    };
    const TLineCutter::TSink progressSink = [&](const QString& line, TOutputType type) {
        if (type == otCompleteLine && progress.ReadProgressLine(line, 1000)) ++positions;
    };
    QList<double> rates;
    for (int run = 0; run < (options.Quick ? 1 : 7); ++run) {
        positions = 0;
        progress.Start();
        TLineCutter errorCutter;
        TLineCutter progressCutter;
        const double seconds = SecondsOf([&] {
            for (const QByteArray& read : errorReads) errorCutter.Feed(read, errorSink);
            errorCutter.Finish(errorSink);
            for (const QByteArray& read : progressReads) progressCutter.Feed(read, progressSink);
            progressCutter.Finish(progressSink);
        });
        rates << static_cast<double>(bytes) / (1 << 20) / seconds;
    }
    if (positions == 0) BenchFail(QStringLiteral("no position in FFmpeg's progress channel"));
    const double rate = Median(rates);
    // For information: far more than any converter writes, however it is built.
    table.Add(QStringLiteral("5. Line cutting + progress reading of FFmpeg output"),
              QStringLiteral("%1 MB/s").arg(Fixed(rate, 0)));
}

void BenchChapterSearch(const TBenchOptions& options, TBenchTable& table) {
    // 20 folders of 9 subfolders each: 200 folders, 100 files in each.
    const int top = options.Quick ? 4 : 20;
    const int sub = options.Quick ? 4 : 9;
    const int perFolder = options.Quick ? 20 : 100;
    QTemporaryDir work;
    const QString root = work.path() + QDir::separator();
    int files = 0, folders = 0, chapters = 0;
    auto fill = [&](const QString& folder) {
        QDir().mkpath(folder);
        ++folders;
        for (int i = 0; i < perFolder; ++i) {
            // Mostly chapters, with the menu and the disc's other files among them.
            const QString name = i == 0        ? QStringLiteral("VIDEO_TS.VOB")
                                 : i % 10 == 9 ? QStringLiteral("VTS_%1_0.IFO").arg(i)
                                 : i % 10 == 8 ? QStringLiteral("VTS_%1_0.BUP").arg(i)
                                               : QStringLiteral("VTS_%1_1.VOB").arg(i);
            QFile(folder + name).open(QIODevice::WriteOnly);
            ++files;
            if (name.endsWith(QStringLiteral(".VOB")) && name != QStringLiteral("VIDEO_TS.VOB"))
                ++chapters;
        }
    };
    for (int t = 0; t < top; ++t) {
        const QString folder = root + QStringLiteral("DISC%1/").arg(t);
        fill(folder);
        for (int s = 0; s < sub; ++s) fill(folder + QStringLiteral("VIDEO_TS%1/").arg(s));
    }

    QList<double> times;
    for (int run = 0; run < (options.Quick ? 2 : 11); ++run) {
        QList<TChapterEntry> list;
        const double ms =
            SecondsOf([&] { TChapterDiscovery::SearchChapterFiles(root, list); }) * 1000;
        if (list.size() != chapters) BenchFail(QStringLiteral("the chapter search missed files"));
        // The first run fills the cache; the figure is for a warm one.
        if (run > 0) times << ms;
    }
    const double ms = Median(times);
    table.Add(
        QStringLiteral("6. SearchChapterFiles, %L1 files in %2 folders").arg(files).arg(folders),
        QStringLiteral("%1 ms").arg(Fixed(ms, 2)), QStringLiteral("≤ 50 ms"), ms <= 50);
}

void BenchLongLine(const TBenchOptions& options, TBenchTable& table) {
    const qint64 megabytes = options.Quick ? 2 : 100;
    const qint64 bytes = megabytes * 1000 * 1000;
    const QString program = QStringLiteral(TESSARO_FAKE_CONVERTER);
    if (!QFileInfo(program).isExecutable()) BenchFail(program + QStringLiteral(" is missing"));

    // The converter writes one line that never ends; the runner hands it over read by read,
    // each piece going through the progress reading as a job reads its standard error.
    QList<double> times;
    for (int run = 0; run < (options.Quick ? 1 : 5); ++run) {
        TDosCommand command;
        command.Program = program;
        command.Arguments = {QStringLiteral("--ops"),
                             QStringLiteral("fill:%1:%2")
                                 .arg(bytes)
                                 .arg(QString::fromLatin1(QByteArray("size=1kB time=").toHex()))};
        qint64 delivered = 0;
        qint64 tail = 0;
        TJobProgress progress;
        std::optional<quint32> exitCode;
        QEventLoop loop;
        QObject::connect(&command, &TDosCommand::NewLine,
                         [&](const QString& line, TOutputType type) {
                             progress.ReadLine(line, type == otCompleteLine);
                             if (type == otCompleteLine) {
                                 delivered += line.size();
                                 tail = 0;
                             } else {
                                 tail = line.size();
                             }
                         });
        QObject::connect(&command, &TDosCommand::Terminated, [&](quint32 code) {
            exitCode = code;
            loop.quit();
        });
        const double seconds = SecondsOf([&] {
            command.Execute();
            if (!exitCode) loop.exec();
        });
        if (exitCode != 0u || delivered + tail != bytes)
            BenchFail(QStringLiteral("the long line did not come through whole"));
        times << seconds;
    }
    const double seconds = Median(times);
    table.Add(QStringLiteral("8. %1 MB without a line end through TDosCommand + progress reading")
                  .arg(megabytes),
              QStringLiteral("%1 s").arg(Fixed(seconds, 2)), QStringLiteral("≤ 2 s"), seconds <= 2);
}
