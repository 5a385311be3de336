#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test with a message when the window's thread has not come back in time: a frozen
// window would otherwise hang the test until CTest kills it. Lives for the scope it watches.
class TFreezeWatch {
  public:
    TFreezeWatch(const char* what, int seconds) {
        Thread = std::thread([this, what, seconds] {
            std::unique_lock lock(Mutex);
            if (!Returned.wait_for(lock, std::chrono::seconds(seconds), [this] { return Done; }))
                qFatal("The window's thread is frozen in %s", what);
        });
    }
    ~TFreezeWatch() {
        {
            const std::lock_guard lock(Mutex);
            Done = true;
        }
        Returned.notify_one();
        Thread.join();
    }
    TFreezeWatch(const TFreezeWatch&) = delete;
    TFreezeWatch& operator=(const TFreezeWatch&) = delete;

  private:
    std::mutex Mutex;
    std::condition_variable Returned;
    bool Done = false;
    std::thread Thread;
};
