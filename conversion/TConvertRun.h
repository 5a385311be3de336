#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "conversion/JobProgress.h"
#include "conversion/ThConvertInfo.h"
#include "platform/LineCutter.h"

class TDosCommand;

// The converter: lib/ffmpeg next to the executable when one is bundled, else ffmpeg on the PATH.
QString FindConverterProgram();

// Where a run stands. Canceling lasts until the stopped converter has ended and its partial
// output is gone.
enum class TRunState { Idle, Converting, Canceling };

// How far a run has got, beyond the position in the status label.
struct TRunProgress {
    const ThConvertInfoObject* Job = nullptr;  // the job in hand, if any
    int Percent = -1;                          // of its file; -1 while its length is unknown
    std::optional<int> SecondsLeft;            // for its file, once the pace is known
    double Done = 0;   // the run's share done: its ended jobs and the share of the one in hand
    int JobsLeft = 0;  // jobs of the run not ended yet
    bool AnyFailed = false;  // a job of this run has failed
};

// One conversion run over a job list: takes the waiting jobs one after another, names their
// outputs, runs the converter for each, records how each ended and why a failed one failed,
// reports the progress, cancels the job in hand and ends the run. It knows no widget: it is
// driven by plain calls and tells what happens through its signals; whoever shows it connects.
//
// A message signal expects its receiver to show the text before returning (a modal box): the
// run goes on when the receiver returns. No message is sent while the runner is delivering one
// of its events; a step that has something to show runs from the event loop.
class TConvertRun : public QObject {
    Q_OBJECT
  public:
    explicit TConvertRun(ThConvertInfoObjectList& list, QObject* parent = nullptr);
    ~TConvertRun() override;

    QString ConverterProgram;  // what each job starts: FindConverterProgram() unless changed

    // The convert button: drops converted jobs, queues failed ones again and starts a run.
    void BtnConvertClick();
    // The cancel button, once the user has confirmed: stops the job in hand. Nothing happens
    // when the run has ended meanwhile or a cancel is already under way.
    void PngBtnConvertCancelClick();

    TRunState State() const { return RunState; }
    // Idle, or a run (cancel and completion included) is going on.
    bool IsConverting() const { return RunState != TRunState::Idle; }
    bool IsCanceling() const { return RunState == TRunState::Canceling; }
    const QString& SituationText() const { return Situation; }
    const TRunProgress& Progress() const { return Report; }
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
    // Progress is told at most this often: a converter may write thousands of lines a second.
    static constexpr int ReportIntervalMs = 250;

  signals:
    // The jobs or their states changed: the list shown is out of date.
    void ListChanged();
    // The status label's text: the position the converter reached, or empty. Like
    // ProgressChanged, at most once per ReportIntervalMs while the converter reports.
    void SituationChanged(const QString& text);
    void ProgressChanged(const TRunProgress& progress);
    void StateChanged(TRunState state);
    // Texts to show: "情報" boxes, and error boxes captioned with the application title.
    void InfoMessage(const QString& text);
    void ErrorMessage(const QString& text);
    // The run has converted every job: bring the application to the front.
    void RestoreRequested();
    // The output folder, an existing one, is to be opened for the user.
    void OpenFolderRequested(const QString& folder);
    // The run has ended, idle again: after its completion, or cancelled.
    void Finished(bool cancelled);

  private:
    void SetState(TRunState state);
    void ShowSituation(const QString& text);
    // Tells the situation and the progress: at once, or within ReportIntervalMs.
    void TellProgress(bool now);
    void KeepLine(const QString& line);
    void JobEnded(quint32 exitCode);
    void CancelFinished();
    void TryDeletePartialOutput();

    ThConvertInfoObjectList& ConvertList;
    TDosCommand* DosCommandConvert = nullptr;
    TRunState RunState = TRunState::Idle;
    // The job in hand: its converter runs, or its cancel is being finished (its output is the
    // partial file to delete). Null otherwise.
    ThConvertInfoObject* Job = nullptr;
    QString Situation;
    QString PendingTail;   // the converter's unfinished last line, kept if the process ends so
    QString StartFailure;  // the message of a converter that could not start, shown next
    QElapsedTimer DeleteWaited;
    QTimer DeleteRetry;

    TJobProgress JobProgress;
    QElapsedTimer JobClock;
    int JobsInRun = 0;
    int JobsEnded = 0;
    TRunProgress Report;  // as last told
    QTimer ReportTimer;   // runs while reports are held back
    bool ReportHeld = false;
};
