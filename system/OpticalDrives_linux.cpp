/*
 * Finds the optical drives by joining three sources: sysfs gives each drive's name and device
 * number, the number finds its mount in mountinfo, and the name finds its label link. The probe
 * keeps only the paths of these sources and reads what it needs afresh on each call, so a disc
 * mounted or ejected in between is noticed by the next call. A source that cannot be read yields
 * an empty result rather than an error. ListFolder stands apart from the probe: it walks one
 * directory through the C library and keeps nothing between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "system/OpticalDrives.h"

namespace LinuxOpticalDrives {
namespace {

// Takes "sr" followed by digits only: sr0 and sr10 pass, while sr, sr0a and sda do not. The
// numeric sort in FindOpticalDevices relies on this.
bool IsOpticalDeviceName(const QString& name) {
    if (name.size() < 3 || !name.startsWith(QLatin1String("sr"))) return false;
    return std::all_of(name.begin() + 2, name.end(), [](QChar c) { return c.isDigit(); });
}

// The -1 for any other character lets DecodeMountInfoPath both test and convert with this one
// function.
int OctalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

QString WithDelimiter(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The whole volume's mount is the drive's root; a bind mount of a part of it is only taken
// when nothing better is there.
const TMount* MountOf(const QList<TMount>& mounts, const QString& deviceNumber) {
    // The result points into the caller's list, so it holds only as long as that list lives
    // unchanged. Null means that the device is not mounted.
    const TMount* found = nullptr;
    for (const TMount& mount : mounts) {
        if (mount.DeviceNumber != deviceNumber) continue;
        if (mount.Root == QLatin1String("/")) return &mount;
        if (!found) found = &mount;
    }
    return found;
}

QList<TMount> ReadMounts(const QString& mountInfoFile) {
    QFile file(mountInfoFile);
    // Without mounts every drive counts as unmounted: Drives still lists it by its device file,
    // and IsDriveReady answers false.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Files under /proc report no size, so read until the end rather than by size.
    return ParseMountInfo(file.readAll());
}

class TLinuxProbe final : public IOpticalDriveProbe {
  public:
    explicit TLinuxProbe(TPaths paths) : Paths(std::move(paths)) {}

    QList<TOpticalDrive> Drives() override {
        const QList<TMount> mounts = ReadMounts(Paths.MountInfoFile);
        QList<TOpticalDrive> drives;
        for (const TBlockDevice& device : FindOpticalDevices(Paths.SysBlockDir)) {
            const TMount* mount = MountOf(mounts, device.DeviceNumber);
            // A drive mounted at /media/disc gets the root "/media/disc/"; an unmounted sr0 gets
            // "/dev/sr0", with no delimiter at the end, and is listed all the same.
            const QString root = mount ? WithDelimiter(mount->MountPoint)
                                       : WithDelimiter(Paths.DevDir) + device.Name;
            drives.append({root, LabelOf(Paths.ByLabelDir, device.Name)});
        }
        return drives;
    }

    bool IsDriveReady(const QString& root) override {
        // The mount is looked up again: after an eject the empty mount point may still exist,
        // and its size would then be that of the file system around it.
        const QList<TMount> mounts = ReadMounts(Paths.MountInfoFile);
        for (const TBlockDevice& device : FindOpticalDevices(Paths.SysBlockDir)) {
            const TMount* mount = MountOf(mounts, device.DeviceNumber);
            // The delimiter is added here because Drives hands out mounted roots with it, and the
            // comparison is exact. The device file root of an unmounted drive matches no mount
            // point, so such a drive is not ready.
            if (!mount || WithDelimiter(mount->MountPoint) != root) continue;
            struct statvfs volume {};
            return statvfs(QFile::encodeName(root).constData(), &volume) == 0;
        }
        return false;
    }

  private:
    TPaths Paths;
};

}  // namespace

QList<TBlockDevice> FindOpticalDevices(const QString& sysBlockDir) {
    QList<TBlockDevice> devices;
    // The entries of /sys/block are links into /sys/devices.
    const QStringList names =
        QDir(sysBlockDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsOpticalDeviceName(name)) continue;
        QFile dev(sysBlockDir + u'/' + name + QLatin1String("/dev"));
        if (!dev.open(QIODevice::ReadOnly)) continue;
        // The sysfs file ends with a newline, which has to go: MountOf compares this number with
        // mountinfo's for exact equality.
        const QString number = QString::fromLatin1(dev.readAll()).trimmed();
        if (!number.contains(u':')) continue;
        devices.append({name, number});
    }
    std::sort(devices.begin(), devices.end(), [](const TBlockDevice& a, const TBlockDevice& b) {
        // Ordered by number, since as text sr10 would come before sr2.
        return a.Name.mid(2).toInt() < b.Name.mid(2).toInt();
    });
    return devices;
}

QList<TMount> ParseMountInfo(const QByteArray& text) {
    QList<TMount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // ID, parent ID, major:minor, root, mount point, then options we do not need.
        const QList<QByteArray> fields = line.split(' ');
        // In "36 25 11:0 / /media/cd ro" fields 2, 3 and 4 are the number 11:0, the root / and the
        // mount point /media/cd. The empty piece after the last newline has a single field and is
        // dropped here too.
        if (fields.size() < 5 || !fields[2].contains(':')) continue;
        mounts.append({QString::fromLatin1(fields[2]), DecodeMountInfoPath(fields[3]),
                       DecodeMountInfoPath(fields[4])});
    }
    return mounts;
}

QString DecodeMountInfoPath(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. For \134 the sum
        // is 1 * 64 + 3 * 8 + 4 = 92, the backslash itself.
        if (field[i] == '\\' && i + 3 < field.size() && OctalDigit(field[i + 1]) >= 0 &&
            OctalDigit(field[i + 2]) >= 0 && OctalDigit(field[i + 3]) >= 0) {
            bytes.append(static_cast<char>(OctalDigit(field[i + 1]) * 64 +
                                           OctalDigit(field[i + 2]) * 8 +
                                           OctalDigit(field[i + 3])));
            // Moves to the last digit, which the loop's own step then passes, so a decoded
            // backslash is not taken for the start of another escape.
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return QFile::decodeName(bytes);
}

QString DecodeLabelLinkName(const QString& name) {
    // Bytes are gathered first and decoded together at the end, because one character may span
    // several escapes: \xc3\xa9 gives the two bytes of a single é.
    QByteArray bytes;
    const QByteArray raw = QFile::encodeName(name);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' &&
            HexDigit(QChar::fromLatin1(raw[i + 2])) >= 0 &&
            HexDigit(QChar::fromLatin1(raw[i + 3])) >= 0) {
            bytes.append(static_cast<char>(HexDigit(QChar::fromLatin1(raw[i + 2])) * 16 +
                                           HexDigit(QChar::fromLatin1(raw[i + 3]))));
            i += 3;
        } else {
            bytes.append(raw[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

QString LabelOf(const QString& byLabelDir, const QString& deviceName) {
    // Broken links count too (System): udev's links are relative and a fixture's may dangle.
    QDirIterator links(byLabelDir,
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (links.hasNext()) {
        const QFileInfo link(links.next());
        // Only the last part of the target's path is compared, so ../../sr0 matches sr0 whether or
        // not the device file exists. The first match in the directory's order wins.
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == deviceName)
            return DecodeLabelLinkName(link.fileName());
    }
    return QString();
}

std::unique_ptr<IOpticalDriveProbe> CreateProbe(const TPaths& paths) {
    return std::make_unique<TLinuxProbe>(paths);
}

}  // namespace LinuxOpticalDrives

QList<TFolderEntry> ListFolder(const QString& folder) {
    QList<TFolderEntry> entries;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = opendir(path.constData());
    if (!dir) return entries;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Drops exactly "." and ".."; other names that start with a dot are hidden entries and
        // stay.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        TFolderEntry item;
        item.Name = QFile::decodeName(name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not report the type while listing.
            struct stat status {};
            // NOFOLLOW reports a link as a link, which the branch below needs. If the call fails,
            // the type stays unknown and the entry is listed as neither folder nor link.
            if (fstatat(dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) {
            item.IsLink = true;
            struct stat status {};
            // This time the link is followed, to learn what it points at. A dangling link makes
            // the call fail and is listed as a link that is no folder.
            item.IsFolder = fstatat(dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        } else {
            item.IsFolder = type == DT_DIR;
        }
        entries.append(std::move(item));
    }
    closedir(dir);
    return entries;
}

std::unique_ptr<IOpticalDriveProbe> CreateSystemOpticalDriveProbe() {
    return LinuxOpticalDrives::CreateProbe(LinuxOpticalDrives::TPaths{});
}
