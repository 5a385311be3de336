#include "sources/ChapterDiscovery.h"

#include <QDir>
#include <algorithm>

#include "platform/UserMessages.h"

TChapterDiscovery::TChapterDiscovery(IOpticalDriveProbe* probe) : Probe(probe) {}

void TChapterDiscovery::RefreshDriveList() {
    const int remembered = DriveIndex;
    DriveList.clear();
    DriveIndex = -1;
    for (const TOpticalDrive& drive : Probe->Drives())
        DriveList.append({drive.Root + u'[' + drive.VolumeLabel + u']', drive.Root});
    if (DriveList.isEmpty()) return;
    if (remembered <= 0)
        DriveIndex = 0;
    else if (remembered < DriveList.size())
        DriveIndex = remembered;
}

QString TChapterDiscovery::GetSelectedDriveRoot() const {
    if (DriveIndex < 0 || DriveIndex >= DriveList.size()) return QString();
    return DriveList[DriveIndex].Root;
}

void TChapterDiscovery::RefreshChapterList() {
    ChapterList.clear();
    const QString root = GetSelectedDriveRoot();
    if (root.isEmpty()) return;
    if (Probe->IsDriveReady(root))
        SearchChapterFiles(root, ChapterList);
    else if (Active && ShowInfo)
        ShowInfo(Msg::InsertDisc);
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
            list.append({entry.Name.chopped(Extension.size()), false});
        }
    }
}

void TChapterDiscovery::AddSelectedChapters(ThConvertInfoObjectList& jobs) const {
    // Always the VIDEO_TS folder at the top of the disc, wherever the file was found.
    const QString folder = GetSelectedDriveRoot() + QStringLiteral("VIDEO_TS") + QDir::separator();
    for (const TChapterEntry& chapter : ChapterList)
        if (chapter.Selected) jobs.AddConvertFile(folder + chapter.Name + QStringLiteral(".VOB"));
}

void TChapterDiscovery::SetAllChaptersSelected(bool selected) {
    for (TChapterEntry& chapter : ChapterList) chapter.Selected = selected;
}

bool TChapterDiscovery::AnyChapterSelected() const {
    return std::any_of(ChapterList.begin(), ChapterList.end(),
                       [](const TChapterEntry& chapter) { return chapter.Selected; });
}
