#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "conversion/ThConvertInfo.h"
#include "platform/LineCutter.h"

class TDosCommand;

// The converter: lib/ffmpeg next to the executable when one is bundled, else ffmpeg on the PATH.
QString FindConverterProgram();

// What a run needs of whoever shows it. The run calls these and decides nothing through them
// but the answer to Confirm; an empty member does nothing (Confirm then answers No).
struct TConvertRunView {
    std::function<void()> RefreshListView;
    std::function<void(const QString& situationText)> ShowSituation;
    std::function<void(bool converting)> SetConverting;
    std::function<void(const QString& text)> ShowInfo;
    std::function<bool(const QString& text)> Confirm;
    std::function<void(const QString& text)> ShowError;
    std::function<void()> RestoreApplication;
    std::function<void(const QString& folder)> OpenFolder;
};

// One conversion run over a job list: takes the waiting jobs one after another, names their
// outputs, runs the converter for each, records how each ended and why a failed one failed,
// reports the progress, cancels the job in hand and ends the run. It knows no widget; the
// window shows what it reports through View.
class TConvertRun : public QObject {
    Q_OBJECT
  public:
    explicit TConvertRun(ThConvertInfoObjectList& list, QObject* parent = nullptr);
    ~TConvertRun() override;

    TConvertRunView View;
    QString ConverterProgram;  // what each job starts: FindConverterProgram() unless changed

    // The convert button: drops converted jobs, queues failed ones again and starts a run.
    void BtnConvertClick();
    // The cancel button: asks, then stops the job in hand. The run is idle again only once the
    // converter has ended and its partial output is gone.
    void PngBtnConvertCancelClick();

    // Idle, or a run (cancel and completion included) is going on.
    bool IsConverting() const { return Converting; }
    bool IsCanceling() const { return Canceling; }
    const QString& SituationText() const { return Situation; }
    TDosCommand& Runner() { return *DosCommandConvert; }

    // The steps of a run, by their place in it.
    bool HasFinished() const;
    void RemoveFinished();
    void ConvertNext();
    void ConvertComplete();
    void DosCommandConvertNewLine(TDosCommand* sender, const QString& newLine,
                                  TOutputType outputType);
    void DosCommandConvertTerminated(TDosCommand* sender, quint32 exitCode);
    void DosCommandConvertStartFailed(TDosCommand* sender, const QString& commandLine,
                                      const QString& reason);

    // How many of the converter's last lines a job keeps to tell why it failed.
    static constexpr int KeptLines = 10;

  private:
    void SetConverting(bool converting);
    void ShowSituation(const QString& text);
    void RefreshListView();
    void ShowInfo(const QString& text);
    void KeepLine(const QString& line);
    void TryDeletePartialOutput();
    void CancelFinished();

    ThConvertInfoObjectList& ConvertList;
    TDosCommand* DosCommandConvert = nullptr;
    ThConvertInfoObject* Current = nullptr;  // the job whose converter runs
    bool Converting = false;
    bool Canceling = false;
    QString Situation;
    QString PendingTail;  // the converter's unfinished last line, kept if the process ends so
    QString PartialOutput;
    QElapsedTimer DeleteWaited;
    QTimer DeleteRetry;
};
