#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

#include "system/SingleInstanceLock.h"

TSingleInstanceLock::TSingleInstanceLock(const QString& lockDirectory)
    : LockDirectory(lockDirectory) {}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (Fd >= 0) ::close(Fd);
}

TSingleInstanceLock::TResult TSingleInstanceLock::TryAcquire(const QString& name) {
    if (Fd >= 0) return Acquired;
    // The runtime folder is the user's own, so the guard holds per user, like a mutex per log-on.
    const QString dir = LockDirectory.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            : LockDirectory;
    if (dir.isEmpty() || name.isEmpty()) return Unavailable;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(name));

    // CLOEXEC: the converter started by this process must not keep the lock after it ends.
    // NOFOLLOW: a link planted in the folder must not make us create or lock another file.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Unavailable;

    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        Fd = fd;
        return Acquired;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? HeldByOther : Unavailable;
}
