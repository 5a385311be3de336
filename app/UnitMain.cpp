#include "app/UnitMain.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSessionManager>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QUrl>
#include <algorithm>

#include "app/TConvertListModel.h"
#include "app/TRunAnnouncer.h"
#include "assets/Assets.h"
#include "assets/ButtonFaces.h"
#include "assets/MainBackground.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "settings/UnitConfig.h"
#include "sources/FileIntake.h"
#include "sources/UnitSelectDVD.h"
#include "system/DesktopNotification.h"
#include "system/TaskbarProgress.h"
#include "widgets/FormStyle.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"
#include "widgets/TStatusLabel.h"

namespace {

constexpr int FileNameColumnMinWidth = 180;
constexpr int StatusColumnWidth = 110;

// The list's column header. Qt sizes header sections with a bold copy of the font, for
// highlighted sections; ours are never highlighted, and the bold face of a CJK font is megabytes
// read at start-up for nothing. Otherwise as Qt does it.
class TListHeader : public QHeaderView {
  public:
    using QHeaderView::QHeaderView;

  protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        if (!model()) return QHeaderView::sectionSizeFromContents(logicalIndex);
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

// To assistive technology the main window is a window (a frame) titled with its caption; as a
// plain widget it would be a client area, under which screen readers look for no title and no
// status bar.
QAccessibleInterface* AccessibleMainWindow(const QString& className, QObject* object) {
    if (className == QLatin1String("TFormMain") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// The background, painted by code where it is needed (assets/MainBackground.cpp).
class TMainBackground : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintMainBackground(painter);
    }
};

}  // namespace

TFormMain::TFormMain(const QString& documentsDir, QWidget* parent) : QWidget(parent) {
    FormCreate(documentsDir);
}

TFormMain::~TFormMain() {
    // The run, the view and its model read ConvertList; let them go before the list does. The
    // list's parts stop reporting to eventFilter first: they are destroyed with the view, after
    // it has stopped being a view.
    delete ConvertRun;
    ConvertRun = nullptr;
    ListViewport->removeEventFilter(this);
    ListHeader->removeEventFilter(this);
    ListViewConvertFile->removeEventFilter(this);
    delete ListViewConvertFile;
    ListViewConvertFile = nullptr;
    delete ListModel;
    ListModel = nullptr;
}

void TFormMain::FormCreate(const QString& documentsDir) {
    InitTessaroAssets();
    static const bool accessible = (QAccessible::installFactory(AccessibleMainWindow), true);
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(Msg::ApplicationTitle);
    MakeFixedForm(this, 607, 224, true);

    ImageBG = MakeControl<TMainBackground>(this, "ImageBG", {0, 0, 608, 225});
    PngBtnAddFile = MakePNGButton(this, "PngBtnAddFile", {8, 10, 130, 38}, ButtonFaces::AddFile);
    PngBtnAddDVD = MakePNGButton(this, "PngBtnAddDVD", {5, 54, 136, 40}, ButtonFaces::AddDVD);
    PngBtnConfig = MakePNGButton(this, "PngBtnConfig", {10, 107, 126, 42}, ButtonFaces::Config);
    PngBtnListDelete =
        MakePNGButton(this, "PngBtnListDelete", {9, 148, 129, 34}, ButtonFaces::ListDelete);
    PngBtnConvertCancel =
        MakePNGButton(this, "PngBtnConvertCancel", {11, 192, 65, 21}, ButtonFaces::ConvertCancel);
    PngBtnConvertMovie =
        MakePNGButton(this, "PngBtnConvertMovie", {476, 36, 127, 118}, ButtonFaces::ConvertMovie);
    // As far as the window's right margin: the percentage and the time left follow the position.
    LblSituation = MakeControl<TStatusLabel>(this, "LblSituation", {85, 194, 514, 12});
    ListViewConvertFile =
        MakeControl<TConvertListView>(this, "ListViewConvertFile", {152, 10, 314, 170});

    connect(PngBtnAddFile, &TPNGButton::clicked, this, &TFormMain::PngBtnAddFileClick);
    connect(PngBtnAddDVD, &TPNGButton::clicked, this, &TFormMain::PngBtnAddDVDClick);
    connect(PngBtnConfig, &TPNGButton::clicked, this, &TFormMain::PngBtnConfigClick);
    connect(PngBtnListDelete, &TPNGButton::clicked, this, &TFormMain::PngBtnListDeleteClick);
    connect(PngBtnConvertMovie, &TPNGButton::clicked, this, &TFormMain::BtnConvertClick);
    connect(PngBtnConvertCancel, &TPNGButton::clicked, this, &TFormMain::PngBtnConvertCancelClick);

    LblSituation->setAccessibleDescription(Msg::SituationName);
    LblSituation->setAttribute(Qt::WA_TranslucentBackground);
    LblSituation->setFocusPolicy(Qt::NoFocus);

    ConvertList = std::make_unique<ThConvertInfoObjectList>();
    ListModel = new TConvertListModel(ConvertList.get(), this);

    ListViewConvertFile->setAccessibleName(Msg::ConvertListName);
    auto* listHeader = new TListHeader(Qt::Horizontal, ListViewConvertFile);
    QString headerTexts;
    for (int column = 0; column < ListModel->columnCount(); ++column)
        headerTexts += ListModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    listHeader->setFont(FontWithoutFallbacks(listHeader->font(), headerTexts));
    ListViewConvertFile->setHorizontalHeader(listHeader);
    ListViewConvertFile->setModel(ListModel);
    ListViewConvertFile->setItemDelegateForColumn(1,
                                                  new TConvertStatusDelegate(ListViewConvertFile));
    ListViewConvertFile->setShowGrid(true);
    ListViewConvertFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewConvertFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewConvertFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewConvertFile->setSortingEnabled(false);
    ListViewConvertFile->setWordWrap(false);
    ListViewConvertFile->setTabKeyNavigation(false);
    ListViewConvertFile->setTextElideMode(Qt::ElideRight);
    ListViewConvertFile->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = ListViewConvertFile->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(QFontMetrics(FormFont()).height() + 5);
    QHeaderView* header = ListViewConvertFile->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(StatusColumnWidth);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(0, FileNameColumnMinWidth);
    header->resizeSection(1, StatusColumnWidth);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        // The file-name column widens but never narrows below its first width.
        if (section == 0 && size < FileNameColumnMinWidth)
            header->resizeSection(0, FileNameColumnMinWidth);
    });
    // The selection stays visible when the list loses the focus.
    QPalette palette = ListViewConvertFile->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListViewConvertFile->setPalette(palette);
    // Files dropped anywhere on the list view count, its header included.
    ListViewport = ListViewConvertFile->viewport();
    ListHeader = header;
    ListViewport->installEventFilter(this);
    ListHeader->installEventFilter(this);
    ListViewConvertFile->installEventFilter(this);
    ListViewConvertFile->setFocus();

    // Keyboard operation, when it is on: each button has its key (the round of Tab is in
    // focusNextPrevChild).
    PngBtnAddFile->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_O)});
    PngBtnAddDVD->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_D)});
    PngBtnConfig->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    PngBtnListDelete->SetShortcuts({QKeySequence(Qt::Key_Delete)});
    PngBtnConvertMovie->SetShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Enter),
         QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter),
         QKeySequence(Qt::CTRL | Qt::Key_Return)});
    PngBtnConvertCancel->SetShortcuts(
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)});

    // The run tells, the window shows.
    ConvertRun = new TConvertRun(*ConvertList, this);
    connect(ConvertRun, &TConvertRun::ListChanged, this, &TFormMain::RefreshListView);
    // The label's text, the converting rows' shares, the whole run's on the task bar.
    Taskbar = std::make_unique<TTaskbarProgress>([this] { return quintptr(internalWinId()); });
    connect(ConvertRun, &TConvertRun::ProgressChanged, this, [this](const TRunProgress& progress) {
        ListModel->ShowProgress(progress.Jobs);
        SituationText = progress.Text;
        ShowSituation();
        Taskbar->Show(progress.Done, progress.JobsLeft, progress.AnyFailed);
    });
    connect(ConvertRun, &TConvertRun::StateChanged, this, &TFormMain::ShowRunState);
    // What a screen reader hears of the run without asking, and the desktop's notification:
    // both before the completion box, which the screen reader reads next.
    new TRunAnnouncer(*ConvertList, *ConvertRun, this);
    Notification = std::make_unique<TDesktopNotification>();
    connect(ConvertRun, &TConvertRun::Completed, this, [this] { TellRunEnded(false); });
    // What the run tells, as boxes: "情報" ones, and the converter's start failure as an error.
    connect(ConvertRun, &TConvertRun::FinishedJobsLeaving, this, &TMessageBoxes::ShowInfo);
    connect(ConvertRun, &TConvertRun::NothingToConvert, this, &TMessageBoxes::ShowInfo);
    connect(ConvertRun, &TConvertRun::ConverterNotStarted, this, &TMessageBoxes::ShowError);
    connect(ConvertRun, &TConvertRun::PartialOutputKept, this, &TMessageBoxes::ShowInfo);
    // The end of a run brings the window to the front, then says so; the run goes idle after.
    connect(ConvertRun, &TConvertRun::Completed, this, [this](const QString& text) {
        RestoreApplication();
        TMessageBoxes::ShowInfo(text);
    });
    connect(ConvertRun, &TConvertRun::OpenFolderRequested, this,
            [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    connect(ConvertRun, &TConvertRun::Finished, this, [this](bool cancelled) {
        Taskbar->Hide();
        if (cancelled) TellRunEnded(true);
    });

    // The desktop session asks before it ends; during a run the answer is no.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!ConvertRun->IsConverting()) return;
        if (manager.allowsInteraction()) {
            TMessageBoxes::ShowInfo(Msg::CannotQuit);
            manager.release();
        }
        manager.cancel();
    });

    if (documentsDir.isEmpty())
        Settings.InitDirectories();
    else
        Settings.InitDirectories(documentsDir);
    Settings.LoadConfig(*ConvertList);
    SetConverting(false);
    ApplyKeyboardSetting();
}

void TFormMain::ApplyKeyboardSetting() {
    const bool on = ConvertList->Keyboard;
    const bool buttonHadFocus = qobject_cast<TPNGButton*>(focusWidget()) != nullptr;
    for (TPNGButton* button : {PngBtnAddFile, PngBtnAddDVD, PngBtnConfig, PngBtnListDelete,
                               PngBtnConvertMovie, PngBtnConvertCancel})
        button->SetKeyboardOperable(on);
    if (buttonHadFocus && !on) ListViewConvertFile->setFocus();
    if (FormSelectDVD) FormSelectDVD->SetKeyboardOperable(on);
    if (FormConfig) FormConfig->SetKeyboardOperable(on);
}

bool TFormMain::focusNextPrevChild(bool next) {
    // Down the left panel, into the list, to the convert button and the stop button. Kept here:
    // Qt 6.4 cannot put a widget after the list in the focus chain, whose parts come along.
    const QList<QWidget*> round{PngBtnAddFile,      PngBtnAddDVD,        PngBtnConfig,
                                PngBtnListDelete,   ListViewConvertFile, PngBtnConvertMovie,
                                PngBtnConvertCancel};
    const qsizetype at = round.indexOf(focusWidget());
    if (at < 0) return QWidget::focusNextPrevChild(next);
    for (qsizetype step = 1; step < round.size(); ++step) {
        QWidget* candidate = round[(at + (next ? step : round.size() - step)) % round.size()];
        if (candidate->isEnabled() && candidate->isVisible() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void TFormMain::ShowFailureReason() {
    const QModelIndex current = ListViewConvertFile->currentIndex();
    if (!current.isValid() || current.row() >= ConvertList->Count()) return;
    const QString reason = ConvertList->GetInfo(current.row())->Reason();
    if (!reason.isEmpty()) TMessageBoxes::ShowInfo(reason);
}

void TFormMain::AddConvertFile(const QString& path) {
    ConvertList->AddConvertFile(path);
}

void TFormMain::RefreshListView() {
    ListModel->Rebuild();
}

void TFormMain::ShowRunState(TRunState state) {
    SetConverting(state != TRunState::Idle);
    if (state == TRunState::Idle) ListModel->ShowProgress({});
    // A cancel under way cannot be asked for again.
    if (state == TRunState::Canceling) PngBtnConvertCancel->setEnabled(false);
}

void TFormMain::SetConverting(bool converting) {
    PngBtnAddFile->setEnabled(!converting);
    PngBtnAddDVD->setEnabled(!converting);
    PngBtnListDelete->setEnabled(!converting);
    PngBtnConfig->setEnabled(!converting);
    PngBtnConvertMovie->setEnabled(!converting);
    PngBtnConvertCancel->setEnabled(converting);
    AcceptingDrops = !converting;
    ListViewport->setAcceptDrops(!converting);
    ListHeader->setAcceptDrops(!converting);
}

void TFormMain::ShowSituation() {
    LblSituation->setText(SituationText);
}

// A run that ends while the user works in another program: the desktop tells how it ended, and
// the task bar entry asks for attention.
void TFormMain::TellRunEnded(bool cancelled) {
    if (QApplication::activeWindow()) return;
    TRunOutcome outcome;
    outcome.Cancelled = cancelled;
    for (int i = 0; i < ConvertList->Count(); ++i) {
        outcome.Converted += ConvertList->GetInfo(i)->Status == csConverted;
        outcome.Failed += ConvertList->GetInfo(i)->Status == csFailed;
    }
    Notification->Show(RunEndNoticeText(outcome));
    QApplication::alert(this);
}

// --- list editing ----------------------------------------------------------------------------

void TFormMain::PngBtnListDeleteClick() {
    if (ConvertRun->IsConverting()) return;
    QItemSelectionModel* selection = ListViewConvertFile->selectionModel();
    if (!selection->hasSelection()) {
        TMessageBoxes::ShowInfo(Msg::SelectToDelete);
        return;
    }
    // A run that started while the question was open holds these jobs.
    if (!TMessageBoxes::Confirm(Msg::ConfirmDelete) || ConvertRun->IsConverting()) return;
    // One pass over the selection ranges instead of asking row by row: long lists stay quick.
    std::vector<bool> selected(static_cast<size_t>(ConvertList->Count()), false);
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row < ConvertList->Count()) selected[static_cast<size_t>(row)] = true;
    ConvertList->DeleteInfos(selected);
    RefreshListView();
}

void TFormMain::SetChapterDiscovery(TChapterDiscovery* chapters) {
    Chapters = chapters;
    ConvertRun->DiscDrives = chapters ? chapters->DriveProbe() : nullptr;
}

bool TFormMain::FormCloseQuery() {
    if (!ConvertRun->IsConverting()) return true;
    TMessageBoxes::ShowInfo(Msg::CannotQuit);
    return false;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// --- file intake -----------------------------------------------------------------------------

void TFormMain::PngBtnAddFileClick() {
    if (ConvertRun->IsConverting()) return;
    const std::optional<QString> path =
        TMessageBoxes::ChooseOpenFile(this, MyDocumentsDir(), SourceDialogNameFilter());
    // Nothing joins a run that started while the chooser was open.
    if (!path || ConvertRun->IsConverting()) return;
    AddConvertFile(*path);
    RefreshListView();
}

void TFormMain::DropFiles(const QList<QUrl>& urls) {
    // Taken in after it arrived: a run that started in between refuses it, as it refuses a
    // drop during the run.
    if (ConvertRun->IsConverting()) return;
    // Each box comes when its first cause is met, with the files before it already taken.
    const TDropIntake intake = TakeDrop(urls);
    qsizetype taken = 0;
    for (qsizetype i = 0; i < intake.Messages.size(); ++i) {
        for (; taken < intake.MessageAfter[i]; ++taken) AddConvertFile(intake.Files[taken]);
        TMessageBoxes::ShowInfo(intake.Messages[i]);
        if (ConvertRun->IsConverting()) {
            RefreshListView();
            return;
        }
    }
    for (; taken < intake.Files.size(); ++taken) AddConvertFile(intake.Files[taken]);
    RefreshListView();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListViewConvertFile) {
        // With keyboard operation, the context key (or Shift+F10) tells why the row failed.
        if (event->type() != QEvent::KeyPress || !ConvertList->Keyboard)
            return QWidget::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            if (!key->isAutoRepeat()) ShowFailureReason();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != ListViewport && watched != ListHeader)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptingDrops && !DroppedLocalFiles(drag->mimeData()->urls()).isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!AcceptingDrops) {
                drop->ignore();
                return true;
            }
            const QList<QUrl> urls = drop->mimeData()->urls();
            drop->acceptProposedAction();
            // Taken in after the drag has ended: the message box of an unsupported file must
            // not hold the file manager that is still waiting for its drop to finish.
            if (!DroppedLocalFiles(urls).isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, urls] { DropFiles(urls); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// --- dialogs ---------------------------------------------------------------------------------

void TFormMain::PngBtnAddDVDClick() {
    if (!Chapters || ConvertRun->IsConverting()) return;
    // Built on first use; its lists were filled at start-up.
    if (!FormSelectDVD) FormSelectDVD = new TFormSelectDVD(*Chapters, this);
    FormSelectDVD->SetKeyboardOperable(ConvertList->Keyboard);
    FormSelectDVD->exec();
    // Nothing joins a run that started while the dialog was open.
    if (!FormSelectDVD->Selected() || ConvertRun->IsConverting()) return;
    FormSelectDVD->AddSelectedChapters(*ConvertList);
    RefreshListView();
}

void TFormMain::PngBtnConfigClick() {
    if (ConvertRun->IsConverting()) return;
    if (!FormConfig) {
        FormConfig = new TFormConfig(this);
        FormConfig->SetSettingsInUse([this] { return ConvertRun->IsConverting(); });
    }
    FormConfig->SetKeyboardOperable(ConvertList->Keyboard);
    RunConfigDialog(*FormConfig, *ConvertList, Settings);
    if (FormConfig->Selected()) ApplyKeyboardSetting();
}

// --- the run ---------------------------------------------------------------------------------

void TFormMain::BtnConvertClick() {
    ConvertRun->BtnConvertClick();
}

void TFormMain::PngBtnConvertCancelClick() {
    if (TMessageBoxes::Confirm(Msg::ConfirmCancel)) ConvertRun->PngBtnConvertCancelClick();
}

void TFormMain::RestoreApplication() {
    if (isMinimized() || !isVisible()) showNormal();
    raise();
    activateWindow();
}
