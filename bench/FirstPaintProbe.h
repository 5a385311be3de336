#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TESSARO_CALLGRIND_FIRST_PAINT() CALLGRIND_DUMP_STATS_AT("first paint")
#else
#define TESSARO_CALLGRIND_FIRST_PAINT()
#endif
#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

// Shared by the two start-up programs: once the watched window's first paint has been done,
// prints the milliseconds since the moment the benchmark passed on the command line
// (CLOCK_MONOTONIC, taken just before it started the process), stays idle a while, prints the
// peak resident memory and quits. Under callgrind it also dumps the instructions counted so far
// at that moment (outside it, the request does nothing).
template <typename TWindow>
class TFirstPaintProbe : public QObject {
  public:
    TFirstPaintProbe(qint64 startNs, int idleMs) : StartNs(startNs), IdleMs(idleMs) {}

    static qint64 MonotonicNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Painted && event->type() == QEvent::Paint && dynamic_cast<TWindow*>(watched)) {
            Painted = true;
            // Queued: measured once this paint and the flush to the screen are done.
            QTimer::singleShot(0, this, [this] {
                TESSARO_CALLGRIND_FIRST_PAINT();
                std::printf("startup_ms %.3f\n",
                            static_cast<double>(MonotonicNs() - StartNs) / 1e6);
                QTimer::singleShot(IdleMs, this, [] {
                    std::printf("peak_rss_kb %lld\n", PeakResidentKb());
                    std::fflush(stdout);
                    QApplication::exit(0);
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

    static long long PeakResidentKb() {
#ifdef Q_OS_WIN
        // The peak working set is Windows' name for the peak resident memory.
        PROCESS_MEMORY_COUNTERS counters{};
        if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
        return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
#else
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
#endif
    }

  private:
    qint64 StartNs;
    int IdleMs;
    bool Painted = false;
};
