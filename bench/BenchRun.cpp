// Benchmarks 1 to 3: a batch through the real main window against a plain loop that starts the
// same converter with the same argument lists, measured pair by pair (A B A B).
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/UnitMain.h"
#include "bench/Benchmarks.h"
#include "conversion/ConvertCommand.h"
#include "conversion/TConvertRun.h"
#include "platform/TMessageBoxes.h"
#include "platform/UserMessages.h"

namespace {

constexpr std::uint8_t Preset = 3;

// The main window as a user has it during a run: shown, its boxes answered at once, the output
// folder never opened.
class TBenchWindow {
  public:
    explicit TBenchWindow(const QString& documentsDir) : Form(documentsDir) {
        TMessageBoxes::THooks hooks;
        hooks.Message = [this](const QString&, const QString& text) {
            if (text == Msg::Complete) {
                Completed = true;
                Loop.quit();
            }
        };
        hooks.Confirm = [](const QString&) { return true; };
        TMessageBoxes::SetHooks(std::move(hooks));
        QObject::disconnect(&Form.Run(), &TConvertRun::OpenFolderRequested, &Form, nullptr);
        Form.GetConvertList().OpenDir = false;
        Form.GetConvertList().ConvertQuality = Preset;
        Form.show();
        QCoreApplication::processEvents();
    }
    ~TBenchWindow() { TMessageBoxes::ClearHooks(); }

    void Load(const QStringList& sources, const QString& saveDir) {
        Form.GetConvertList().Clear();
        Form.GetConvertList().SaveDir = saveDir;
        for (const QString& source : sources) Form.AddConvertFile(source);
        Form.RefreshListView();
        QCoreApplication::processEvents();
    }

    // Clicks 音声変換 and runs the message loop until the completion box; returns the seconds
    // and, through maxGapMs, the largest gap between two ticks of a 1 ms timer meanwhile.
    double Run(double* maxGapMs = nullptr) {
        Completed = false;
        QElapsedTimer sinceTick;
        qint64 largestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            largestGap = std::max(largestGap, sinceTick.nsecsElapsed());
            sinceTick.start();
        });
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        ticker.start();
        Form.BtnConvertClick();
        if (!Completed) Loop.exec();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        ticker.stop();
        largestGap = std::max(largestGap, sinceTick.nsecsElapsed());
        if (maxGapMs) *maxGapMs = static_cast<double>(largestGap) / 1e6;
        return seconds;
    }

    int CountWithStatus(TConvertStatus status) const {
        int count = 0;
        for (int i = 0; i < Form.GetConvertList().Count(); ++i)
            if (Form.GetConvertList().GetInfo(i)->Status == status) ++count;
        return count;
    }

    TFormMain Form;

  private:
    QEventLoop Loop;
    bool Completed = false;
};

// The physical limit: the converter started with the same argument lists, one after another,
// by a loop that does nothing else.
double RunPlainLoop(const QString& program, const QStringList& sources, const QString& saveDir) {
    return SecondsOf([&] {
        for (const QString& source : sources) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(BuildConvertArguments(
                Preset, source, GetUniqueFileName(OutputPathFor(saveDir, source, Preset))));
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start();
            if (!process.waitForFinished(-1) || process.exitCode() != 0)
                BenchFail(QStringLiteral("the plain loop's converter failed on ") + source);
        }
    });
}

// An empty output folder for each run, so both sides write the same output names.
QString FreshFolder(const QTemporaryDir& work, const QString& name) {
    QDir folder(work.filePath(name));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path() + QDir::separator();
}

}  // namespace

void BenchBatchOverhead(const TBenchOptions& options, TBenchTable& table) {
    const int files = options.Quick ? 3 : 20;
    const double seconds = options.Quick ? 1.0 : 5.0;
    const int pairs = options.Quick ? 1 : 5;

    QTemporaryDir work;
    TBenchWindow window(work.filePath(QStringLiteral("docs")));
    const QString ffmpeg = window.Form.Run().ConverterProgram;
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const QString path =
            work.filePath(QStringLiteral("in/tone%1.wav").arg(i, 2, 10, QChar('0')));
        QDir().mkpath(QFileInfo(path).path());
        MakeToneFile(ffmpeg, path, seconds);
        sources << path;
    }

    // One untimed round of each warms the caches: the converter's code and the inputs.
    window.Load(sources, FreshFolder(work, QStringLiteral("out-window")));
    window.Run();
    RunPlainLoop(ffmpeg, sources, FreshFolder(work, QStringLiteral("out-loop")));

    QList<double> ratios, gaps, windowTimes, loopTimes;
    for (int pair = 0; pair < pairs; ++pair) {
        window.Load(sources, FreshFolder(work, QStringLiteral("out-window")));
        double gap = 0;
        const double a = window.Run(&gap);
        if (window.CountWithStatus(csConverted) != files)
            BenchFail(QStringLiteral("not every job of the window's run was converted"));
        const double b =
            RunPlainLoop(ffmpeg, sources, FreshFolder(work, QStringLiteral("out-loop")));
        ratios << a / b;
        gaps << gap;
        windowTimes << a;
        loopTimes << b;
    }
    const double ratio = Median(ratios);
    table.Add(QStringLiteral("1. Batch of %1 × %2 s WAV, preset 3: window / plain loop")
                  .arg(files)
                  .arg(seconds),
              QStringLiteral("%1 (%2 s / %3 s)")
                  .arg(Fixed(ratio, 3), Fixed(Median(windowTimes), 2), Fixed(Median(loopTimes), 2)),
              QStringLiteral("≤ 1.01"), ratio <= 1.01);
    const double gap = Median(gaps);
    table.Add(QStringLiteral("2. Largest gap between 1 ms UI timer ticks during 1"),
              QStringLiteral("%1 ms (worst run %2 ms)").arg(Fixed(gap, 1), Fixed(Max(gaps), 1)),
              QStringLiteral("≤ 16 ms"), gap <= 16);
}

void BenchPerJobCost(const TBenchOptions& options, TBenchTable& table) {
    const int jobs = options.Quick ? 50 : 2000;
    const int pairs = options.Quick ? 1 : 5;
    const QString program = options.Tool(QStringLiteral("bench_null_converter"));
    if (!QFileInfo(program).isExecutable()) BenchFail(program + QStringLiteral(" is missing"));

    QTemporaryDir work;
    TBenchWindow window(work.filePath(QStringLiteral("docs")));
    window.Form.Run().ConverterProgram = program;
    QStringList sources;
    QDir().mkpath(work.filePath(QStringLiteral("in")));
    for (int i = 0; i < jobs; ++i) {
        const QString path =
            work.filePath(QStringLiteral("in/song%1.mp3").arg(i, 5, 10, QChar('0')));
        QFile(path).open(QIODevice::WriteOnly);
        sources << path;
    }
    const QString saveDir = FreshFolder(work, QStringLiteral("out"));

    window.Load(sources, saveDir);
    window.Run();
    RunPlainLoop(program, sources, saveDir);

    QList<double> added, windowTimes, loopTimes;
    for (int pair = 0; pair < pairs; ++pair) {
        window.Load(sources, saveDir);
        const double a = window.Run();
        if (window.CountWithStatus(csConverted) != jobs)
            BenchFail(QStringLiteral("not every job of the window's run ended well"));
        const double b = RunPlainLoop(program, sources, saveDir);
        added << (a - b) * 1000 / jobs;
        windowTimes << a * 1000 / jobs;
        loopTimes << b * 1000 / jobs;
    }
    const double perJob = Median(added);
    table.Add(
        QStringLiteral("3. Added per job, %1 jobs of a converter that exits at once").arg(jobs),
        QStringLiteral("%1 ms (%2 ms window, %3 ms plain loop)")
            .arg(Fixed(perJob, 3), Fixed(Median(windowTimes), 3), Fixed(Median(loopTimes), 3)),
        QStringLiteral("≤ 0.5 ms"), perJob <= 0.5);
}
