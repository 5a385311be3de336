#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// Frees whoever waits on a FIFO after a few seconds, so that code stuck opening or reading it
// fails the test instead of hanging it; Used() tells whether it had to.
class TFifoWatchdog {
  public:
    explicit TFifoWatchdog(const QString& fifo) : Path(QFile::encodeName(fifo)) {
        Thread = std::thread([this] {
            for (int i = 0; i < 100 && !Done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (Done) return;
            // Without a reader this fails at once; with one waiting, it lets it go on to EOF.
            const int fd = ::open(Path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                WasUsed = true;
                ::close(fd);
            }
        });
    }
    ~TFifoWatchdog() { Stop(); }
    TFifoWatchdog(const TFifoWatchdog&) = delete;
    TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

    bool Used() {
        Stop();
        return WasUsed;
    }

  private:
    void Stop() {
        Done = true;
        if (Thread.joinable()) Thread.join();
    }
    QByteArray Path;
    std::atomic<bool> Done{false};
    std::atomic<bool> WasUsed{false};
    std::thread Thread;
};
#endif
