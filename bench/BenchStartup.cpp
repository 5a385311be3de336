// Benchmark 7: start-up time and peak memory of the application against a minimal Qt program
// that shows one empty window, each started as its own process, in pairs (A B A B).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>

#include "bench/Benchmarks.h"

namespace {

struct TStartup {
    double Ms = 0;
    double PeakKb = 0;
};

qint64 MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
}

TStartup RunOnce(const QString& program, const QStringList& extraArguments, int idleMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 startNs = MonotonicNs();
    process.start(program,
                  QStringList{QString::number(startNs), QString::number(idleMs)} + extraArguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        BenchFail(program + QStringLiteral(" did not start and end as it should"));
    TStartup result;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2) continue;
        if (parts[0] == "startup_ms") result.Ms = parts[1].toDouble();
        if (parts[0] == "peak_rss_kb") result.PeakKb = parts[1].toDouble();
    }
    if (result.Ms <= 0 || result.PeakKb <= 0)
        BenchFail(program + QStringLiteral(" reported no first paint"));
    return result;
}

}  // namespace

void BenchStartup(const TBenchOptions& options, TBenchTable& table) {
    const int pairs = options.Quick ? 1 : 11;
    const int idleMs = options.Quick ? 100 : 1000;
    QTemporaryDir work;
    const QStringList appArguments{work.filePath(QStringLiteral("lock")),
                                   work.filePath(QStringLiteral("docs"))};
    QDir().mkpath(appArguments[0]);
    QDir().mkpath(appArguments[1]);
    const QString app = options.ToolDir + QStringLiteral("/bench_startup_tessaro");
    const QString minimal = options.ToolDir + QStringLiteral("/bench_startup_minimal");

    // Untimed: loads both programs and the libraries into the cache.
    RunOnce(app, appArguments, 0);
    RunOnce(minimal, {}, 0);

    // A B C A B C: C is the minimal window with one line of text, for information.
    QList<double> timeRatios, memoryRatios, textRatios, appMs, minimalMs, textMs, appKb, minimalKb;
    for (int pair = 0; pair < pairs; ++pair) {
        const TStartup a = RunOnce(app, appArguments, idleMs);
        const TStartup b = RunOnce(minimal, {}, idleMs);
        const TStartup c = RunOnce(minimal, {QStringLiteral("text")}, idleMs);
        timeRatios << a.Ms / b.Ms;
        memoryRatios << a.PeakKb / b.PeakKb;
        textRatios << a.Ms / c.Ms;
        appMs << a.Ms;
        minimalMs << b.Ms;
        textMs << c.Ms;
        appKb << a.PeakKb;
        minimalKb << b.PeakKb;
    }
    const double time = Median(timeRatios);
    table.Add(QStringLiteral("7. Start-up to main window painted: Tessaro / minimal Qt window"),
              QStringLiteral("%1 (%2 ms / %3 ms)")
                  .arg(Fixed(time, 2), Fixed(Median(appMs), 1), Fixed(Median(minimalMs), 1)),
              QStringLiteral("≤ 1.3"), time <= 1.3);
    table.Add(
        QStringLiteral("7. Start-up: Tessaro / minimal Qt window with one line of text"),
        QStringLiteral("%1 (%2 ms / %3 ms)")
            .arg(Fixed(Median(textRatios), 2), Fixed(Median(appMs), 1), Fixed(Median(textMs), 1)));
    const double memory = Median(memoryRatios);
    table.Add(QStringLiteral("7. Peak resident memory when idle: Tessaro / minimal Qt window"),
              QStringLiteral("%1 (%2 MB / %3 MB)")
                  .arg(Fixed(memory, 2), Fixed(Median(appKb) / 1024, 1),
                       Fixed(Median(minimalKb) / 1024, 1)),
              QStringLiteral("≤ 1.5"), memory <= 1.5);
}
