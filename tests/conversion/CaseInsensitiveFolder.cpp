/*
 * Gives tests a folder in which two spellings of a name, differing only in case, mean the same
 * file. On Linux the constructor tries three kinds of disk image in turn, mounting each on one
 * shared mount point, and keeps the first that a probe file shows to fold case. Elsewhere it only
 * probes a plain folder. Success sets the folder path, with a trailing slash, and a description of
 * its kind; failed tools leave their output in a list of what was tried. The destructor unmounts.
 */
#include "tests/conversion/CaseInsensitiveFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

// Runs a system tool; its exit code, -1 when it cannot be started or does not end in time.
int RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    // With a list of paths given, Qt searches these and not PATH, so the sbin tools are found even
    // where a user's PATH leaves those folders out.
    const QString found = QStandardPaths::findExecutable(
        program, {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (found.isEmpty()) {
        if (output) *output = program + " is not installed";
        return -1;
    }
    QProcess process;
    // Tools explain failures on stderr; merged, that text reaches the output callers add to Tried.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(found, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        if (output) *output = program + " did not end";
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crashed tool gives -1 too, so callers need only compare with 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// True when the folder is a mount point of its own (its device differs from its parent's).
bool IsMounted(const QString& folder) {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly)) return false;
    // The kernel lists mount points between spaces, so the spaces around the path keep /w/card
    // from matching /w/card2. The path is made canonical because the kernel lists it with symlinks
    // resolved.
    const QByteArray target = " " + QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + " ";
    for (const QByteArray& line : mounts.readAll().split('\n'))
        if (line.contains(target)) return true;
    return false;
}

}  // namespace

TCaseInsensitiveFolder::TCaseInsensitiveFolder(const QString& workFolder) : Work(workFolder) {
    MountPoint = Work + QStringLiteral("/card");
    QDir().mkpath(MountPoint);
#ifdef Q_OS_LINUX
    // The order matters: evaluation stops at the first attempt that succeeds, and a later one runs
    // only after the earlier ones returned false.
    if (TryLoopFat() || TryFuseFat() || TryExt4Casefold()) return;
#else
    // Windows folders take two spellings of a name for one already, as a card does.
    if (FoldsCase(MountPoint)) {
        Folder = MountPoint + QLatin1Char('/');
        Kind = QStringLiteral("a Windows folder");
        return;
    }
    Tried << QStringLiteral("this folder tells Song.3GP from song.3GP");
#endif
}

TCaseInsensitiveFolder::~TCaseInsensitiveFolder() {
    Unmount();
}

bool TCaseInsensitiveFolder::MakeFatImage() {
    Image = Work + QStringLiteral("/card.img");
    // The fusefat attempt makes its image under the same name, so it starts from a fresh file and
    // not from the one the loop attempt used.
    QFile::remove(Image);
    QFile image(Image);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(32 * 1024 * 1024)) return false;
    image.close();
    QString output;
    if (RunTool("mkfs.vfat", {Image}, &output) != 0) {
        Tried << "mkfs.vfat: " + output;
        return false;
    }
    return true;
}

bool TCaseInsensitiveFolder::TryLoopFat() {
    if (!MakeFatImage()) return false;
    QString output;
    if (RunTool("mount", {"-t", "vfat", "-o", "loop", Image, MountPoint}, &output) != 0) {
        Tried << "FAT through a loop device: " + output;
        return false;
    }
    if (!FoldsCase(MountPoint)) {
        Tried << QStringLiteral("FAT through a loop device: names keep their case");
        // The next attempt mounts on the same folder, so this one must be gone first.
        Unmount();
        return false;
    }
    Kind = QStringLiteral("FAT through a loop device");
    Folder = MountPoint + "/";
    return true;
}

bool TCaseInsensitiveFolder::TryFuseFat() {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        Tried << QStringLiteral("fusefat: no /dev/fuse");
        return false;
    }
    if (!MakeFatImage()) return false;
    QString output;
    // rw+ is fusefat's writable mode; it goes to the background once mounted.
    if (RunTool("fusefat", {"-o", "rw+", Image, MountPoint}, &output) != 0) {
        Tried << "fusefat: " + output;
        return false;
    }
    // The tool's exit does not prove that the mount is up, so this polls for it, up to 100 times
    // 20 ms, about two seconds.
    for (int i = 0; i < 100 && !IsMounted(MountPoint); ++i) QThread::msleep(20);
    if (!IsMounted(MountPoint) || !FoldsCase(MountPoint)) {
        Tried << QStringLiteral("fusefat: no case-insensitive mount came up");
        Unmount();
        return false;
    }
    Kind = QStringLiteral("FAT through fusefat");
    Folder = MountPoint + "/";
    return true;
}

bool TCaseInsensitiveFolder::TryExt4Casefold() {
    Image = Work + QStringLiteral("/casefold.img");
    QFile image(Image);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(64 * 1024 * 1024)) return false;
    image.close();
    QString output;
    // The casefold feature has to be in the filesystem before chattr +F can work; -F lets mkfs
    // write to a plain file instead of a block device.
    if (RunTool("mkfs.ext4", {"-q", "-F", "-O", "casefold", Image}, &output) != 0) {
        Tried << "mkfs.ext4 -O casefold: " + output;
        return false;
    }
    if (RunTool("mount", {"-t", "ext4", "-o", "loop", Image, MountPoint}, &output) != 0) {
        Tried << "ext4 casefold through a loop device: " + output;
        return false;
    }
    // Only a directory with the +F flag folds case, and the flag can be set only while it is
    // empty. So a new subfolder is used, flagged before the probe writes into it, and Folder
    // points there instead of at the mount's root.
    const QString folder = MountPoint + QStringLiteral("/folded");
    QDir().mkpath(folder);
    if (RunTool("chattr", {"+F", folder}, &output) != 0 || !FoldsCase(folder)) {
        Tried << "ext4 casefold: chattr +F: " + output;
        Unmount();
        return false;
    }
    Kind = QStringLiteral("ext4 casefold through a loop device");
    Folder = folder + "/";
    return true;
}

bool TCaseInsensitiveFolder::FoldsCase(const QString& folder) {
    // Writes one spelling and looks for the other. A folder that cannot be written counts as not
    // folding, and one that already held a caseprobe file would give a false yes.
    const QString probe = folder + QStringLiteral("/CaseProbe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.close();
    const bool folds = QFileInfo::exists(folder + QStringLiteral("/caseprobe"));
    QFile::remove(probe);
    return folds;
}

void TCaseInsensitiveFolder::Unmount() {
    // A converter that has just ended may still hold a file open for a moment.
    for (int i = 0; i < 50 && IsMounted(MountPoint); ++i) {
        if (RunTool("umount", {MountPoint}) == 0) break;
        // Lets a user without root rights release a FUSE mount of their own; the result is ignored
        // because the loop checks the mount again.
        RunTool("fusermount", {"-u", MountPoint});
        QThread::msleep(100);
    }
    Folder.clear();
}
