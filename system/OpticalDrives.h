#pragma once

#include <QList>
#include <QString>
#include <memory>

// One optical drive as the chapter selection dialog lists it.
struct TOpticalDrive {
    QString Root;         // ends with the platform's delimiter when a volume is reachable there
    QString VolumeLabel;  // empty when the drive holds no readable disc or the disc has no label
};

// The machine's optical drives. The system probe asks the operating system; tests put in a probe
// whose "discs" are folders, since a build machine has no drive.
class IOpticalDriveProbe {
  public:
    virtual ~IOpticalDriveProbe();
    // The optical drives in the system's order (on Windows the letters A to U).
    virtual QList<TOpticalDrive> Drives() = 0;
    // True when the drive at this root holds a volume whose size can be read.
    virtual bool IsDriveReady(const QString& root) = 0;
};

std::unique_ptr<IOpticalDriveProbe> CreateSystemOpticalDriveProbe();

// One entry of a folder on a disc, as the system lists it.
struct TFolderEntry {
    QString Name;
    bool IsFolder = false;  // also true for a link to a folder
    bool IsLink = false;    // a symbolic link (or, on Windows, any reparse point)
};

// The entries of a folder in the file system's order, hidden and system entries included and
// "." and ".." left out; empty when the folder cannot be read. Read straight from the system,
// as the chapter search walks thousands of entries while the window waits.
QList<TFolderEntry> ListFolder(const QString& folder);

#ifndef _WIN32
// The Linux probe reads optical block devices from sysfs, their mounts from mountinfo and the
// labels from udev's by-label links. The places are parameters so that fixtures can stand in.
namespace LinuxOpticalDrives {

struct TPaths {
    QString SysBlockDir = QStringLiteral("/sys/block");
    QString MountInfoFile = QStringLiteral("/proc/self/mountinfo");
    QString ByLabelDir = QStringLiteral("/dev/disk/by-label");
    QString DevDir = QStringLiteral("/dev");
};

struct TBlockDevice {
    QString Name;          // "sr0"
    QString DeviceNumber;  // "11:0", as sysfs and mountinfo write it
};

struct TMount {
    QString DeviceNumber;  // "11:0"
    QString Root;          // the mounted part of the file system, "/" for the whole volume
    QString MountPoint;    // escapes decoded
};

// The sr* devices under the sysfs block folder, in name order (sr0, sr1, ..., sr10).
QList<TBlockDevice> FindOpticalDevices(const QString& sysBlockDir);
// The lines of a mountinfo file; malformed lines are skipped.
QList<TMount> ParseMountInfo(const QByteArray& text);
// mountinfo writes blank, tab, newline and backslash of paths as \040, \011, \012, \134.
QString DecodeMountInfoPath(const QByteArray& field);
// udev writes unsafe bytes of a label link's name as \xHH.
QString DecodeLabelLinkName(const QString& name);
// The label whose link in byLabelDir points at the device file of this name; empty when none.
QString LabelOf(const QString& byLabelDir, const QString& deviceName);

std::unique_ptr<IOpticalDriveProbe> CreateProbe(const TPaths& paths);

}  // namespace LinuxOpticalDrives
#endif
