#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "conversion/ThConvertInfo.h"
#include "platform/LineCutter.h"
#include "settings/TSettingsStore.h"

class QLabel;
class QTableView;
class TConvertListModel;
class TDosCommand;
class TFormConfig;
class TFormSelectDVD;
class TPNGButton;

// The converter: lib/ffmpeg next to the executable when one is bundled, else ffmpeg on the PATH.
QString FindConverterProgram();

// The main window: the conversion list, the six buttons, the status label, and the run that
// drives the converter job by job.
class TFormMain : public QWidget {
    Q_OBJECT
  public:
    // documentsDir: the user's documents folder; empty means the system's.
    explicit TFormMain(const QString& documentsDir = QString(), QWidget* parent = nullptr);
    ~TFormMain() override;

    // State shared with the dialogs and the run.
    std::unique_ptr<ThConvertInfoObjectList> ConvertList;
    TSettingsStore Settings;  // MyDocumentsDir, DataDir, config.ini
    QString SituationText;
    bool Canceling = false;
    TDosCommand* DosCommandConvert = nullptr;
    QString ConverterProgram;                 // what the run starts; tests may point it elsewhere
    TFormSelectDVD* FormSelectDVD = nullptr;  // set by the main routine
    TFormConfig* FormConfig = nullptr;        // set by the main routine
    // Opens the output folder after a run; replaceable so tests see the call.
    std::function<void(const QString& folder)> OpenFolder;

    // Controls.
    QLabel* ImageBG = nullptr;
    TPNGButton* PngBtnAddFile = nullptr;
    TPNGButton* PngBtnAddDVD = nullptr;
    TPNGButton* PngBtnConfig = nullptr;
    TPNGButton* PngBtnListDelete = nullptr;
    TPNGButton* PngBtnConvertCancel = nullptr;
    TPNGButton* PngBtnConvertMovie = nullptr;
    QLabel* LblSituation = nullptr;
    QTableView* ListViewConvertFile = nullptr;

    const QString& MyDocumentsDir() const { return Settings.MyDocumentsDir; }
    const QString& DataDir() const { return Settings.DataDir; }

    // Window operations.
    void AddConvertFile(const QString& path);
    void RefreshListView();
    void SetConverting(bool converting);
    void ShowSituation();
    bool AcceptsDrops() const { return AcceptingDrops; }
    QString GetUniqueFileName(const QString& path) const;

    // The run.
    bool HasFinished() const;
    void RemoveFinished();
    void ConvertNext();
    void ConvertComplete();
    void RestoreApplication();
    static QString SecondsToText(int secs);

    // File intake: the paths of one drop, in the order given.
    void DropFiles(const QStringList& paths);

    // Handlers.
    void PngBtnAddFileClick();
    void PngBtnAddDVDClick();
    void PngBtnConfigClick();
    void PngBtnListDeleteClick();
    void BtnConvertClick();
    void PngBtnConvertCancelClick();
    void DosCommandConvertNewLine(TDosCommand* sender, const QString& newLine,
                                  TOutputType outputType);
    void DosCommandConvertTerminated(TDosCommand* sender, quint32 exitCode);
    // Answers a close request: true when the window may close.
    bool FormCloseQuery();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate(const QString& documentsDir);
    void DeletePartialOutput(const QString& path);

    TConvertListModel* ListModel = nullptr;
    bool AcceptingDrops = false;
};
