#include "app/UnitMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "app/TConvertListModel.h"
#include "assets/Assets.h"
#include "conversion/ConvertCommand.h"
#include "conversion/ProgressText.h"
#include "platform/FormStyle.h"
#include "platform/TDosCommand.h"
#include "platform/TMessageBoxes.h"
#include "platform/TPNGButton.h"
#include "platform/UserMessages.h"
#include "settings/UnitConfig.h"
#include "sources/FileIntake.h"
#include "sources/UnitSelectDVD.h"

namespace {

constexpr int FileNameColumnMinWidth = 180;
constexpr int StatusColumnWidth = 110;
// A stopped converter may hold its output a moment longer; give up after this.
constexpr int DeleteRetryMs = 5000;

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

// The local files of a drop, in the order given; other addresses are not files to convert.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
}

}  // namespace

QString FindConverterProgram() {
#ifdef Q_OS_WIN
    const QString bundled = QCoreApplication::applicationDirPath() + "/lib/ffmpeg.exe";
#else
    const QString bundled = QCoreApplication::applicationDirPath() + "/lib/ffmpeg";
#endif
    const QFileInfo info(bundled);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return onPath.isEmpty() ? QStringLiteral("ffmpeg") : onPath;
}

TFormMain::TFormMain(const QString& documentsDir, QWidget* parent) : QWidget(parent) {
    FormCreate(documentsDir);
}

TFormMain::~TFormMain() {
    // The view and its model read ConvertList; let them go before the list does. Its parts stop
    // reporting to eventFilter first: they are destroyed with the view, after it has stopped
    // being a view.
    ListViewConvertFile->viewport()->removeEventFilter(this);
    ListViewConvertFile->horizontalHeader()->removeEventFilter(this);
    delete ListViewConvertFile;
    ListViewConvertFile = nullptr;
    delete ListModel;
    ListModel = nullptr;
}

void TFormMain::FormCreate(const QString& documentsDir) {
    InitTessaroAssets();
    setWindowTitle(Msg::ApplicationTitle);
    MakeFixedForm(this, 607, 224, true);

    ImageBG = new QLabel(this);
    ImageBG->setGeometry(0, 0, 608, 225);
    ImageBG->setPixmap(AssetPixmap(QStringLiteral("bg_main.png")));

    PngBtnAddFile =
        MakePNGButton(this, QRect(8, 10, 130, 38), AssetPath(QStringLiteral("btn_addfile")), true);
    PngBtnAddDVD =
        MakePNGButton(this, QRect(5, 54, 136, 40), AssetPath(QStringLiteral("btn_adddvd")), true);
    PngBtnConfig =
        MakePNGButton(this, QRect(10, 107, 126, 42), AssetPath(QStringLiteral("btn_config")), true);
    PngBtnListDelete = MakePNGButton(this, QRect(9, 148, 129, 34),
                                     AssetPath(QStringLiteral("btn_listdelete")), true);
    PngBtnConvertCancel = MakePNGButton(this, QRect(11, 192, 65, 21),
                                        AssetPath(QStringLiteral("btn_convertcancel")), true);
    PngBtnConvertMovie = MakePNGButton(this, QRect(476, 36, 127, 118),
                                       AssetPath(QStringLiteral("btn_convertmovie")), true);
    connect(PngBtnAddFile, &TPNGButton::clicked, this, &TFormMain::PngBtnAddFileClick);
    connect(PngBtnAddDVD, &TPNGButton::clicked, this, &TFormMain::PngBtnAddDVDClick);
    connect(PngBtnConfig, &TPNGButton::clicked, this, &TFormMain::PngBtnConfigClick);
    connect(PngBtnListDelete, &TPNGButton::clicked, this, &TFormMain::PngBtnListDeleteClick);
    connect(PngBtnConvertMovie, &TPNGButton::clicked, this, &TFormMain::BtnConvertClick);
    connect(PngBtnConvertCancel, &TPNGButton::clicked, this, &TFormMain::PngBtnConvertCancelClick);

    LblSituation = new QLabel(this);
    LblSituation->setGeometry(85, 194, 369, 12);
    LblSituation->setAttribute(Qt::WA_TranslucentBackground);
    LblSituation->setFocusPolicy(Qt::NoFocus);

    ConvertList = std::make_unique<ThConvertInfoObjectList>();
    ListModel = new TConvertListModel(ConvertList.get(), this);

    ListViewConvertFile = new QTableView(this);
    ListViewConvertFile->setHorizontalHeader(new TListHeader(Qt::Horizontal, ListViewConvertFile));
    ListViewConvertFile->setGeometry(152, 10, 314, 170);
    ListViewConvertFile->setModel(ListModel);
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
    ListViewConvertFile->viewport()->installEventFilter(this);
    header->installEventFilter(this);
    ListViewConvertFile->setFocus();

    DosCommandConvert = new TDosCommand(this);
    DosCommandConvert->OnNewLine = [this](TDosCommand* sender, const QString& line,
                                          TOutputType type) {
        DosCommandConvertNewLine(sender, line, type);
    };
    DosCommandConvert->OnTerminated = [this](TDosCommand* sender, quint32 exitCode) {
        DosCommandConvertTerminated(sender, exitCode);
    };
    DosCommandConvert->OnStartFailed = [](TDosCommand*, const QString& commandLine,
                                          const QString&) {
        TMessageBoxes::ShowError(commandLine + Msg::DoesNotExist);
    };
    ConverterProgram = FindConverterProgram();
    OpenFolder = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };

    // The desktop session asks before it ends; during a run the answer is no.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (PngBtnConvertMovie->isEnabled()) return;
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
}

void TFormMain::AddConvertFile(const QString& path) {
    ConvertList->AddConvertFile(path);
}

void TFormMain::RefreshListView() {
    ListModel->Rebuild();
}

void TFormMain::SetConverting(bool converting) {
    PngBtnAddFile->setEnabled(!converting);
    PngBtnAddDVD->setEnabled(!converting);
    PngBtnListDelete->setEnabled(!converting);
    PngBtnConfig->setEnabled(!converting);
    PngBtnConvertMovie->setEnabled(!converting);
    PngBtnConvertCancel->setEnabled(converting);
    AcceptingDrops = !converting;
    ListViewConvertFile->viewport()->setAcceptDrops(!converting);
    ListViewConvertFile->horizontalHeader()->setAcceptDrops(!converting);
}

void TFormMain::ShowSituation() {
    LblSituation->setText(SituationText);
}

QString TFormMain::GetUniqueFileName(const QString& path) const {
    return ::GetUniqueFileName(path);
}

QString TFormMain::SecondsToText(int secs) {
    return ::SecondsToText(secs);
}

// --- list editing ----------------------------------------------------------------------------

void TFormMain::PngBtnListDeleteClick() {
    QItemSelectionModel* selection = ListViewConvertFile->selectionModel();
    if (!selection->hasSelection()) {
        TMessageBoxes::ShowInfo(Msg::SelectToDelete);
        return;
    }
    if (!TMessageBoxes::Confirm(Msg::ConfirmDelete)) return;
    // One pass over the selection ranges instead of asking row by row: long lists stay quick.
    std::vector<bool> selected(static_cast<size_t>(ConvertList->Count()), false);
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row < ConvertList->Count()) selected[static_cast<size_t>(row)] = true;
    ConvertList->DeleteInfos(selected);
    RefreshListView();
}

bool TFormMain::FormCloseQuery() {
    if (PngBtnConvertMovie->isEnabled()) return true;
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
    const std::optional<QString> path =
        TMessageBoxes::ChooseOpenFile(this, MyDocumentsDir(), SourceDialogNameFilter());
    if (!path) return;
    AddConvertFile(*path);
    RefreshListView();
}

void TFormMain::DropFiles(const QStringList& paths) {
    bool warned = false;
    for (const QString& path : paths) {
        if (IsAcceptedDropFile(path)) {
            AddConvertFile(path);
        } else if (!warned) {
            TMessageBoxes::ShowInfo(Msg::UnsupportedDrop);
            warned = true;
        }
    }
    RefreshListView();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ListViewConvertFile->viewport() &&
        watched != ListViewConvertFile->horizontalHeader())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptingDrops && LocalFiles(drag->mimeData()).size() > 0)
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
            const QStringList paths = LocalFiles(drop->mimeData());
            drop->acceptProposedAction();
            // Taken in after the drag has ended: the message box of an unsupported file must
            // not hold the file manager that is still waiting for its drop to finish.
            if (!paths.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, paths] { DropFiles(paths); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// --- dialogs ---------------------------------------------------------------------------------

void TFormMain::PngBtnAddDVDClick() {
    if (!FormSelectDVD) return;
    FormSelectDVD->exec();
    if (!FormSelectDVD->Selected) return;
    FormSelectDVD->AddSelectedChapters(*ConvertList);
    RefreshListView();
}

void TFormMain::PngBtnConfigClick() {
    if (!FormConfig) return;
    RunConfigDialog(*FormConfig, *ConvertList, Settings);
}

// --- the run ---------------------------------------------------------------------------------

void TFormMain::BtnConvertClick() {
    Canceling = false;
    if (HasFinished()) TMessageBoxes::ShowInfo(Msg::FinishedRemoved);
    RemoveFinished();
    if (ConvertList->Count() == 0) {
        TMessageBoxes::ShowInfo(Msg::AddFiles);
        return;
    }
    SetConverting(true);
    ConvertNext();
}

bool TFormMain::HasFinished() const {
    for (int i = ConvertList->Count() - 1; i >= 0; --i)
        if (ConvertList->GetInfo(i)->Status == csConverted) return true;
    return false;
}

void TFormMain::RemoveFinished() {
    for (int i = ConvertList->Count() - 1; i >= 0; --i) {
        ThConvertInfoObject* info = ConvertList->GetInfo(i);
        if (info->Status == csConverted)
            ConvertList->DeleteInfo(i);
        else if (info->Status == csFailed)
            info->Status = csWait;
    }
    RefreshListView();
}

void TFormMain::ConvertNext() {
    SituationText.clear();
    ShowSituation();
    ThConvertInfoObject* info = ConvertList->GetWaitInfo();
    if (!info) {
        ConvertComplete();
        return;
    }
    info->Status = csConverting;
    RefreshListView();
    const QString source = info->FileName;
    const std::uint8_t code = ConvertList->ConvertQuality;
    info->SaveFileName = GetUniqueFileName(OutputPathFor(ConvertList->SaveDir, source, code));
    DosCommandConvert->Program = ConverterProgram;
    DosCommandConvert->Arguments = ConvertList->GetConvertOption(source, info->SaveFileName);
    DosCommandConvert->CommandLineText = RenderCommandLine(
        QDir::toNativeSeparators(ConverterProgram), code, source, info->SaveFileName);
    DosCommandConvert->Execute();
}

void TFormMain::DosCommandConvertTerminated(TDosCommand*, quint32 exitCode) {
    if (Canceling) return;
    if (ThConvertInfoObject* info = ConvertList->GetConvertingInfo())
        info->Status = exitCode == 0 ? csConverted : csFailed;
    RefreshListView();
    ConvertNext();
}

void TFormMain::ConvertComplete() {
    RestoreApplication();
    TMessageBoxes::ShowInfo(Msg::Complete);
    SetConverting(false);
    // Only an existing folder is handed to the desktop: SaveDir comes from a hand-editable file.
    if (ConvertList->OpenDir && QFileInfo(ConvertList->SaveDir).isDir())
        OpenFolder(ConvertList->SaveDir);
}

void TFormMain::RestoreApplication() {
    if (isMinimized() || !isVisible()) showNormal();
    raise();
    activateWindow();
}

void TFormMain::PngBtnConvertCancelClick() {
    if (!TMessageBoxes::Confirm(Msg::ConfirmCancel)) return;
    // The run may have ended while the question was open.
    if (!DosCommandConvert->IsRunning()) return;
    Canceling = true;
    DosCommandConvert->Stop();
    while (DosCommandConvert->IsRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ThConvertInfoObject* info = ConvertList->GetConvertingInfo();
    if (info) {
        info->Status = csWait;
        DeletePartialOutput(info->SaveFileName);
    }
    SituationText.clear();
    ShowSituation();
    RefreshListView();
    Canceling = false;
    SetConverting(false);
}

void TFormMain::DeletePartialOutput(const QString& path) {
    // Only a file is removed: with a code without preset the "output" is the folder itself.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    QElapsedTimer waited;
    waited.start();
    while (!QFile::remove(path) && QFileInfo(path).isFile()) {
        if (waited.elapsed() > DeleteRetryMs) {
            TMessageBoxes::ShowInfo(Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(path)));
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

void TFormMain::DosCommandConvertNewLine(TDosCommand*, const QString& newLine, TOutputType) {
    const std::optional<QString> text = ProgressTextForLine(newLine);
    if (!text) return;
    SituationText = *text;
    ShowSituation();
}
