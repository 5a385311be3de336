// Test helper: takes the single-instance lock in the folder given, prints the outcome and, when
// it got the lock, keeps it until killed.
//   tessaro_lock_holder DIR [--spawn-child]   with --spawn-child it also starts a child of its
//                                             own that idles, and prints "child PID"
//   tessaro_lock_holder --idle                idles until killed
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstdio>

#include "system/SingleInstanceLock.h"

[[noreturn]] static void IdleForever() {
    for (;;) QThread::sleep(1);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == "--idle") IdleForever();
    if (args.isEmpty()) return 2;

    TSingleInstanceLock lock(args[0]);
    const TSingleInstanceLock::TResult result = lock.TryAcquire();
    const char* text = result == TSingleInstanceLock::Acquired      ? "Acquired"
                       : result == TSingleInstanceLock::HeldByOther ? "HeldByOther"
                                                                    : "Unavailable";
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (result != TSingleInstanceLock::Acquired) return 0;

    if (args.value(1) == "--spawn-child") {
        // Started the way the runner starts the converter.
        auto* child = new QProcess(&app);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(app.applicationFilePath(), {"--idle"});
        if (!child->waitForStarted()) return 3;
        std::printf("child %lld\n", static_cast<long long>(child->processId()));
        std::fflush(stdout);
    }
    IdleForever();
}
