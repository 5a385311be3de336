#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "conversion/ThConvertInfo.h"
#include "system/OpticalDrives.h"

// One entry of the drive list: the text shown, root + "[" + label + "]", and the root kept
// beside it so that nothing has to be read back out of the text.
struct TDriveEntry {
    QString Text;
    QString Root;
};

// One entry of the chapter list: the file name without ".VOB", and whether the user picked it.
struct TChapterEntry {
    QString Name;
    bool Selected = false;

    bool operator==(const TChapterEntry&) const = default;
};

// The logic of the chapter selection dialog: the drive list, the chapter list of the disc in
// the chosen drive, and the jobs made from the chosen chapters. The dialog shows these lists and
// hands the user's picks back through SelectDrive and SetChapterSelected.
class TChapterDiscovery {
  public:
    // The probe is not owned and must outlive this object.
    explicit TChapterDiscovery(IOpticalDriveProbe* probe);

    IOpticalDriveProbe* DriveProbe() const { return Probe; }
    const QList<TDriveEntry>& DriveList() const { return Drives; }
    // The selected drive entry; -1 when none.
    int DriveIndex() const { return SelectedDrive; }
    const QList<TChapterEntry>& ChapterList() const { return Chapters; }

    // Lists the optical drives again and keeps the selection by position: a remembered index
    // above 0 stays (none when the new list is shorter), otherwise the first entry is selected.
    void RefreshDriveList();
    // The root of the selected drive entry; empty when none is selected.
    QString GetSelectedDriveRoot() const;
    // Empties the chapter list and, when the selected drive holds a disc, lists its chapters.
    // Returns what the dialog is to tell: for an empty drive
    // "ドライブにディスクを挿入してください", only while the dialog is the active window, never
    // while it is hidden, as at start-up.
    std::optional<QString> RefreshChapterList(bool dialogActive);
    // RefreshDriveList, then RefreshChapterList: at start-up and on the refresh button.
    std::optional<QString> Refresh(bool dialogActive);
    // Every ".VOB" file under folder (which ends with the delimiter) but VIDEO_TS.VOB, depth
    // first in the file system's order, appended unselected. Symbolic links to folders are not
    // followed.
    static void SearchChapterFiles(const QString& folder, QList<TChapterEntry>& list);
    // Appends a waiting job root/VIDEO_TS/NAME.VOB for each selected chapter, in list order.
    void AddSelectedChapters(ThConvertInfoObjectList& jobs) const;

    // The user's pick of a drive entry (-1 or an index past the list: none). The chapters stay
    // those of the drive before until RefreshChapterList.
    void SelectDrive(int index);
    void SetChapterSelected(int row, bool selected);
    void SetAllChaptersSelected(bool selected);
    bool AnyChapterSelected() const;

  private:
    IOpticalDriveProbe* Probe;
    QList<TDriveEntry> Drives;
    int SelectedDrive = -1;
    QList<TChapterEntry> Chapters;
};
