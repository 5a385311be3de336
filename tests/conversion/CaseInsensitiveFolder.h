#pragma once

#include <QString>
#include <QStringList>

// A real folder on a file system that takes Song.3GP and song.3GP for one name, as a phone's
// memory card does. Tried in this order, each inside the given work folder: a FAT image mounted
// through a loop device, the same image through a user-space mount (fusefat), an ext4 image
// with case folding mounted through a loop device. On Windows, a plain folder. Unmounted when
// destroyed.
class TCaseInsensitiveFolder {
  public:
    explicit TCaseInsensitiveFolder(const QString& workFolder);
    ~TCaseInsensitiveFolder();
    TCaseInsensitiveFolder(const TCaseInsensitiveFolder&) = delete;
    TCaseInsensitiveFolder& operator=(const TCaseInsensitiveFolder&) = delete;

    bool IsReady() const { return !Folder.isEmpty(); }
    // The folder, ending in "/"; empty when none could be had.
    const QString& Path() const { return Folder; }
    // What it is ("FAT through a loop device", ...), or why none could be had.
    QString Description() const { return IsReady() ? Kind : Tried.join(QStringLiteral("; ")); }

  private:
    bool TryLoopFat();
    bool TryFuseFat();
    bool TryExt4Casefold();
    bool MakeFatImage();
    // True when the folder is there and takes two spellings of a name for one.
    bool FoldsCase(const QString& folder);
    void Unmount();

    QString Work;
    QString Image;
    QString MountPoint;
    QString Folder;
    QString Kind;
    QStringList Tried;
};
