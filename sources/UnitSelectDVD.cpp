/*
 * Lets the user pick a drive and chapters, with the discovery model holding the state and the
 * controls showing it. A button or a drive pick changes the model first and then redraws the
 * control from it, with the control's signals held back. Only a selection made in the chapter list
 * itself travels the other way, row by row into the model. OK and Cancel set the flag that the
 * close query answers with.
 */
#include "sources/UnitSelectDVD.h"

#include <QComboBox>
#include <QItemSelection>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include "assets/Assets.h"
#include "assets/ButtonFaces.h"
#include "assets/PaintedCaptions.h"
#include "assets/UserMessages.h"
#include "widgets/FormStyle.h"
#include "widgets/TCaptionLabel.h"
#include "widgets/TCaptionedComboBox.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"
#include "widgets/TPictureLabel.h"

TFormSelectDVD::TFormSelectDVD(TChapterDiscovery& discovery, QWidget* parent)
    : TFormDialog(parent), Model(discovery) {
    InitTessaroAssets();
    setWindowTitle(QStringLiteral("チャプター選択画面"));
    MakeFixedForm(this, 310, 308, false);
    setFont(FormFont());

    ImageBG = MakeControl<TPictureLabel>(this, "ImageBG", {0, 0, 314, 311},
                                         AssetPath(QStringLiteral("bg_selectdvd.png")));
    // Not editable: the user can only pick.
    CBDriveList = MakeControl<TCaptionedComboBox>(this, "CBDriveList", {20, 38, 203, 20});
    PngBtnRefreshChapterList = MakePNGButton(this, "PngBtnRefreshChapterList", {231, 33, 65, 32},
                                             ButtonFaces::RefreshChapterList);
    LBChapter = MakeControl<QListWidget>(this, "LBChapter", {20, 94, 274, 110});
    PngBtnSelectAll =
        MakePNGButton(this, "PngBtnSelectAll", {16, 212, 73, 32}, ButtonFaces::SelectAll);
    PngBtnAnSelectAll =
        MakePNGButton(this, "PngBtnAnSelectAll", {104, 212, 85, 32}, ButtonFaces::AnSelectAll);
    PngBtnOK = MakePNGButton(this, "PngBtnOK", {125, 265, 73, 38}, ButtonFaces::OK);
    PngBtnCancel = MakePNGButton(this, "PngBtnCancel", {212, 265, 84, 38}, ButtonFaces::Cancel);

    // Their captions are painted; the labels over them name the two lists.
    NameByPaintedCaption(CBDriveList, PaintedCaptions::DriveList, "LblDriveList");
    NameByPaintedCaption(LBChapter, PaintedCaptions::Chapter, "LblChapter");

    LBChapter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Row n has to be chapter n of the model, because selections are passed both ways by row
    // number alone.
    LBChapter->setSortingEnabled(false);
    // Puts the background picture behind the other controls, which would otherwise depend on the
    // order they were made in.
    ImageBG->lower();
    // The focus goes in the order the controls were made: the drive, 更新, the chapters, 全選択,
    // 全選択解除, OK, キャンセル; the buttons only with keyboard operation on.
    SetDialogButtons(PngBtnOK, PngBtnCancel);
    PngBtnRefreshChapterList->SetShortcuts({QKeySequence(Qt::Key_F5)});
    PngBtnSelectAll->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_A)});
    PngBtnAnSelectAll->SetShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});

    // activated, not currentIndexChanged: only the user's pick is a drive change.
    connect(CBDriveList, &QComboBox::activated, this, &TFormSelectDVD::CBDriveListChange);
    connect(LBChapter, &QListWidget::itemSelectionChanged, this,
            &TFormSelectDVD::LBChapterSelectionChange);
    connect(PngBtnRefreshChapterList, &TPNGButton::clicked, this,
            &TFormSelectDVD::BtnRefreshChapterListClick);
    connect(PngBtnSelectAll, &TPNGButton::clicked, this, &TFormSelectDVD::BtnSelectAllClick);
    connect(PngBtnAnSelectAll, &TPNGButton::clicked, this, &TFormSelectDVD::BtnAnSelectAllClick);
    connect(PngBtnOK, &TPNGButton::clicked, this, &TFormSelectDVD::BtnOKClick);
    connect(PngBtnCancel, &TPNGButton::clicked, this, &TFormSelectDVD::BtnCancelClick);

    // Both lists are drawn from what the model already holds; no drive is read here, so chapters
    // chosen in an earlier showing appear selected again.
    ShowDriveList();
    ShowChapterList();
}

void TFormSelectDVD::AddSelectedChapters(ThConvertInfoObjectList& jobs) const {
    Model.AddSelectedChapters(jobs);
}

void TFormSelectDVD::CBDriveListChange(int index) {
    // The activated signal also comes when the current entry is picked again; without this return
    // that would read the disc anew and drop the chapter selection.
    if (index == Model.DriveIndex()) return;
    // The model has to know the new drive first, since the refresh below takes the root from it.
    Model.SelectDrive(index);
    {
        // Empty while the disc is read, and behind the message about an empty drive.
        const QSignalBlocker blocker(LBChapter);
        LBChapter->clear();
    }
    RefreshChapterList();
}

void TFormSelectDVD::BtnRefreshChapterListClick() {
    RefreshDriveList();
    RefreshChapterList();
}

void TFormSelectDVD::BtnSelectAllClick() {
    // The model is changed first and the rows are then selected from it, so the list's own change
    // handler is not needed here.
    Model.SetAllChaptersSelected(true);
    ShowChapterSelection();
}

void TFormSelectDVD::BtnAnSelectAllClick() {
    Model.SetAllChaptersSelected(false);
    ShowChapterSelection();
}

void TFormSelectDVD::BtnOKClick() {
    if (!Model.AnyChapterSelected()) {
        TMessageBoxes::ShowInfo(Msg::SelectChapter);
        // Takes back a true left by an earlier OK or Cancel, so the dialog stays open for a
        // choice.
        CloseAllowed = false;
        return;
    }
    // Set before CloseWith, so that a close query made on the way finds permission.
    CloseAllowed = true;
    CloseWith(true);
}

void TFormSelectDVD::BtnCancelClick() {
    CloseAllowed = true;
    CloseWith(false);
}

bool TFormSelectDVD::FormCloseQuery() {
    return CloseAllowed;
}

void TFormSelectDVD::RefreshDriveList() {
    Model.RefreshDriveList();
    ShowDriveList();
}

void TFormSelectDVD::RefreshChapterList() {
    // The box comes up before the rows are redrawn, with the model's list already empty. That is
    // why CBDriveListChange clears the rows itself before it calls this.
    if (const std::optional<QString> message = Model.RefreshChapterList(isActiveWindow()))
        TMessageBoxes::ShowInfo(*message);
    ShowChapterList();
}

void TFormSelectDVD::ShowDriveList() {
    // Filling the list is not the user's pick.
    const QSignalBlocker blocker(CBDriveList);
    CBDriveList->clear();
    for (const TDriveEntry& drive : Model.DriveList()) CBDriveList->addItem(drive.Text, drive.Root);
    // Adding to an empty combo box makes the first entry current by itself, so the model's index
    // is set after filling; -1 leaves no entry current.
    CBDriveList->setCurrentIndex(Model.DriveIndex());
}

void TFormSelectDVD::ShowChapterList() {
    const QSignalBlocker blocker(LBChapter);
    LBChapter->clear();
    for (const TChapterEntry& chapter : Model.ChapterList()) LBChapter->addItem(chapter.Name);
    // Clearing the list dropped its selection too, so it is put back once the new rows exist.
    ShowChapterSelection();
}

void TFormSelectDVD::ShowChapterSelection() {
    // Holds back only the list widget's own signals, so the model is not written with what was
    // just read from it; the selection model still tells the view to repaint.
    const QSignalBlocker blocker(LBChapter);
    // One selection of row ranges rather than one change per row.
    QItemSelection selection;
    const QList<TChapterEntry>& chapters = Model.ChapterList();
    for (int row = 0; row < chapters.size(); ++row) {
        if (!chapters[row].Selected) continue;
        // Extends the range to the end of a run of selected chapters: with rows 1, 2, 3 and 5
        // selected, the ranges are 1 to 3 and 5 to 5.
        int last = row;
        while (last + 1 < chapters.size() && chapters[last + 1].Selected) ++last;
        selection.select(LBChapter->model()->index(row, 0), LBChapter->model()->index(last, 0));
        // Continues after the run, so its rows are not added a second time.
        row = last;
    }
    // Replaces the old selection as a whole; an empty one leaves no row selected.
    LBChapter->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first chosen chapter is the current one: a screen reader entering the list reads it.
    if (!selection.isEmpty())
        LBChapter->selectionModel()->setCurrentIndex(selection.first().topLeft(),
                                                     QItemSelectionModel::NoUpdate);
}

// Copies every row, not just the changed ones, so rows deselected by a plain click are cleared in
// the model as well.
void TFormSelectDVD::LBChapterSelectionChange() {
    for (int row = 0; row < LBChapter->count(); ++row)
        Model.SetChapterSelected(row, LBChapter->item(row)->isSelected());
}
