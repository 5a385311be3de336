#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "system/OpticalDrives.h"

// Optical drives whose "disc" is a folder: the one stand-in for drives this machine lacks.
class TFakeOpticalDriveProbe : public IOpticalDriveProbe {
  public:
    struct TDrive {
        QString Root;  // a folder path with a trailing separator, written as the system does
        QString Label;
        bool Ready = true;
    };
    QList<TDrive> DriveSet;
    QStringList ReadyQueries;  // the roots asked about, in order

    QList<TOpticalDrive> Drives() override {
        QList<TOpticalDrive> drives;
        for (const TDrive& drive : DriveSet) drives.append({drive.Root, drive.Label});
        return drives;
    }

    bool IsDriveReady(const QString& root) override {
        ReadyQueries << root;
        for (const TDrive& drive : DriveSet)
            if (drive.Root == root) return drive.Ready;
        return false;
    }
};

// A folder standing for a disc, with helpers that lay files out in it. Its root is written as
// the system's probe writes a drive's root ("D:\" on Windows, "/media/cdrom/" on Linux): with
// the system's separators and one at the end.
class TFakeDisc {
  public:
    explicit TFakeDisc(const QString& name = QStringLiteral("disc")) {
        RootPath = QDir::toNativeSeparators(Temp.path() + u'/' + name + u'/');
        QDir().mkpath(RootPath);
    }
    const QString& Root() const { return RootPath; }
    // Creates an empty file (and its folders) at a path relative to the root.
    bool AddFile(const QString& relative) const {
        const QString path = RootPath + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    bool AddFolder(const QString& relative) const { return QDir().mkpath(RootPath + relative); }
    bool AddLink(const QString& relative, const QString& target) const {
        return QFile::link(target, RootPath + relative);
    }

  private:
    QTemporaryDir Temp;
    QString RootPath;
};
