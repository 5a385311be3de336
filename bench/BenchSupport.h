#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What every benchmark needs: sizes that shrink in quick mode, medians, timing, the table.
struct TBenchOptions {
    bool Quick = false;
    QString ToolDir;  // where the helper programs of the benchmarks live

    // The helper program NAME in ToolDir, with the suffix programs have on this system.
    QString Tool(const QString& name) const;
};

double Median(QList<double> values);
double Max(const QList<double>& values);

// Wall-clock seconds of one call.
double SecondsOf(const std::function<void()>& work);

// One line of the table. Target empty: a figure printed for information only.
struct TBenchRow {
    QString Name;
    QString Measured;
    QString Target;
    std::optional<bool> Met;
};

class TBenchTable {
  public:
    void Add(const QString& name, const QString& measured, const QString& target = QString(),
             std::optional<bool> met = std::nullopt);
    // Prints the table in Markdown, so that it can go into the README as it is.
    void Print() const;
    // Shown on the error stream as soon as a row is in: a long run shows progress.
    static void Note(const QString& text);

  private:
    QList<TBenchRow> Rows;
};

QString Fixed(double value, int decimals);

// Fails the whole run with a message: a benchmark that did not do its work has no figure.
[[noreturn]] void BenchFail(const QString& what);

// Makes a test tone WAV file with FFmpeg's own generator.
void MakeToneFile(const QString& ffmpeg, const QString& path, double seconds);
