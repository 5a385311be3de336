/*
 * Reduces samples to figures, collects them as table rows and ends the run on failure. Add stores
 * each row and echoes it to stderr at once, while Print writes the stored rows to stdout, so
 * redirecting stdout captures the table without the progress lines. BenchFail exits the process,
 * so rows not yet printed are lost.
 */
#include "bench/BenchSupport.h"

#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

QString TBenchOptions::Tool(const QString& name) const {
#ifdef Q_OS_WIN
    return ToolDir + QLatin1Char('/') + name + QStringLiteral(".exe");
#else
    return ToolDir + QLatin1Char('/') + name;
#endif
}

// Takes its own copy, so sorting leaves the caller's sample order alone. An empty list gives 0.
double Median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    // With 11 values this picks index 5; with 1, 2, 4, 10 it averages indices 1 and 2, giving 3.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Max(const QList<double>& values) {
    // max_element returns end() for an empty list, which must not be dereferenced.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

double SecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

void TBenchTable::Add(const QString& name, const QString& measured, const QString& target,
                      std::optional<bool> met) {
    Rows.append({name, measured, target, met});
    Note(name + QStringLiteral(": ") + measured);
}

void TBenchTable::Note(const QString& text) {
    std::fprintf(stderr, "  %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void TBenchTable::Print() const {
    QTextStream out(stdout);
    out << "| Benchmark | Measured | Target | Met |\n|---|---|---|---|\n";
    for (const TBenchRow& row : Rows) {
        // The outer test asks whether a verdict exists, the inner one what it is; information-only
        // rows get a blank cell.
        const QString met = row.Met ? (*row.Met ? QStringLiteral("yes") : QStringLiteral("NO"))
                                    : QStringLiteral("");
        out << "| " << row.Name << " | " << row.Measured << " | " << row.Target << " | " << met
            << " |\n";
    }
    out.flush();
}

void BenchFail(const QString& what) {
    std::fprintf(stderr, "benchmark failed: %s\n", what.toUtf8().constData());
    std::exit(1);
}

void MakeToneFile(const QString& ffmpeg, const QString& path, double seconds) {
    QProcess process;
    // Merged so that readAll below also returns FFmpeg's error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        ffmpeg,
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
         QStringLiteral("-ac"), QStringLiteral("2"), path});
    // A failed start or a timeout makes waitForFinished false, so the exit code is read only after
    // a finished run.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        BenchFail(QStringLiteral("FFmpeg could not make %1: %2")
                      .arg(path, QString::fromLocal8Bit(process.readAll())));
}
