/*
 * Asks the Win32 API about drive letters and folders. The probe keeps no state: a drive's root,
 * such as "D:\", is all that passes from Drives to a later IsDriveReady, and each call asks the
 * system anew. Queries that touch the disc itself run while the system's error box is silenced.
 */
#include <string>
#include <utility>

#include "system/OpticalDrives.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Keeps the system from showing its own critical-error box while an empty drive is asked.
class TCriticalErrorsSilenced {
  public:
    // SetErrorMode returns the mode it replaces, which the destructor puts back. The mode belongs
    // to the whole process, so the object should live no longer than the query it covers.
    TCriticalErrorsSilenced() : Previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~TCriticalErrorsSilenced() { SetErrorMode(Previous); }
    TCriticalErrorsSilenced(const TCriticalErrorsSilenced&) = delete;
    TCriticalErrorsSilenced& operator=(const TCriticalErrorsSilenced&) = delete;

  private:
    UINT Previous;
};

QString VolumeLabel(const QString& root) {
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    const std::wstring path = root.toStdWString();
    TCriticalErrorsSilenced silenced;
    // A failed query leaves the buffer empty: no disc gives an empty label.
    GetVolumeInformationW(path.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, fileSystem,
                          MAX_PATH + 1);
    return QString::fromWCharArray(label);
}

class TWindowsProbe final : public IOpticalDriveProbe {
  public:
    QList<TOpticalDrive> Drives() override {
        QList<TOpticalDrive> drives;
        // A to U; the last five letters are never probed.
        for (char letter = 'A'; letter <= 'U'; ++letter) {
            const QString root = QString(QChar::fromLatin1(letter)) + QStringLiteral(":\\");
            const std::wstring path = root.toStdWString();
            // The drive type is known without a disc, so an empty drive is listed too, with an
            // empty label.
            if (GetDriveTypeW(path.c_str()) != DRIVE_CDROM) continue;
            drives.append({root, VolumeLabel(root)});
        }
        return drives;
    }

    bool IsDriveReady(const QString& root) override {
        const std::wstring path = root.toStdWString();
        ULARGE_INTEGER total{};
        TCriticalErrorsSilenced silenced;
        // The call fails when no volume can be read at the root, and that failure is the answer;
        // the total itself is not used.
        return GetDiskFreeSpaceExW(path.c_str(), nullptr, &total, nullptr) != FALSE;
    }
};

}  // namespace

QList<TFolderEntry> ListFolder(const QString& folder) {
    QList<TFolderEntry> entries;
    QString pattern = folder;
    // The search takes a pattern, not a folder: "D:\" becomes "D:\*" and "D:\VIDEO" becomes
    // "D:\VIDEO\*".
    if (!pattern.endsWith(u'\\') && !pattern.endsWith(u'/')) pattern += u'\\';
    pattern += u'*';
    const std::wstring path = pattern.toStdWString();
    WIN32_FIND_DATAW found{};
    // Every entry whatever its attributes; FindExInfoBasic skips the short names we never use.
    HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return entries;
    // The opening call has already filled in the first entry, so the body runs before the next is
    // fetched. A continue still goes through the loop's condition and moves on.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        TFolderEntry item;
        item.Name = name;
        item.IsFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Both flags come from the entry's own attributes, without opening its target; a directory
        // that is a reparse point sets both.
        item.IsLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.append(std::move(item));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::unique_ptr<IOpticalDriveProbe> CreateSystemOpticalDriveProbe() {
    return std::make_unique<TWindowsProbe>();
}
