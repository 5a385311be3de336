#pragma once

#include <functional>

#include "widgets/TFormDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TPNGButton;
class TSettingsStore;
class ThConvertInfoObjectList;

// The settings dialog: carrier, quality preset, output folder, whether that folder is opened
// after a run, whether several files convert at once, even loudness, the keyboard, and what to do
// with an output name that is taken. It edits the settings fields of the job list in place, and
// only on OK. It closes through OK, Cancel or the window manager; Selected tells
// which (TFormDialog).
class TFormConfig : public TFormDialog {
    Q_OBJECT
  public:
    explicit TFormConfig(QWidget* parent = nullptr);

    // Keeps the list, loads the controls from it and shows the dialog modally until it closes.
    void ShowConfig(ThConvertInfoObjectList* list);
    // Asked at OK: while it answers true (a run has started since the dialog opened), OK changes
    // nothing and closes the dialog as キャンセル does.
    void SetSettingsInUse(std::function<bool()> inUse) { SettingsInUse = std::move(inUse); }

  protected:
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
    std::function<bool()> SettingsInUse;
    bool LabelPressed = false;

    QLabel* ImageBG;
    QComboBox* CBCarrierType;
    QComboBox* CBConvertQuality;
    QLineEdit* EditSaveDir;
    TPNGButton* PngBtnSelectDir;
    QCheckBox* CBOpenDir;
    QLabel* LblOpenDir;
    QCheckBox* CBParallel;  // several files at once; a caption of its own
    QCheckBox* CBLoudness;  // even loudness; a caption of its own
    QCheckBox* CBKeyboard;  // the buttons by keyboard too; a caption of its own
    QComboBox* CBExisting;  // what to do with a taken output name, in the setting's order
    TPNGButton* PngBtnOK;
    TPNGButton* PngBtnCancel;
};

// What the main window's settings button does: shows the dialog for the list and, after OK,
// writes the settings. A failed write is shown as an error box; the new settings stay in memory.
void RunConfigDialog(TFormConfig& form, ThConvertInfoObjectList& list, const TSettingsStore& store);
