#pragma once

#include <QString>

// The guard that lets one instance run per user: a named lock held for the life of this object
// (the application keeps it for the life of the process) and freed by the system when the
// process ends, also when it is killed.
class TSingleInstanceLock {
  public:
    enum TResult {
        Acquired,     // free, or left by an ended owner: this process holds it now
        HeldByOther,  // a running instance holds it
        Unavailable,  // the lock cannot be had at all; the application starts without the guard
    };

    // lockDirectory: where the lock file lives on systems that lock a file; empty means the
    // user's runtime folder. Windows uses a named mutex and ignores it.
    explicit TSingleInstanceLock(const QString& lockDirectory = QString());
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    TResult TryAcquire(const QString& name = QStringLiteral("TESSARO_RUNNING"));

  private:
#ifdef Q_OS_WIN
    void* Handle = nullptr;  // the mutex, owned by this process while set
#else
    QString LockDirectory;
    int Fd = -1;  // the locked file, open while the lock is held
#endif
};
