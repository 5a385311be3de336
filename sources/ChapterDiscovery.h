#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "conversion/ThConvertInfo.h"
#include "platform/OpticalDrives.h"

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
// the chosen drive, and the jobs made from the chosen chapters. The dialog mirrors these lists.
class TChapterDiscovery {
  public:
    // The probe is not owned and must outlive this object.
    explicit TChapterDiscovery(IOpticalDriveProbe* probe);

    QList<TDriveEntry> DriveList;
    int DriveIndex = -1;  // the selected drive entry; -1 when none
    QList<TChapterEntry> ChapterList;
    // Whether the dialog is the active window; only RefreshChapterList reads it.
    bool Active = false;
    // Where the "情報" messages go; the dialog wires it to the application's message box.
    std::function<void(const QString&)> ShowInfo;

    // Lists the optical drives again and keeps the selection by position: a remembered index
    // above 0 stays (none when the new list is shorter), otherwise the first entry is selected.
    void RefreshDriveList();
    // The root of the selected drive entry; empty when none is selected.
    QString GetSelectedDriveRoot() const;
    // Empties the chapter list and, when the selected drive holds a disc, lists its chapters.
    void RefreshChapterList();
    // Every ".VOB" file under folder (which ends with the delimiter) but VIDEO_TS.VOB, depth
    // first in the file system's order, appended unselected. Symbolic links to folders are not
    // followed.
    static void SearchChapterFiles(const QString& folder, QList<TChapterEntry>& list);
    // Appends a waiting job root/VIDEO_TS/NAME.VOB for each selected chapter, in list order.
    void AddSelectedChapters(ThConvertInfoObjectList& jobs) const;

    void SetAllChaptersSelected(bool selected);
    bool AnyChapterSelected() const;

  private:
    IOpticalDriveProbe* Probe;
};
