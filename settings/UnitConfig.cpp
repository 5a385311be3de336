#include "settings/UnitConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "assets/Assets.h"
#include "assets/ButtonFaces.h"
#include "assets/PaintedCaptions.h"
#include "assets/UserMessages.h"
#include "conversion/ConvertPresets.h"
#include "conversion/PathParts.h"
#include "conversion/ThConvertInfo.h"
#include "settings/ProfileFile.h"
#include "settings/TSettingsStore.h"
#include "widgets/FormStyle.h"
#include "widgets/TCaptionLabel.h"
#include "widgets/TCaptionedComboBox.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"
#include "widgets/TPictureLabel.h"

TFormConfig::TFormConfig(QWidget* parent) : TFormDialog(parent) {
    InitTessaroAssets();
    setObjectName(QStringLiteral("FormConfig"));
    setWindowTitle(QStringLiteral("設定"));
    MakeFixedForm(this, 470, 364, false);

    // Made first, so every control lies over it; larger than the client area, cut off.
    ImageBG = MakeControl<TPictureLabel>(this, "ImageBG", {0, 0, 474, 368},
                                         AssetPath(QStringLiteral("bg_config.png")));
    CBCarrierType = MakeControl<TCaptionedComboBox>(this, "CBCarrierType", {120, 29, 137, 20});
    CBConvertQuality =
        MakeControl<TCaptionedComboBox>(this, "CBConvertQuality", {120, 91, 201, 20});
    EditSaveDir = MakeControl<QLineEdit>(this, "EditSaveDir", {105, 160, 251, 20});
    PngBtnSelectDir =
        MakePNGButton(this, "PngBtnSelectDir", {365, 155, 65, 32}, ButtonFaces::SelectDir);
    CBOpenDir = MakeControl<QCheckBox>(this, "CBOpenDir", {105, 188, 16, 17});
    // Nothing drawn of its own: it lies over the painted "変換後に保存先を開く" and makes it
    // clickable, and it is the check box's label to assistive technology.
    LblOpenDir = NameByPaintedCaption(CBOpenDir, PaintedCaptions::OpenDir, "LblOpenDir",
                                      {121, 189, 151, 15});
    // In the free row under the other check box, its text in line with the painted one.
    CBParallel =
        MakeControl<QCheckBox>(this, "CBParallel", {105, 205, 210, 17}, Msg::ParallelCaption);
    // Rows of their own under the painted line, the check boxes' texts in line with the ones
    // above, the list beside its painted caption as the other lists are.
    CBLoudness =
        MakeControl<QCheckBox>(this, "CBLoudness", {105, 239, 120, 17}, Msg::LoudnessCaption);
    CBKeyboard =
        MakeControl<QCheckBox>(this, "CBKeyboard", {105, 256, 210, 17}, Msg::KeyboardCaption);
    CBExisting = MakeControl<TCaptionedComboBox>(this, "CBExisting", {240, 282, 160, 20});
    // The dialog grew downward for them; the buttons keep their distance to its edges.
    PngBtnOK = MakePNGButton(this, "PngBtnOK", {289, 322, 65, 38}, ButtonFaces::OK);
    PngBtnCancel = MakePNGButton(this, "PngBtnCancel", {372, 322, 86, 38}, ButtonFaces::Cancel);

    // The other captions are painted too; their labels make them the controls' names.
    NameByPaintedCaption(CBCarrierType, PaintedCaptions::CarrierType, "LblCarrierType");
    NameByPaintedCaption(CBConvertQuality, PaintedCaptions::ConvertQuality, "LblConvertQuality");
    NameByPaintedCaption(EditSaveDir, PaintedCaptions::SaveDir, "LblSaveDir");
    NameByPaintedCaption(CBExisting, PaintedCaptions::Existing, "LblExisting");

    CBCarrierType->addItems({QStringLiteral("docomo / SoftBank"), QStringLiteral("au")});
    CBCarrierType->setCurrentIndex(0);
    CBExisting->addItems({Msg::ExistingNewName, Msg::ExistingSkip, Msg::ExistingReplace});
    CBExisting->setCurrentIndex(0);
    EditSaveDir->setReadOnly(true);
    QPalette editPalette = EditSaveDir->palette();
    editPalette.setColor(QPalette::Base, editPalette.color(QPalette::Button));
    EditSaveDir->setPalette(editPalette);
    CBOpenDir->setAutoFillBackground(true);
    QPalette boxPalette = CBOpenDir->palette();
    boxPalette.setColor(QPalette::Window, QColor(244, 241, 235));
    CBOpenDir->setPalette(boxPalette);
    LblOpenDir->installEventFilter(this);

    // Compact plain rows, as a pick-only list has; the menu-like rows of some styles are
    // nearly twice as high.
    for (QComboBox* box : {CBCarrierType, CBConvertQuality, CBExisting})
        box->setItemDelegate(new QStyledItemDelegate(box));

    // With keyboard operation on, the folder's button follows the folder.
    setTabOrder(CBConvertQuality, EditSaveDir);
    setTabOrder(EditSaveDir, PngBtnSelectDir);
    setTabOrder(PngBtnSelectDir, CBOpenDir);
    setTabOrder(CBOpenDir, CBCarrierType);
    setTabOrder(CBCarrierType, CBParallel);
    setTabOrder(CBParallel, CBLoudness);
    setTabOrder(CBLoudness, CBKeyboard);
    setTabOrder(CBKeyboard, CBExisting);
    CBConvertQuality->setFocus();

    // activated comes from the user's pick only, never from LoadControls' selection.
    connect(CBCarrierType, &QComboBox::activated, this, [this] { CBCarrierTypeChange(); });
    connect(PngBtnSelectDir, &TPNGButton::clicked, this, [this] { PngBtnSelectDirClick(); });
    connect(PngBtnOK, &TPNGButton::clicked, this, [this] { PngBtnOKClick(); });
    connect(PngBtnCancel, &TPNGButton::clicked, this, [this] { PngBtnCancelClick(); });
    SetDialogButtons(PngBtnOK, PngBtnCancel);

    // The quality list remembers position 0 before its first showing.
    RefreshQualityList();
    CBConvertQuality->setCurrentIndex(0);
}

void TFormConfig::ShowConfig(ThConvertInfoObjectList* list) {
    ConvertList = list;
    LoadControls();
    exec();
}

void TFormConfig::LoadControls() {
    if (ConvertList->CarrierType == 0 || ConvertList->CarrierType == 1) {
        const QSignalBlocker blocker(CBCarrierType);
        CBCarrierType->setCurrentIndex(ConvertList->CarrierType);
    }
    RefreshQualityList();
    const int position = PositionOfCode(ConvertList->ConvertQuality);
    if (position >= 0) {
        // A 3GPP2 code while only the 3GPP entries are listed: no entry selected.
        const QSignalBlocker blocker(CBConvertQuality);
        CBConvertQuality->setCurrentIndex(position < CBConvertQuality->count() ? position : -1);
    }
    EditSaveDir->setText(ConvertList->SaveDir);
    CBOpenDir->setChecked(ConvertList->OpenDir);
    CBParallel->setChecked(ConvertList->Parallel);
    CBLoudness->setChecked(ConvertList->Loudness);
    CBKeyboard->setChecked(ConvertList->Keyboard);
    const int existing = ConvertList->Existing;
    CBExisting->setCurrentIndex(existing < CBExisting->count() ? existing : 0);
}

void TFormConfig::StoreControls() {
    const int carrier = CBCarrierType->currentIndex();
    if (carrier == 0 || carrier == 1) ConvertList->CarrierType = static_cast<std::uint8_t>(carrier);
    const int quality = CBConvertQuality->currentIndex();
    if (quality >= 0) ConvertList->ConvertQuality = CodeOfPosition(quality);
    ConvertList->SaveDir = EditSaveDir->text();
    ConvertList->OpenDir = CBOpenDir->isChecked();
    ConvertList->Parallel = CBParallel->isChecked();
    ConvertList->Loudness = CBLoudness->isChecked();
    ConvertList->Keyboard = CBKeyboard->isChecked();
    ConvertList->Existing =
        static_cast<ThConvertInfoObjectList::TExistingOutput>(CBExisting->currentIndex());
}

void TFormConfig::RefreshQualityList() {
    const int noted = CBConvertQuality->currentIndex();  // -1 when none is selected
    const QSignalBlocker blocker(CBConvertQuality);
    CBConvertQuality->clear();
    const int count = PresetCountForCarrierPosition(CBCarrierType->currentIndex());
    const auto presets = ConvertPresets();
    for (int i = 0; i < count; ++i)
        CBConvertQuality->addItem(QString::fromUtf8(presets[static_cast<size_t>(i)].ListText));
    // "None" survives the rebuild: QComboBox would otherwise force the first entry.
    if (noted < count)
        CBConvertQuality->setCurrentIndex(noted);
    else
        CBConvertQuality->setCurrentIndex(count > 0 ? 0 : -1);
}

void TFormConfig::CBCarrierTypeChange() {
    RefreshQualityList();
}

void TFormConfig::PngBtnSelectDirClick() {
    const std::optional<QString> folder = TMessageBoxes::ChooseFolder(this, Msg::ChooseSaveDir);
    if (!folder) return;
    // Such a folder would be used or read back cut short: the old one stays.
    if (IsUnusablePath(*folder, TPathKind::OutputFolder)) {
        TMessageBoxes::ShowInfo(Msg::SaveDirUnusableName);
        return;
    }
    const QString saveDir = IncludeTrailingDelimiter(QDir::toNativeSeparators(*folder));
    // config.ini would give it back cut short, as another folder that does not exist (Linux
    // paths may run to 4096 bytes).
    if (!FitsProfileValue(saveDir)) {
        TMessageBoxes::ShowInfo(Msg::SaveDirTooLong);
        return;
    }
    EditSaveDir->setText(saveDir);
}

void TFormConfig::LblOpenDirClick() {
    CBOpenDir->setChecked(!CBOpenDir->isChecked());
}

void TFormConfig::PngBtnOKClick() {
    // The run reads the settings as it goes: what it uses is not changed under it.
    if (SettingsInUse && SettingsInUse()) {
        CloseWith(false);
        return;
    }
    StoreControls();
    CloseWith(true);
}

void TFormConfig::PngBtnCancelClick() {
    CloseWith(false);
}

bool TFormConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched != LblOpenDir) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Taking the press makes the label receive the release. The second press of a
            // double-click is no click of its own, so a double-click toggles once.
            const bool left = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            LabelPressed = left && event->type() == QEvent::MouseButtonPress;
            return left;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = LabelPressed && mouse->button() == Qt::LeftButton &&
                               LblOpenDir->rect().contains(mouse->position().toPoint());
            LabelPressed = false;
            if (click) LblOpenDirClick();
            return true;
        }
        default:
            return QDialog::eventFilter(watched, event);
    }
}

void RunConfigDialog(TFormConfig& form, ThConvertInfoObjectList& list,
                     const TSettingsStore& store) {
    form.ShowConfig(&list);
    if (!form.Selected()) return;
    try {
        store.SaveConfig(list);
    } catch (const TUserError& error) {
        TMessageBoxes::ShowError(error.Text());
    }
}
