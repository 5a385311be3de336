/*
 * Creates an output's file and moves a finished one over the old, each in a single system call, so
 * nothing can come between a check and the act.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conversion/OutputClaim.h"

TCreateResult CreateNewFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL also refuses a symbolic link at the name, dangling or not.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return TCreateResult::Created;
    }
    // Only EEXIST means the name is taken; a missing folder or denied permission is Failed.
    return errno == EEXIST ? TCreateResult::Exists : TCreateResult::Failed;
}

bool MoveIntoPlace(const QString& from, const QString& to, QString* why) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
