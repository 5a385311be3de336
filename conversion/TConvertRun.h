#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/JobProgress.h"
#include "conversion/OutputClaim.h"
#include "conversion/ThConvertInfo.h"
#include "platform/LineCutter.h"

class IOpticalDriveProbe;
class TDosCommand;

// The converter: lib/ffmpeg next to the executable when one is bundled, else ffmpeg on the PATH.
QString FindConverterProgram();

// Where a run stands. Canceling lasts until every stopped converter has ended and the partial
// outputs are gone.
enum class TRunState { Idle, Converting, Canceling };

// A converting job and how far its file has got, 0 to 100; -1 while its length is unknown.
struct TJobShare {
    const ThConvertInfoObject* Job = nullptr;
    int Percent = -1;
};

// How far a run has got: what the status label, the rows and the task bar show.
struct TRunProgress {
    // The status label's text. With one job converting, the position its converter reached,
    // then for a file of known length its share and time left; with several, how many of the
    // run's jobs are converted, then the run's share and time left; empty between jobs.
    QString Text;
    QList<TJobShare> Jobs;   // the jobs converting now, in list order
    double Done = 0;         // the run's share done: its ended jobs and the shares of those in hand
    int JobsLeft = 0;        // jobs of the run not ended yet
    bool AnyFailed = false;  // a job of this run has failed
};

// One conversion run over a job list: takes the waiting jobs in list order, names their outputs,
// runs the converter for each (one at a time, or with the list's Parallel setting one per core),
// records how each ended and why a failed one failed, reports the progress, cancels the jobs in
// hand and ends the run. It knows no widget: it is driven by plain calls and tells what happens
// through its signals; whoever shows it connects.
//
// A message signal expects its receiver to show the text before returning (a modal box): the
// run goes on when the receiver returns, and other converters go on meanwhile. No message is sent
// while a runner is delivering one of its events; a step that has something to show runs from
// the event loop.
class TConvertRun : public QObject {
    Q_OBJECT
  public:
    explicit TConvertRun(ThConvertInfoObjectList& list, QObject* parent = nullptr);
    ~TConvertRun() override;

    QString ConverterProgram;  // what each job starts: FindConverterProgram() unless changed
    // The optical drives (not owned; may be null): with several converters, sources on their
    // discs are read by one converter at a time.
    IOpticalDriveProbe* DiscDrives = nullptr;

    // Converters at once with the Parallel setting on: one per core, 2 to 8.
    static int ParallelConverters();

    // The convert button: drops converted jobs, queues failed ones again and starts a run.
    void BtnConvertClick();
    // The cancel button, once the user has confirmed: stops every job in hand; none starts after.
    // Nothing happens when the run has ended meanwhile or a cancel is already under way.
    void PngBtnConvertCancelClick();

    TRunState State() const { return RunState; }
    // Idle, or a run (cancel and completion included) is going on.
    bool IsConverting() const { return RunState != TRunState::Idle; }
    bool IsCanceling() const { return RunState == TRunState::Canceling; }
    // The status label's text as last told.
    const QString& SituationText() const { return Report.Text; }
    const TRunProgress& Progress() const { return Report; }
    // Converters running now, and whether one of them is handing over an event.
    int ConvertersRunning() const;
    bool IsDelivering() const;

    // The steps of a run, by their place in it.
    bool HasFinished() const;
    void RemoveFinished();
    // Starts waiting jobs in list order while a converter is free, or ends the run when no job
    // is left in hand.
    void ConvertNext();
    void ConvertComplete();

    // How many of the converter's last lines a job keeps to tell why it failed.
    static constexpr int KeptLines = 10;
    // Progress is told at most this often: a converter may write thousands of lines a second.
    static constexpr int ReportIntervalMs = 250;

  signals:
    // The jobs or their states changed: the list shown is out of date.
    void ListChanged();
    // How far the run has got, the status label's text included. At most once per
    // ReportIntervalMs while the converters report, at once when a job starts or ends.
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
    // A job in hand: its converter and what the converter has told of it.
    struct TJobInHand {
        ThConvertInfoObject* Job = nullptr;
        TDosCommand* Runner = nullptr;  // freed once its end has been recorded
        bool OnDisc = false;
        bool Ended = false;    // the converter has ended; its end is being recorded
        bool Stopped = false;  // stopped by a cancel: the job waits again
        QString Situation;     // the position its converter reached, as the label says it
        QString PendingTail;   // its unfinished last line, kept if the process ends so
        QString StartFailure;  // the message of a converter that could not start
        TOutputClaim Output;   // the file its converter writes and the output's name
        TJobProgress Progress;
        QElapsedTimer Clock;
    };

    bool StartJob(ThConvertInfoObject* info, bool onDisc);
    // The converters' events, each for its own job.
    void DosCommandConvertNewLine(TJobInHand* hand, const QString& newLine, TOutputType outputType);
    void DosCommandConvertTerminated(TJobInHand* hand, quint32 exitCode);
    void DosCommandConvertStartFailed(TJobInHand* hand, const QString& commandLine,
                                      const QString& reason);
    void JobEnded(TJobInHand* hand, quint32 exitCode);
    void KeepLine(TJobInHand* hand, const QString& line);
    std::unique_ptr<TJobInHand> Release(TJobInHand* hand);
    bool IsOnDisc(const QString& source) const;

    void CancelJobEnded(TJobInHand* hand);
    // Once every stopped converter has ended: deletes their partial outputs, retrying a while.
    void DeletePartialOutputs();
    void TryDeletePartialOutputs();
    void CancelFinished();

    void SetState(TRunState state);
    // Tells the progress: at once, or within ReportIntervalMs.
    void TellProgress(bool now);
    QString LabelText() const;

    ThConvertInfoObjectList& ConvertList;
    TRunState RunState = TRunState::Idle;
    std::vector<std::unique_ptr<TJobInHand>> InHand;  // in the order they started
    int Capacity = 1;                                 // converters at once in this run
    QStringList DiscRoots;                            // the optical drives' roots for this run
    bool StartFailureShown = false;
    TOutputNames OutputNames;  // the outputs this run has claimed

    // Cancel: the partial outputs still to delete, and for how long that has been tried.
    QStringList PartialOutputs;
    QElapsedTimer DeleteWaited;
    QTimer DeleteRetry;

    QElapsedTimer RunClock;
    int JobsInRun = 0;
    int JobsEnded = 0;
    int JobsConverted = 0;
    bool AnyFailed = false;
    TRunProgress Report;  // as last told
    QTimer ReportTimer;   // runs while reports are held back
    bool ReportHeld = false;
};
