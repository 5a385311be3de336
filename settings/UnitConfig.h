#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TPNGButton;
class TSettingsStore;
class ThConvertInfoObjectList;

// The settings dialog: carrier, quality preset, output folder and whether that folder is opened
// after a run. It edits the settings fields of the job list in place, and only on OK.
class TFormConfig : public QDialog {
    Q_OBJECT
  public:
    explicit TFormConfig(QWidget* parent = nullptr);

    // Keeps the list, loads the controls from it and shows the dialog modally until it closes.
    void ShowConfig(ThConvertInfoObjectList* list);
    // True when the dialog was last closed with OK, false after Cancel; other closes leave it.
    bool Selected() const { return ClosedWithOK; }

  public slots:
    // Escape and anything else that asks QDialog to reject do nothing: the dialog closes only
    // through OK, Cancel or the window manager.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LoadControls();
    void StoreControls();
    // Rebuilds the quality list for the selected carrier, keeping the position where it can.
    void RefreshQualityList();

    // Event handlers.
    void CBCarrierTypeChange();
    void PngBtnSelectDirClick();
    void LblOpenDirClick();
    void PngBtnOKClick();
    void PngBtnCancelClick();

    ThConvertInfoObjectList* ConvertList = nullptr;  // not owned; handed over by ShowConfig
    bool ClosedWithOK = false;
    bool ShownBefore = false;
    bool LabelPressed = false;

    QLabel* ImageBG;
    QComboBox* CBCarrierType;
    QComboBox* CBConvertQuality;
    QLineEdit* EditSaveDir;
    TPNGButton* PngBtnSelectDir;
    QCheckBox* CBOpenDir;
    QLabel* LblOpenDir;
    TPNGButton* PngBtnOK;
    TPNGButton* PngBtnCancel;
};

// What the main window's settings button does: shows the dialog for the list and, after OK,
// writes the settings. A failed write is shown as an error box; the new settings stay in memory.
void RunConfigDialog(TFormConfig& form, ThConvertInfoObjectList& list, const TSettingsStore& store);
