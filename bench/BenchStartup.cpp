// Benchmark 7: start-up time and peak memory of the application against a minimal Qt program
// that shows one window, each started as its own process, in turns (A B C A B C).
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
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

// Instructions until the first paint, counted by callgrind, which the probe asks for a dump at
// that moment: steadier than milliseconds, which swing by some per cent on a shared machine.
// Zero when valgrind is not installed.
double InstructionsToFirstPaint(const QString& program, const QStringList& extraArguments) {
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) return 0;
    QTemporaryDir out;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(valgrind,
                  QStringList{QStringLiteral("--tool=callgrind"),
                              QStringLiteral("--callgrind-out-file=") +
                                  out.filePath(QStringLiteral("callgrind.out")),
                              program, QString::number(MonotonicNs()), QStringLiteral("0")} +
                      extraArguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        BenchFail(program + QStringLiteral(" did not start and end under callgrind"));
    // The dump asked for at the first paint is the one whose trigger names it.
    for (const QString& name : QDir(out.path()).entryList(QDir::Files)) {
        QFile dump(out.filePath(name));
        if (!dump.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = dump.readAll().split('\n');
        if (!lines.contains("desc: Trigger: Client Request: first paint")) continue;
        for (const QByteArray& line : lines)
            if (line.startsWith("summary: ") || line.startsWith("totals: "))
                return line.mid(line.indexOf(' ') + 1).trimmed().toDouble();
    }
    BenchFail(program + QStringLiteral(": callgrind wrote no count at the first paint"));
    return 0;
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
    const QString app = options.Tool(QStringLiteral("bench_startup_tessaro"));
    const QString minimal = options.Tool(QStringLiteral("bench_startup_minimal"));

    // Untimed: loads both programs and the libraries into the cache.
    RunOnce(app, appArguments, 0);
    RunOnce(minimal, {}, 0);

    // A B C A B C. The yardstick with the targets is C, the minimal window showing one line of
    // Japanese text in the application's font: like the application, it has to bring up the
    // font system and a CJK face. B, the empty window, draws no text; shown for information.
    QList<double> textRatios, emptyRatios, textMemoryRatios, emptyMemoryRatios;
    QList<double> appMs, emptyMs, textMs, appKb, emptyKb, textKb;
    for (int pair = 0; pair < pairs; ++pair) {
        const TStartup a = RunOnce(app, appArguments, idleMs);
        const TStartup b = RunOnce(minimal, {}, idleMs);
        const TStartup c = RunOnce(minimal, {QStringLiteral("text")}, idleMs);
        textRatios << a.Ms / c.Ms;
        emptyRatios << a.Ms / b.Ms;
        textMemoryRatios << a.PeakKb / c.PeakKb;
        emptyMemoryRatios << a.PeakKb / b.PeakKb;
        appMs << a.Ms;
        emptyMs << b.Ms;
        textMs << c.Ms;
        appKb << a.PeakKb;
        emptyKb << b.PeakKb;
        textKb << c.PeakKb;
    }
    const double time = Median(textRatios);
    table.Add(QStringLiteral("7. Start-up to main window painted: Tessaro / minimal Qt window "
                             "with one line of Japanese text"),
              QStringLiteral("%1 (%2 ms / %3 ms)")
                  .arg(Fixed(time, 2), Fixed(Median(appMs), 1), Fixed(Median(textMs), 1)),
              QStringLiteral("≤ 1.1"), time <= 1.1);
    table.Add(QStringLiteral("7. Start-up: Tessaro / minimal Qt window without text"),
              QStringLiteral("%1 (%2 ms / %3 ms)")
                  .arg(Fixed(Median(emptyRatios), 2), Fixed(Median(appMs), 1),
                       Fixed(Median(emptyMs), 1)));
    // Once each: callgrind counts the same on every run.
    if (!options.Quick) {
        const double appInstructions = InstructionsToFirstPaint(app, appArguments);
        const double textInstructions = InstructionsToFirstPaint(minimal, {QStringLiteral("text")});
        const QString label = QStringLiteral(
            "7. Start-up to main window painted, in instructions (callgrind): "
            "Tessaro / minimal Qt window with one line of Japanese text");
        if (appInstructions > 0 && textInstructions > 0) {
            const double ratio = appInstructions / textInstructions;
            table.Add(label,
                      QStringLiteral("%1 (%2 M / %3 M)")
                          .arg(Fixed(ratio, 2), Fixed(appInstructions / 1e6, 1),
                               Fixed(textInstructions / 1e6, 1)),
                      QStringLiteral("≤ 1.1"), ratio <= 1.1);
        } else {
            table.Add(label, QStringLiteral("not measured: valgrind is not installed"));
        }
    }
    const double memory = Median(textMemoryRatios);
    table.Add(
        QStringLiteral("7. Peak resident memory when idle: Tessaro / minimal Qt window with "
                       "one line of Japanese text"),
        QStringLiteral("%1 (%2 MB / %3 MB)")
            .arg(Fixed(memory, 2), Fixed(Median(appKb) / 1024, 1), Fixed(Median(textKb) / 1024, 1)),
        QStringLiteral("≤ 1.3"), memory <= 1.3);
    table.Add(QStringLiteral("7. Peak resident memory: Tessaro / minimal Qt window without text"),
              QStringLiteral("%1 (%2 MB / %3 MB)")
                  .arg(Fixed(Median(emptyMemoryRatios), 2), Fixed(Median(appKb) / 1024, 1),
                       Fixed(Median(emptyKb) / 1024, 1)));
}
