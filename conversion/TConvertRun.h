#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/OutputClaim.h"
#include "conversion/TConvertJob.h"
#include "conversion/ThConvertInfo.h"

class IOpticalDriveProbe;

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
    QList<TJobShare> Jobs;  // the jobs converting now, in list order
    // The run's share done: its ended jobs and the shares of those in hand. It never goes back
    // within a run, a cancel's end included.
    double Done = 0;
    int JobsLeft = 0;        // jobs of the run not ended yet
    bool AnyFailed = false;  // a job of this run has failed
};

// One conversion run over a job list: takes the waiting jobs in list order, names their outputs,
// runs a job (TConvertJob) for each (one at a time, or with the list's Parallel setting one per
// core), records how each ended and why a failed one failed, reports the progress, cancels the
// jobs in hand and ends the run. It knows no widget: it is driven by plain calls and tells what
// happens through its signals; whoever shows it connects and decides how. A receiver may return
// at once or run an event loop (a modal box) first: the run is whole either way, and checks its
// state again after telling.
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
    // Converters running now.
    int ConvertersRunning() const;

    // The steps of a run, by their place in it.
    bool HasFinished() const;
    void RemoveFinished();
    // Starts waiting jobs in list order while a converter is free, or ends the run when no job
    // is left in hand.
    void ConvertNext();
    void ConvertComplete();

    // How many of the converter's last lines a job keeps to tell why it failed.
    static constexpr int KeptLines = TConvertJob::KeptLineCount;
    // Progress is told at most this often: a converter may write thousands of lines a second.
    static constexpr int ReportIntervalMs = 250;

  signals:
    // The jobs or their states changed: the list shown is out of date.
    void ListChanged();
    // How far the run has got, the status label's text included. At most once per
    // ReportIntervalMs while the converters report, at once when a job starts or ends.
    void ProgressChanged(const TRunProgress& progress);
    void StateChanged(TRunState state);
    // What the user is to be told, each with its text. Converted jobs are about to leave the list
    // as a run starts.
    void FinishedJobsLeaving(const QString& text);
    // No run: the list holds nothing to convert.
    void NothingToConvert(const QString& text);
    // A job's converter could not be started ("<command line> doesn't exist."). One at a time,
    // told for each such job; with several converters, once per run.
    void ConverterNotStarted(const QString& text);
    // A cancelled job's partial output could not be deleted.
    void PartialOutputKept(const QString& text);
    // Every job of the run has ended; the run goes idle right after.
    void Completed(const QString& text);
    // The output folder, an existing one, is to be opened for the user.
    void OpenFolderRequested(const QString& folder);
    // The run has ended, idle again: after its completion, or cancelled.
    void Finished(bool cancelled);

  private:
    bool StartJob(ThConvertInfoObject* info, bool onDisc);
    // What the jobs tell, each of its own.
    void JobStartFailed(const QString& message);
    void JobEnded(TConvertJob* job, TJobOutcome outcome);
    // Takes the job out of the run; it goes once the event loop is back.
    void Release(TConvertJob* job);
    bool IsOnDisc(const QString& source) const;

    // Once every stopped converter has ended: deletes their partial outputs, retrying a while.
    void DeletePartialOutputs();
    void TryDeletePartialOutputs();
    void CancelFinished();

    void SetState(TRunState state);
    // Tells the progress: at once, or within ReportIntervalMs.
    void TellProgress(bool now);
    // At once, in place of any report held back: one report, not the held one and then another.
    void TellProgressNow();
    QString LabelText();
    // Several files at once and more than one job: the label tells the run as a whole from its
    // start to its end, so that its share never falls back to one file's, even while a disc
    // source converts alone.
    bool ToldAsAWhole() const { return Capacity > 1 && JobsInRun > 1; }

    ThConvertInfoObjectList& ConvertList;
    TRunState RunState = TRunState::Idle;
    std::vector<TConvertJob*> InHand;  // owned, in the order they started
    int Capacity = 1;                  // converters at once in this run
    QStringList DiscRoots;             // the optical drives' roots for this run
    bool StartFailureShown = false;
    bool Starting = false;     // BtnConvertClick is telling, before its run has started
    TOutputNames OutputNames;  // the outputs this run has claimed
    QHash<const TConvertJob*, TOutputClaim> Claims;  // each job's output, while in hand

    // Cancel: the partial outputs still to delete, and for how long that has been tried.
    QStringList PartialOutputs;
    QElapsedTimer DeleteWaited;
    QTimer DeleteRetry;

    QElapsedTimer RunClock;
    int JobsInRun = 0;
    int JobsEnded = 0;
    int JobsConverted = 0;
    bool AnyFailed = false;
    // The time left as last shown, of the file or of the run: a new estimate may lower it but
    // never raise it.
    std::optional<int> ShownSecondsLeft;
    TRunProgress Report;  // as last told
    QTimer ReportTimer;   // runs while reports are held back
    bool ReportHeld = false;
};
