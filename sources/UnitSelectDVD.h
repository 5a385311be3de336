#pragma once

#include "sources/ChapterDiscovery.h"
#include "widgets/TFormDialog.h"

class QComboBox;
class QLabel;
class QListWidget;
class TPNGButton;

// The chapter selection dialog: pick a drive and chapters of the DVD-Video disc in it. A window
// over the chapter discovery, which holds the lists and the chapter selection from one showing
// to the next. It closes only when CanCloseForm says so: after OK with a chapter selected, or
// after Cancel.
class TFormSelectDVD : public TFormDialog {
    Q_OBJECT
  public:
    // Shows the discovery's lists as they are. The discovery is not owned and must outlive the
    // dialog.
    explicit TFormSelectDVD(TChapterDiscovery& discovery, QWidget* parent = nullptr);

    // The answer to every close request.
    bool CanCloseForm() const { return CloseAllowed; }

    // Appends a waiting job for each selected chapter, in chapter-list order.
    void AddSelectedChapters(ThConvertInfoObjectList& jobs) const;

    // The drive list, the chapter list and their selections; the controls mirror it.
    const TChapterDiscovery& Discovery() const { return Model; }

  protected:
    bool FormCloseQuery() override;

  private:
    void CBDriveListChange(int index);
    void BtnRefreshChapterListClick();
    void BtnSelectAllClick();
    void BtnAnSelectAllClick();
    void BtnOKClick();
    void BtnCancelClick();

    void RefreshDriveList();
    void RefreshChapterList();
    void ShowDriveList();
    void ShowChapterList();
    void ShowChapterSelection();
    void LBChapterSelectionChange();

    QLabel* ImageBG = nullptr;
    QComboBox* CBDriveList = nullptr;
    TPNGButton* PngBtnRefreshChapterList = nullptr;
    QListWidget* LBChapter = nullptr;
    TPNGButton* PngBtnSelectAll = nullptr;
    TPNGButton* PngBtnAnSelectAll = nullptr;
    TPNGButton* PngBtnOK = nullptr;
    TPNGButton* PngBtnCancel = nullptr;

    TChapterDiscovery& Model;
    bool CloseAllowed = false;
};
