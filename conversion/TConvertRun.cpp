#include "conversion/TConvertRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <utility>

#include "assets/UserMessages.h"
#include "conversion/ConvertCommand.h"
#include "conversion/ConvertPresets.h"
#include "conversion/PathParts.h"
#include "conversion/ProgressText.h"
#include "system/OpticalDrives.h"

namespace {

// A stopped converter may hold its output a moment longer: retry the deletion this often, and
// give up after DeleteRetryMs.
constexpr int DeleteRetryIntervalMs = 50;
constexpr int DeleteRetryMs = 5000;

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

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

int TConvertRun::ParallelConverters() {
    // The AAC encoder keeps one core busy; more converters than cores only take turns.
    return std::clamp(QThread::idealThreadCount(), 2, 8);
}

TConvertRun::TConvertRun(ThConvertInfoObjectList& list, QObject* parent)
    : QObject(parent), ConvertList(list) {
    ConverterProgram = FindConverterProgram();
    DeleteRetry.setSingleShot(true);
    connect(&DeleteRetry, &QTimer::timeout, this, &TConvertRun::TryDeletePartialOutputs);
    ReportTimer.setSingleShot(true);
    ReportTimer.setInterval(ReportIntervalMs);
    connect(&ReportTimer, &QTimer::timeout, this, [this] {
        if (!ReportHeld) return;
        TellProgress(true);
        ReportTimer.start();
    });
}

TConvertRun::~TConvertRun() {
    // The jobs end their converters without signalling; nothing may reach a half-destroyed run.
    for (TConvertJob* job : std::exchange(InHand, {})) delete job;
}

// --- start and end -----------------------------------------------------------------------------

void TConvertRun::BtnConvertClick() {
    if (IsConverting() || Starting) return;
    if (HasFinished()) {
        const QScopedValueRollback<bool> starting(Starting, true);
        emit FinishedJobsLeaving(Msg::FinishedRemoved);
    }
    RemoveFinished();
    if (ConvertList.Count() == 0) {
        emit NothingToConvert(Msg::AddFiles);
        return;
    }
    JobsInRun = ConvertList.Count();
    JobsEnded = 0;
    JobsConverted = 0;
    AnyFailed = false;
    StartFailureShown = false;
    OutputNames.Start(ConvertList.Existing);
    Report = TRunProgress();
    // The settings cannot change during a run: each is read once, here.
    Capacity = ConvertList.Parallel ? ParallelConverters() : 1;
    ShownSecondsLeft.reset();
    DiscRoots.clear();
    if (Capacity > 1 && DiscDrives) {
        for (const TOpticalDrive& drive : DiscDrives->Drives())
            if (drive.Root.endsWith(QDir::separator())) DiscRoots << drive.Root;
    }
    RunClock.start();
    SetState(TRunState::Converting);
    ConvertNext();
}

bool TConvertRun::HasFinished() const {
    for (int i = ConvertList.Count() - 1; i >= 0; --i)
        if (ConvertList.GetInfo(i)->Status == csConverted) return true;
    return false;
}

void TConvertRun::RemoveFinished() {
    for (int i = ConvertList.Count() - 1; i >= 0; --i) {
        ThConvertInfoObject* info = ConvertList.GetInfo(i);
        if (info->Status == csConverted) {
            ConvertList.DeleteInfo(i);
        } else if (info->Status == csFailed || info->Status == csSkipped) {
            info->Status = csWait;
            info->ConverterLines.clear();
        }
    }
    emit ListChanged();
}

void TConvertRun::ConvertNext() {
    if (RunState != TRunState::Converting) return;
    // In list order while a converter is free. A disc source waits for the disc source in hand
    // (two streams read from one disc take longer than one after the other), and the jobs after
    // it wait with it, so that the order holds.
    while (static_cast<int>(InHand.size()) < Capacity) {
        ThConvertInfoObject* info = ConvertList.GetWaitInfo();
        if (!info) break;
        const bool onDisc = IsOnDisc(info->FileName);
        if (onDisc && std::any_of(InHand.cbegin(), InHand.cend(),
                                  [](const TConvertJob* job) { return job->OnDisc(); }))
            break;
        // A job refused before its converter starts fails at once; the loop goes on with the
        // next instead of recursing, however many there are.
        StartJob(info, onDisc);
    }
    TellProgressNow();
    if (InHand.empty()) ConvertComplete();
}

bool TConvertRun::StartJob(ThConvertInfoObject* info, bool onDisc) {
    info->Status = csConverting;
    info->ConverterLines.clear();
    emit ListChanged();
    const QString source = info->FileName;
    const std::uint8_t code = ConvertList.ConvertQuality;
    const QString output = OutputPathFor(ConvertList.SaveDir, source, code);
    // The system ends a file name at a NUL: the converter would read or overwrite another file
    // than the one named.
    const bool sourceUnusable = IsUnusablePath(source);
    if (sourceUnusable || IsUnusablePath(output)) {
        info->SaveFileName.clear();
        info->ConverterLines = {sourceUnusable ? Msg::SourceNameHasNul : Msg::OutputNameHasNul};
        info->Status = csFailed;
        ++JobsEnded;
        AnyFailed = true;
        emit ListChanged();
        return false;
    }
    // Chosen and made as it starts: no other job or program can have the same file.
    const TOutputClaim claim = OutputNames.Claim(output);
    info->SaveFileName = claim.FinalPath;
    if (claim.Skipped) {
        info->ConverterLines = {Msg::LeftAlone, QDir::toNativeSeparators(claim.FinalPath)};
        info->Status = csSkipped;
        ++JobsEnded;
        emit ListChanged();
        return false;
    }

    auto* job = new TConvertJob(info->shared_from_this(), onDisc, this);
    connect(job, &TConvertJob::ProgressChanged, this, [this] { TellProgress(false); });
    connect(job, &TConvertJob::StartFailed, this, &TConvertRun::JobStartFailed);
    connect(job, &TConvertJob::Ended, this,
            [this, job](TJobOutcome outcome) { JobEnded(job, outcome); });
    InHand.push_back(job);
    Claims.insert(job, claim);
    // Shown as the system writes paths, the program and the files alike.
    const QString commandLine = RenderCommandLine(QDir::toNativeSeparators(ConverterProgram), code,
                                                  QDir::toNativeSeparators(source),
                                                  QDir::toNativeSeparators(claim.WritePath));
    // Even loudness measures first; a code without a preset writes no output to level.
    if (ConvertList.Loudness && FindPreset(code))
        job->StartLeveled(ConverterProgram, code, source, claim.WritePath, commandLine);
    else
        job->Start(ConverterProgram, ConvertList.GetConvertOption(source, claim.WritePath),
                   commandLine);
    return true;
}

bool TConvertRun::IsOnDisc(const QString& source) const {
    const QString native = QDir::toNativeSeparators(source);
    return std::any_of(DiscRoots.cbegin(), DiscRoots.cend(),
                       [&](const QString& root) { return native.startsWith(root, PathCase); });
}

void TConvertRun::ConvertComplete() {
    const int skipped = OutputNames.SkippedCount();
    emit Completed(skipped > 0 ? Msg::CompleteLeftAlone.arg(skipped) : Msg::Complete);
    SetState(TRunState::Idle);
    // Only an existing folder is handed to the desktop: SaveDir comes from a hand-editable file.
    if (ConvertList.OpenDir && QFileInfo(ConvertList.SaveDir).isDir())
        emit OpenFolderRequested(ConvertList.SaveDir);
    emit Finished(false);
}

// --- the jobs' ends ---------------------------------------------------------------------------

void TConvertRun::JobStartFailed(const QString& message) {
    // One at a time, each job's own message; with several converters, once for the run: the
    // same message for every job would only have to be closed again and again.
    if (Capacity > 1 && StartFailureShown) return;
    StartFailureShown = true;
    emit ConverterNotStarted(message);
}

void TConvertRun::JobEnded(TConvertJob* job, TJobOutcome outcome) {
    ThConvertInfoObject* info = job->Info();
    if (outcome == TJobOutcome::Stopped) {
        // Stopped by a cancel: it waits again, and its partial output goes.
        info->Status = csWait;
        info->ConverterLines.clear();
        // What the converter wrote: the output, or the temporary file beside the one it
        // replaces. A measure writes nothing there: only a file made for the job goes then.
        const TOutputClaim claim = Claims.value(job);
        OutputNames.Release(claim);
        if (!claim.WritePath.isEmpty() && (claim.Created || !job->IsMeasuring()))
            PartialOutputs << claim.WritePath;
        Release(job);
        if (InHand.empty()) DeletePartialOutputs();
        return;
    }
    // A position held back is told while its job is still in hand: it was reached.
    if (ReportHeld) TellProgress(true);
    const TOutputClaim claim = Claims.value(job);
    QString why;
    const bool converted = SettleOutput(claim, outcome == TJobOutcome::Converted, &why);
    OutputNames.Release(claim);
    info->Status = converted ? csConverted : csFailed;
    // A converted job has nothing to explain.
    info->ConverterLines = converted ? QStringList() : job->KeptLines();
    if (!why.isEmpty()) info->ConverterLines << why;
    ++JobsEnded;
    if (converted)
        ++JobsConverted;
    else
        AnyFailed = true;
    Release(job);
    emit ListChanged();
    // Under a cancel, a job whose converter had ended on its own keeps its outcome; no other job
    // starts, and the cancel goes on once the stopped ones have ended.
    if (IsCanceling()) {
        if (InHand.empty()) DeletePartialOutputs();
        return;
    }
    ConvertNext();
}

void TConvertRun::Release(TConvertJob* job) {
    InHand.erase(std::find(InHand.begin(), InHand.end(), job));
    Claims.remove(job);
    // One at a time, the label's time left is the file's: the next one has its own.
    if (!ToldAsAWhole()) ShownSecondsLeft.reset();
    // Its end is being signalled: it goes once the event loop is back.
    job->disconnect(this);
    job->deleteLater();
}

int TConvertRun::ConvertersRunning() const {
    return static_cast<int>(std::count_if(InHand.cbegin(), InHand.cend(),
                                          [](const TConvertJob* job) { return job->IsRunning(); }));
}

// --- cancel ------------------------------------------------------------------------------------

void TConvertRun::PngBtnConvertCancelClick() {
    // The run may have ended while the user was asked (or only ends that are being recorded are
    // left, the last of which completes it), or a cancel is already under way.
    if (RunState != TRunState::Converting || InHand.empty()) return;
    SetState(TRunState::Canceling);
    for (TConvertJob* job : InHand) job->Stop();
    // Goes on in JobEnded as each converter ends.
}

void TConvertRun::DeletePartialOutputs() {
    DeleteWaited.start();
    TryDeletePartialOutputs();
}

void TConvertRun::TryDeletePartialOutputs() {
    // Only a file is removed: with a code without preset the "output" is the folder itself.
    const auto stays = [](const QString& path) {
        return QFileInfo(path).isFile() && !QFile::remove(path) && QFileInfo(path).isFile();
    };
    PartialOutputs.removeIf([&](const QString& path) { return !stays(path); });
    if (!PartialOutputs.isEmpty() && DeleteWaited.elapsed() < DeleteRetryMs) {
        DeleteRetry.start(DeleteRetryIntervalMs);
        return;
    }
    for (const QString& path : std::exchange(PartialOutputs, {}))
        emit PartialOutputKept(Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(path)));
    CancelFinished();
}

void TConvertRun::CancelFinished() {
    TellProgressNow();
    emit ListChanged();
    SetState(TRunState::Idle);
    emit Finished(true);
}

// --- what is told ------------------------------------------------------------------------------

void TConvertRun::SetState(TRunState state) {
    if (RunState == state) return;
    RunState = state;
    emit StateChanged(state);
}

void TConvertRun::TellProgressNow() {
    // What is told now is what a held report would have told, and newer.
    ReportTimer.stop();
    TellProgress(true);
}

void TConvertRun::TellProgress(bool now) {
    // Of a burst of positions, the first is told at once and the rest wait for the interval:
    // the last one is told then, however many came in between.
    if (!now) {
        if (ReportTimer.isActive()) {
            ReportHeld = true;
            return;
        }
        ReportTimer.start();
    }
    ReportHeld = false;
    if (!IsConverting()) return;
    Report.Jobs.clear();
    double current = 0;
    for (const TConvertJob* job : InHand) {
        Report.Jobs.append({job->Info(), job->Percent()});
        current += job->Fraction();
    }
    const double done = JobsInRun > 0 ? (JobsEnded + current) / JobsInRun : 0.0;
    // A stopped job's part drops out; what was told stays told.
    Report.Done = std::max(Report.Done, std::min(done, 1.0));
    Report.JobsLeft = JobsInRun - JobsEnded;
    Report.AnyFailed = AnyFailed;
    Report.Text = LabelText();
    emit ProgressChanged(Report);
}

QString TConvertRun::LabelText() {
    if (InHand.empty()) return QString();
    // A slower stretch raises an estimate made from the pace so far; what the user saw stays
    // the most that is left, for the file or for the run.
    const auto neverRising = [this](std::optional<int> left) {
        if (left && ShownSecondsLeft) left = std::min(*left, *ShownSecondsLeft);
        if (left) ShownSecondsLeft = left;
        return ShownSecondsLeft;
    };
    if (!ToldAsAWhole()) {
        // The position first, as ever; for a file of known length its share and the time left.
        const TConvertJob& job = *InHand.front();
        const int percent = job.Percent();
        if (job.IsMeasuring())
            return percent < 0 ? Msg::MeasuringLoudness
                               : Msg::MeasuringLoudness +
                                     ProgressSuffix(percent, neverRising(job.SecondsLeft()));
        if (job.Situation().isEmpty() || percent < 0) return job.Situation();
        return job.Situation() + ProgressSuffix(percent, neverRising(job.SecondsLeft()));
    }
    // Several files at once: their positions would not fit one line; the run as a whole does.
    const int percent = std::min(static_cast<int>(Report.Done * 100), 99);
    return RunProgressText(JobsInRun, JobsConverted) +
           ProgressSuffix(percent, neverRising(SecondsLeftAtPace(RunClock.elapsed(), Report.Done)));
}
