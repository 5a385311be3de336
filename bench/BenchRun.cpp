// Benchmarks 1 to 3: a batch through the real main window against a plain loop that starts the
// same converter with the same argument lists, with the setting "several files at once" off and
// on. The four ways of running a batch are measured in rounds, each round going the other way
// round from the last (A B C D D C B A), so that every pair compared runs side by side.
// The UI gap of 2 is measured in window runs of its own: its 1 ms timer wakes the window a
// thousand times a second, which costs the converters time once they take every core.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <array>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "bench/Benchmarks.h"
#include "conversion/ConvertCommand.h"
#include "conversion/Loudness.h"
#include "conversion/TConvertRun.h"
#include "widgets/TMessageBoxes.h"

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

    // The jobs and the settings "several files at once" and even loudness for the next run.
    void Load(const QStringList& sources, const QString& saveDir, bool parallel,
              bool loudness = false) {
        Form.GetConvertList().Clear();
        Form.GetConvertList().SaveDir = saveDir;
        Form.GetConvertList().Parallel = parallel;
        Form.GetConvertList().Loudness = loudness;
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
        // Only when asked: the ticks cost the converters time (see the top of the file).
        if (maxGapMs) ticker.start();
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

QStringList ArgumentsFor(const QString& source, const QString& saveDir) {
    return ProgressChannelArguments() +
           BuildConvertArguments(Preset, source,
                                 GetUniqueFileName(OutputPathFor(saveDir, source, Preset)));
}

// The physical limit one at a time: the converter started with the same argument lists, one
// after another, by a loop that does nothing else.
double RunPlainLoop(const QString& program, const QStringList& sources, const QString& saveDir) {
    return SecondsOf([&] {
        for (const QString& source : sources) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(ArgumentsFor(source, saveDir));
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start();
            if (!process.waitForFinished(-1) || process.exitCode() != 0)
                BenchFail(QStringLiteral("the plain loop's converter failed on ") + source);
        }
    });
}

// The physical limit with several at once: the same argument lists, WIDTH converters at a time,
// the next one started in list order as soon as one ends (as xargs -P does), by a loop that does
// nothing else. Its sources have distinct names, so every output name is free from the start.
double RunPlainParallelLoop(const QString& program, const QStringList& sources,
                            const QString& saveDir, int width) {
    return SecondsOf([&] {
        QEventLoop loop;
        qsizetype next = 0;
        int running = 0;
        std::function<void()> startNext = [&] {
            const QString source = sources[next++];
            auto* process = new QProcess(&loop);
            process->setProgram(program);
            process->setArguments(ArgumentsFor(source, saveDir));
            process->setProcessChannelMode(QProcess::MergedChannels);
            QObject::connect(process, &QProcess::errorOccurred, [source](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart)
                    BenchFail(QStringLiteral("the plain loop could not start the converter for ") +
                              source);
            });
            QObject::connect(
                process, &QProcess::finished,
                [&, process, source](int code, QProcess::ExitStatus status) {
                    if (status != QProcess::NormalExit || code != 0)
                        BenchFail(QStringLiteral("the plain loop's converter failed on ") + source);
                    process->deleteLater();
                    --running;
                    if (next < sources.size())
                        startNext();
                    else if (running == 0)
                        loop.quit();
                });
            ++running;
            process->start();
        };
        while (running < width && next < sources.size()) startNext();
        if (running > 0) loop.exec();
        // The last ones' deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// An empty output folder for each run, so every side writes the same output names.
QString FreshFolder(const QTemporaryDir& work, const QString& name) {
    QDir folder(work.filePath(name));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path() + QDir::separator();
}

// The four ways a batch is run, in the order a round measures them; each compared pair is
// neighbours: the plain loop and the window one at a time, the window off and on, the window
// and the plain loop several at once.
enum TSide { LoopOneAtATime, WindowOneAtATime, WindowSeveral, LoopSeveral, SideCount };
using TRound = std::array<double, SideCount>;

// One side of a round: the batch of SOURCES into SAVEDIR, every job of the window's run
// converted; the seconds it took.
double RunSide(TSide side, TBenchWindow& window, const QString& program, const QStringList& sources,
               const QString& saveDir, int converters) {
    switch (side) {
        case LoopOneAtATime:
            return RunPlainLoop(program, sources, saveDir);
        case LoopSeveral:
            return RunPlainParallelLoop(program, sources, saveDir, converters);
        case WindowOneAtATime:
        case WindowSeveral:
        case SideCount:
            break;
    }
    window.Load(sources, saveDir, side == WindowSeveral);
    const double time = window.Run();
    if (window.CountWithStatus(csConverted) != sources.size())
        BenchFail(QStringLiteral("not every job of the window's run was converted"));
    return time;
}

// Rounds of the four sides: even rounds forwards, odd ones backwards, so that no side always
// comes first or last. What MEASURE returns for a side is kept as the round's figure.
QList<TRound> MeasureRounds(int rounds, const std::function<double(TSide)>& measure) {
    QList<TRound> results;
    for (int round = 0; round < rounds; ++round) {
        TRound figures{};
        for (int step = 0; step < SideCount; ++step) {
            const auto side = static_cast<TSide>(round % 2 == 0 ? step : SideCount - 1 - step);
            figures[side] = measure(side);
        }
        results << figures;
    }
    return results;
}

// The batch both batch benchmarks convert: FILES tones of SECONDS each, in WORK/in.
QStringList MakeBatch(const QTemporaryDir& work, const QString& ffmpeg, int files, double seconds) {
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const QString path =
            work.filePath(QStringLiteral("in/tone%1.wav").arg(i, 2, 10, QChar('0')));
        QDir().mkpath(QFileInfo(path).path());
        MakeToneFile(ffmpeg, path, seconds);
        sources << path;
    }
    return sources;
}

QList<double> Column(const QList<TRound>& rounds, const std::function<double(const TRound&)>& of) {
    QList<double> values;
    for (const TRound& round : rounds) values << of(round);
    return values;
}

}  // namespace

void BenchBatchOverhead(const TBenchOptions& options, TBenchTable& table) {
    const int files = options.Quick ? 3 : 20;
    const double seconds = options.Quick ? 1.0 : 5.0;
    const int rounds = options.Quick ? 1 : 9;
    const int converters = TConvertRun::ParallelConverters();

    QTemporaryDir work;
    TBenchWindow window(work.filePath(QStringLiteral("docs")));
    const QString ffmpeg = window.Form.Run().ConverterProgram;
    const QStringList sources = MakeBatch(work, ffmpeg, files, seconds);

    auto measure = [&](TSide side) {
        return RunSide(side, window, ffmpeg, sources, FreshFolder(work, QStringLiteral("out")),
                       converters);
    };
    // One untimed round warms the caches: the converter's code and the inputs.
    MeasureRounds(1, measure);
    const QList<TRound> results = MeasureRounds(rounds, measure);

    std::array<QList<double>, SideCount> gaps;
    for (int run = 0; run < (options.Quick ? 1 : 5); ++run) {
        for (const TSide side : {WindowOneAtATime, WindowSeveral}) {
            window.Load(sources, FreshFolder(work, QStringLiteral("out")), side == WindowSeveral);
            double gap = 0;
            window.Run(&gap);
            gaps[side] << gap;
        }
    }

    auto median = [&](TSide side) {
        return Fixed(Median(Column(results, [side](const TRound& r) { return r[side]; })), 2);
    };
    const QString batch =
        QStringLiteral("1. Batch of %1 × %2 s WAV, preset 3").arg(files).arg(seconds);
    const double alone = Median(
        Column(results, [](const TRound& r) { return r[WindowOneAtATime] / r[LoopOneAtATime]; }));
    table.Add(batch + QStringLiteral(", one at a time: window / plain loop"),
              QStringLiteral("%1 (%2 s / %3 s)")
                  .arg(Fixed(alone, 3), median(WindowOneAtATime), median(LoopOneAtATime)),
              QStringLiteral("≤ 1.01"), alone <= 1.01);
    const double several =
        Median(Column(results, [](const TRound& r) { return r[WindowSeveral] / r[LoopSeveral]; }));
    table.Add(batch + QStringLiteral(", several at once (%1 converters): window / plain loop %1 "
                                     "at a time")
                          .arg(converters),
              QStringLiteral("%1 (%2 s / %3 s)")
                  .arg(Fixed(several, 3), median(WindowSeveral), median(LoopSeveral)),
              QStringLiteral("≤ 1.03"), several <= 1.03);
    const double gain = Median(
        Column(results, [](const TRound& r) { return r[WindowSeveral] / r[WindowOneAtATime]; }));
    table.Add(batch + QStringLiteral(", window: several at once / one at a time"),
              QStringLiteral("%1 (%2 s / %3 s)")
                  .arg(Fixed(gain, 3), median(WindowSeveral), median(WindowOneAtATime)),
              QStringLiteral("≤ 0.6"), gain <= 0.6);
    // What the machine itself gains: the same pair of the plain loops.
    const double machine =
        Median(Column(results, [](const TRound& r) { return r[LoopSeveral] / r[LoopOneAtATime]; }));
    table.Add(batch + QStringLiteral(", plain loop: several at once / one at a time"),
              QStringLiteral("%1 (%2 s / %3 s)")
                  .arg(Fixed(machine, 3), median(LoopSeveral), median(LoopOneAtATime)));

    for (const TSide side : {WindowOneAtATime, WindowSeveral}) {
        const double gap = Median(gaps[side]);
        table.Add(
            QStringLiteral("2. Largest gap between 1 ms UI timer ticks, batches as in 1, %1")
                .arg(side == WindowSeveral ? QStringLiteral("several at once")
                                           : QStringLiteral("one at a time")),
            QStringLiteral("%1 ms (worst run %2 ms)").arg(Fixed(gap, 1), Fixed(Max(gaps[side]), 1)),
            QStringLiteral("≤ 16 ms"), gap <= 16);
    }
}

void BenchPerJobCost(const TBenchOptions& options, TBenchTable& table) {
    const int jobs = options.Quick ? 50 : 2000;
    const int rounds = options.Quick ? 1 : 5;
    const int converters = TConvertRun::ParallelConverters();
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
    // The converter writes nothing: every side finds the same free names.
    const QString saveDir = FreshFolder(work, QStringLiteral("out"));

    auto measure = [&](TSide side) {
        return RunSide(side, window, program, sources, saveDir, converters);
    };
    MeasureRounds(1, measure);
    const QList<TRound> results = MeasureRounds(rounds, measure);

    auto perJob = [&](TSide side) {
        return Median(Column(results, [side](const TRound& r) { return r[side]; })) * 1000 / jobs;
    };
    for (const auto& [windowSide, loopSide] :
         {std::pair{WindowOneAtATime, LoopOneAtATime}, std::pair{WindowSeveral, LoopSeveral}}) {
        const double added =
            Median(Column(results, [windowSide = windowSide, loopSide = loopSide](
                                       const TRound& r) { return r[windowSide] - r[loopSide]; })) *
            1000 / jobs;
        const QString how = windowSide == WindowSeveral
                                ? QStringLiteral("several at once (%1 converters)").arg(converters)
                                : QStringLiteral("one at a time");
        table.Add(
            QStringLiteral("3. Added per job, %1 jobs of a converter that exits at once, %2")
                .arg(jobs)
                .arg(how),
            QStringLiteral("%1 ms (%2 ms window, %3 ms plain loop)")
                .arg(Fixed(added, 3), Fixed(perJob(windowSide), 3), Fixed(perJob(loopSide), 3)),
            QStringLiteral("≤ 0.5 ms"), added <= 0.5);
    }
}

// --- 9 and 10: even loudness ---------------------------------------------------------------------

namespace {

// The plain loop with even loudness: for each source the measure and then the conversion with
// the gain it gives (the window's argument lists), WIDTH sources at a time, the next started in
// list order as soon as one ends, by a loop that does nothing else.
double RunPlainLoudnessLoop(const QString& program, const QStringList& sources,
                            const QString& saveDir, int width) {
    QTemporaryDir results;
    return SecondsOf([&] {
        QEventLoop loop;
        qsizetype next = 0;
        int running = 0;
        const auto start = [&](const QString& source, const QStringList& arguments,
                               const std::function<void()>& then) {
            auto* process = new QProcess(&loop);
            process->setProgram(program);
            process->setArguments(ProgressChannelArguments() + arguments);
            process->setProcessChannelMode(QProcess::MergedChannels);
            QObject::connect(process, &QProcess::finished,
                             [process, source, then](int code, QProcess::ExitStatus status) {
                                 if (status != QProcess::NormalExit || code != 0)
                                     BenchFail(QStringLiteral("the plain loop's converter failed "
                                                              "on ") +
                                               source);
                                 process->deleteLater();
                                 then();
                             });
            process->start();
        };
        std::function<void()> startNext = [&] {
            const QString source = sources[next];
            const QString result = results.filePath(QString::number(next++));
            ++running;
            start(
                source, BuildLoudnessMeasureArguments(Preset, source, result), [&, source, result] {
                    const double gain = LoudnessGainDb(ReadMeasuredLoudnessFile(result));
                    const QString output =
                        GetUniqueFileName(OutputPathFor(saveDir, source, Preset));
                    start(
                        source,
                        BuildConvertArguments(Preset, source, output, LoudnessFilter(Preset, gain)),
                        [&] {
                            --running;
                            if (next < sources.size())
                                startNext();
                            else if (running == 0)
                                loop.quit();
                        });
                });
        };
        while (running < width && next < sources.size()) startNext();
        if (running > 0) loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

enum TLoudSide {
    LoudLoop1,
    LoudWindow1,
    PlainWindow1,
    PlainWindowN,
    LoudWindowN,
    LoudLoopN,
    LoudSides
};

// Seconds of one run of the program to its end.
double TimedRun(const QString& program, const QStringList& arguments) {
    return SecondsOf([&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, ProgressChannelArguments() + arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            BenchFail(QStringLiteral("FFmpeg failed: ") +
                      QString::fromLocal8Bit(process.readAll()));
    });
}

}  // namespace

void BenchLoudness(const TBenchOptions& options, TBenchTable& table) {
    const int files = options.Quick ? 3 : 20;
    const double seconds = options.Quick ? 1.0 : 5.0;
    // Five rounds: two passes of 5 s files swing more from round to round than one.
    const int rounds = options.Quick ? 1 : 5;
    const int converters = TConvertRun::ParallelConverters();

    QTemporaryDir work;
    TBenchWindow window(work.filePath(QStringLiteral("docs")));
    const QString ffmpeg = window.Form.Run().ConverterProgram;
    const QStringList sources = MakeBatch(work, ffmpeg, files, seconds);
    const auto measure = [&](TLoudSide side) {
        const QString saveDir = FreshFolder(work, QStringLiteral("out"));
        if (side == LoudLoop1 || side == LoudLoopN)
            return RunPlainLoudnessLoop(ffmpeg, sources, saveDir,
                                        side == LoudLoopN ? converters : 1);
        window.Load(sources, saveDir, side >= PlainWindowN,
                    side != PlainWindow1 && side != PlainWindowN);
        const double time = window.Run();
        if (window.CountWithStatus(csConverted) != sources.size())
            BenchFail(QStringLiteral("not every job of the window's run was converted"));
        return time;
    };
    QList<std::array<double, LoudSides>> results;
    for (int round = -1; round < rounds; ++round) {
        std::array<double, LoudSides> figures{};
        for (int step = 0; step < LoudSides; ++step) {
            const auto side = static_cast<TLoudSide>(round % 2 == 0 ? step : LoudSides - 1 - step);
            figures[side] = measure(side);
        }
        // The first round warms the caches and is not kept.
        if (round >= 0) results << figures;
    }
    const auto ratio = [&](TLoudSide a, TLoudSide b) {
        QList<double> values;
        for (const auto& round : results) values << round[a] / round[b];
        return Median(values);
    };
    const auto median = [&](TLoudSide side) {
        QList<double> values;
        for (const auto& round : results) values << round[side];
        return Fixed(Median(values), 2);
    };
    const QString batch = QStringLiteral("9. Even loudness, batch of %1 × %2 s WAV, preset 3")
                              .arg(files)
                              .arg(seconds);
    const QString several = QStringLiteral("several at once (%1 converters)").arg(converters);
    const auto row = [&](const QString& name, TLoudSide a, TLoudSide b, double target) {
        const double value = ratio(a, b);
        table.Add(batch + name,
                  QStringLiteral("%1 (%2 s / %3 s)").arg(Fixed(value, 3), median(a), median(b)),
                  QStringLiteral("≤ %1").arg(target), value <= target);
    };
    row(QStringLiteral(", one at a time: window / plain loop of the same two passes"), LoudWindow1,
        LoudLoop1, 1.03);
    row(QStringLiteral(", one at a time, window: loudness on / off"), LoudWindow1, PlainWindow1,
        1.4);
    row(QStringLiteral(", %1: window / plain loop of the same two passes").arg(several),
        LoudWindowN, LoudLoopN, 1.03);
    row(QStringLiteral(", %1, window: loudness on / off").arg(several), LoudWindowN, PlainWindowN,
        1.4);
}

// 10: the measuring pass against the conversion of one 60 s music-like file.
void BenchLoudnessPass(const TBenchOptions& options, TBenchTable& table) {
    QTemporaryDir work;
    const QString ffmpeg = FindConverterProgram();
    const double length = options.Quick ? 5.0 : 60.0;
    const QString music = work.filePath(QStringLiteral("music.wav"));
    const QString chord =
        QStringLiteral(
            "aevalsrc=exprs='0.25*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.15*sin(2*PI*331*t)"
            "+0.08*sin(2*PI*1760*t)*gt(mod(t,0.5),0.45)+0.05*sin(2*PI*5000*t)+0.02*(random(0)*2-1)|"
            "0.25*sin(2*PI*220*t+1)*(0.6+0.4*sin(2*PI*0.5*t))+0.15*sin(2*PI*441*t)"
            "+0.05*sin(2*PI*3000*t)+0.02*(random(1)*2-1)':s=44100:d=%1")
            .arg(length);
    TimedRun(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), chord, music});
    // What any run of FFmpeg costs before it reads a byte: the floor under every pass.
    QList<double> floor;
    for (int round = 0; round < (options.Quick ? 1 : 7); ++round)
        floor << TimedRun(
            ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0:d=0.01"), QStringLiteral("-f"),
                     QStringLiteral("null"), QStringLiteral("-")});
    table.Add(QStringLiteral("10. FFmpeg started on 0.01 s of silence, to its end"),
              QStringLiteral("%1 s").arg(Fixed(Median(floor), 3)));
    for (const std::uint8_t code : {std::uint8_t(3), std::uint8_t(1)}) {
        const QString output = work.filePath(QStringLiteral("music.3GP"));
        const QString result = work.filePath(QStringLiteral("music.r128"));
        QList<double> ratios, measures, conversions;
        for (int round = -1; round < (options.Quick ? 1 : 7); ++round) {
            const auto measurePass = [&] {
                return TimedRun(ffmpeg, BuildLoudnessMeasureArguments(code, music, result));
            };
            const auto conversion = [&] {
                return TimedRun(
                    ffmpeg, BuildConvertArguments(code, music, output, LoudnessFilter(code, -3.0)));
            };
            double m = 0;
            double c = 0;
            if (round % 2 == 0) {
                m = measurePass();
                c = conversion();
            } else {
                c = conversion();
                m = measurePass();
            }
            if (round < 0) continue;
            measures << m;
            conversions << c;
            ratios << m / c;
        }
        const double value = Median(ratios);
        table.Add(
            QStringLiteral("10. A %1 s music-like WAV, preset %2: measuring pass / its "
                           "conversion")
                .arg(length)
                .arg(code),
            QStringLiteral("%1 (%2 s / %3 s)")
                .arg(Fixed(value, 3), Fixed(Median(measures), 2), Fixed(Median(conversions), 2)),
            QStringLiteral("≤ 0.4"), value <= 0.4);
    }
}
