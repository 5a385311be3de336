// Runs every benchmark and prints one table. --quick: tiny sizes, only to check that they run.
// --only N[,N...]: just those benchmarks (1 and 2 run together).
#include <QApplication>
#include <QSet>
#include <QTemporaryDir>

#include "bench/Benchmarks.h"

int main(int argc, char** argv) {
    // The windows are real but never on a screen, as in the tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private runtime folder where the session has none (CI): Qt then stays quiet about it,
    // and the start-up programs each get a free single-instance lock.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The offscreen platform cannot raise a window; the run's RestoreApplication asks it to.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("does not support raise()"))) return;
            previous(type, context, text);
        });
    QApplication app(argc, argv);
    TBenchOptions options;
    options.ToolDir = QCoreApplication::applicationDirPath();
    QSet<int> only;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--quick")) {
            options.Quick = true;
        } else if (arguments[i] == QStringLiteral("--only") && i + 1 < arguments.size()) {
            for (const QString& n : arguments[++i].split(QLatin1Char(','))) only << n.toInt();
        } else {
            std::fprintf(stderr, "usage: tessaro_bench [--quick] [--only N[,N...]]\n");
            return 2;
        }
    }
    auto wanted = [&](int n) { return only.isEmpty() || only.contains(n); };

    TBenchTable table;
    if (wanted(1) || wanted(2)) BenchBatchOverhead(options, table);
    if (wanted(3)) BenchPerJobCost(options, table);
    if (wanted(4)) BenchLongLists(options, table);
    if (wanted(5)) BenchOutputReading(options, table);
    if (wanted(6)) BenchChapterSearch(options, table);
    if (wanted(7)) BenchStartup(options, table);
    if (wanted(8)) BenchLongLine(options, table);
    if (wanted(9)) BenchLoudness(options, table);
    if (wanted(10)) BenchLoudnessPass(options, table);
    table.Print();
    return 0;
}
