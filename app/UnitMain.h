#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "conversion/TConvertRun.h"
#include "conversion/ThConvertInfo.h"
#include "settings/TSettingsStore.h"

class QLabel;
class QTableView;
class TChapterDiscovery;
class TConvertListModel;
class TDesktopNotification;
class TFormConfig;
class TFormSelectDVD;
class TPNGButton;
class TTaskbarProgress;

// The main window: the conversion list, the six buttons and the status label. It shows what
// its run (TConvertRun) reports and hands it the clicks; it decides nothing about the run.
class TFormMain : public QWidget {
    Q_OBJECT
  public:
    // documentsDir: the user's documents folder; empty means the system's.
    explicit TFormMain(const QString& documentsDir = QString(), QWidget* parent = nullptr);
    ~TFormMain() override;

    // The job list with its settings, shared with the dialogs, and the run over it.
    ThConvertInfoObjectList& GetConvertList() { return *ConvertList; }
    const ThConvertInfoObjectList& GetConvertList() const { return *ConvertList; }
    TConvertRun& Run() { return *ConvertRun; }
    const QString& MyDocumentsDir() const { return Settings.MyDocumentsDir; }
    const QString& DataDir() const { return Settings.DataDir; }
    // The drives and chapters the chapter dialog shows, filled by the main routine after this
    // window. The two dialogs are built when first opened and live as long as this window.
    void SetChapterDiscovery(TChapterDiscovery* chapters);

    // Window operations.
    void AddConvertFile(const QString& path);
    void RefreshListView();
    void SetConverting(bool converting);
    // The controls for where the run stands: converting, and while canceling not even cancel.
    void ShowRunState(TRunState state);
    void ShowSituation();
    void RestoreApplication();
    bool AcceptsDrops() const { return AcceptingDrops; }
    // Keyboard operation as the list's setting says: at start and after the settings' OK.
    void ApplyKeyboardSetting();

    // File intake: the addresses of one drop, in the order given.
    void DropFiles(const QList<QUrl>& urls);

    // Handlers.
    void PngBtnAddFileClick();
    void PngBtnAddDVDClick();
    void PngBtnConfigClick();
    void PngBtnListDeleteClick();
    void BtnConvertClick();
    void PngBtnConvertCancelClick();
    // Answers a close request: true when the window may close.
    bool FormCloseQuery();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void FormCreate(const QString& documentsDir);
    void TellRunEnded(bool cancelled);
    // The context key on a failed row: the box with why it failed.
    void ShowFailureReason();

    std::unique_ptr<ThConvertInfoObjectList> ConvertList;
    TSettingsStore Settings;  // MyDocumentsDir, DataDir, config.ini
    TConvertRun* ConvertRun = nullptr;
    std::unique_ptr<TTaskbarProgress> Taskbar;
    std::unique_ptr<TDesktopNotification> Notification;
    QString SituationText;
    TChapterDiscovery* Chapters = nullptr;  // not owned
    TFormSelectDVD* FormSelectDVD = nullptr;
    TFormConfig* FormConfig = nullptr;

    QLabel* ImageBG = nullptr;
    TPNGButton* PngBtnAddFile = nullptr;
    TPNGButton* PngBtnAddDVD = nullptr;
    TPNGButton* PngBtnConfig = nullptr;
    TPNGButton* PngBtnListDelete = nullptr;
    TPNGButton* PngBtnConvertCancel = nullptr;
    TPNGButton* PngBtnConvertMovie = nullptr;
    QLabel* LblSituation = nullptr;
    QTableView* ListViewConvertFile = nullptr;
    QWidget* ListViewport = nullptr;  // the list's parts that take drops, kept to tell them
    QWidget* ListHeader = nullptr;    // apart in eventFilter without asking the view
    TConvertListModel* ListModel = nullptr;
    bool AcceptingDrops = false;
};
