/*
 * Turns the drives reported by the probe into a drive list, searches the chosen disc for chapter
 * files and makes conversion jobs from the chapters marked as selected. Refreshing the drives
 * settles the selected index, from which both the search and the job paths take their root. After
 * a drive change the chapter list has to be refreshed before jobs are made, or old names are
 * joined to the new root.
 */
#include "sources/ChapterDiscovery.h"

#include <QDir>
#include <algorithm>

#include "assets/UserMessages.h"

TChapterDiscovery::TChapterDiscovery(IOpticalDriveProbe* probe) : Probe(probe) {}

void TChapterDiscovery::RefreshDriveList() {
    const int remembered = SelectedDrive;
    Drives.clear();
    SelectedDrive = -1;
    for (const TOpticalDrive& drive : Probe->Drives())
        Drives.append({drive.Root + u'[' + drive.VolumeLabel + u']', drive.Root});
    if (Drives.isEmpty()) return;
    // With three drives a remembered 2 stays 2; with only two left it matches no entry and the
    // selection stays -1.
    if (remembered <= 0)
        SelectedDrive = 0;
    else if (remembered < Drives.size())
        SelectedDrive = remembered;
}

QString TChapterDiscovery::GetSelectedDriveRoot() const {
    if (SelectedDrive < 0) return QString();
    return Drives[SelectedDrive].Root;
}

std::optional<QString> TChapterDiscovery::RefreshChapterList(bool dialogActive) {
    // Emptied before the checks, so having no drive selected or no disc ready leaves no old
    // chapters behind.
    Chapters.clear();
    const QString root = GetSelectedDriveRoot();
    if (root.isEmpty()) return std::nullopt;
    if (Probe->IsDriveReady(root)) {
        SearchChapterFiles(root, Chapters);
        return std::nullopt;
    }
    if (dialogActive) return Msg::InsertDisc;
    return std::nullopt;
}

std::optional<QString> TChapterDiscovery::Refresh(bool dialogActive) {
    RefreshDriveList();
    return RefreshChapterList(dialogActive);
}

void TChapterDiscovery::SearchChapterFiles(const QString& folder, QList<TChapterEntry>& list) {
    static const QString Extension = QStringLiteral(".VOB");
    static const QString MenuFile = QStringLiteral("VIDEO_TS.VOB");
    // No sorting: the file system's order is the list's order, and a subfolder's chapters come
    // right where the subfolder was met.
    for (const TFolderEntry& entry : ListFolder(folder)) {
        if (entry.IsFolder) {
            // A linked folder is not entered, so a loop of links cannot keep the search going.
            if (!entry.IsLink) SearchChapterFiles(folder + entry.Name + QDir::separator(), list);
        } else if (entry.Name.endsWith(Extension, Qt::CaseSensitive) && entry.Name != MenuFile) {
            // "VTS_01_1.VOB" is kept as "VTS_01_1"; AddSelectedChapters puts the ending back. A
            // file ending in ".vob" does not get here.
            list.append({entry.Name.chopped(Extension.size()), false});
        }
    }
}

void TChapterDiscovery::AddSelectedChapters(ThConvertInfoObjectList& jobs) const {
    // Always the VIDEO_TS folder at the top of the disc, wherever the file was found.
    const QString folder = GetSelectedDriveRoot() + QStringLiteral("VIDEO_TS") + QDir::separator();
    for (const TChapterEntry& chapter : Chapters)
        if (chapter.Selected) jobs.AddConvertFile(folder + chapter.Name + QStringLiteral(".VOB"));
}

void TChapterDiscovery::SelectDrive(int index) {
    // An index out of range becomes -1, so GetSelectedDriveRoot needs to test only for a negative
    // value before it reads the list.
    SelectedDrive = index >= 0 && index < Drives.size() ? index : -1;
}

void TChapterDiscovery::SetChapterSelected(int row, bool selected) {
    if (row >= 0 && row < Chapters.size()) Chapters[row].Selected = selected;
}

void TChapterDiscovery::SetAllChaptersSelected(bool selected) {
    for (TChapterEntry& chapter : Chapters) chapter.Selected = selected;
}

bool TChapterDiscovery::AnyChapterSelected() const {
    return std::any_of(Chapters.begin(), Chapters.end(),
                       [](const TChapterEntry& chapter) { return chapter.Selected; });
}
