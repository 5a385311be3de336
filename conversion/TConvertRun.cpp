#include "conversion/TConvertRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <utility>

#include "conversion/ConvertCommand.h"
#include "conversion/PathParts.h"
#include "conversion/ProgressText.h"
#include "platform/OpticalDrives.h"
#include "platform/TDosCommand.h"
#include "platform/UserMessages.h"

namespace {

// A stopped converter may hold its output a moment longer: retry the deletion this often, and
// give up after DeleteRetryMs.
constexpr int DeleteRetryIntervalMs = 50;
constexpr int DeleteRetryMs = 5000;
// A kept line longer than this is cut: the reason is read in a tooltip.
constexpr qsizetype KeptLineLength = 300;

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
    // The runners end their processes without reporting; nothing may reach a half-destroyed run.
    for (const std::unique_ptr<TJobInHand>& hand : InHand) delete hand->Runner;
}

// --- start and end -----------------------------------------------------------------------------

void TConvertRun::BtnConvertClick() {
    if (IsConverting()) return;
    if (HasFinished()) emit InfoMessage(Msg::FinishedRemoved);
    RemoveFinished();
    if (ConvertList.Count() == 0) {
        emit InfoMessage(Msg::AddFiles);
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
        if (onDisc &&
            std::any_of(InHand.cbegin(), InHand.cend(),
                        [](const std::unique_ptr<TJobInHand>& hand) { return hand->OnDisc; }))
            break;
        // A job refused before its converter starts fails at once; the loop goes on with the
        // next instead of recursing, however many there are.
        StartJob(info, onDisc);
    }
    if (ReportHeld) TellProgress(true);
    ReportTimer.stop();
    TellProgress(true);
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

    auto hand = std::make_unique<TJobInHand>();
    TJobInHand* raw = hand.get();
    raw->Job = info;
    raw->OnDisc = onDisc;
    raw->Output = claim;
    raw->Progress.Start();
    raw->Clock.start();
    auto* runner = new TDosCommand(this);
    raw->Runner = runner;
    runner->Program = ConverterProgram;
    runner->Arguments = ConvertList.GetConvertOption(source, claim.WritePath);
    // Shown as the system writes paths, the program and the files alike.
    runner->CommandLineText = RenderCommandLine(QDir::toNativeSeparators(ConverterProgram), code,
                                                QDir::toNativeSeparators(source),
                                                QDir::toNativeSeparators(claim.WritePath));
    runner->OnNewLine = [this, raw](TDosCommand*, const QString& line, TOutputType type) {
        DosCommandConvertNewLine(raw, line, type);
    };
    runner->OnTerminated = [this, raw](TDosCommand*, quint32 exitCode) {
        DosCommandConvertTerminated(raw, exitCode);
    };
    runner->OnStartFailed = [this, raw](TDosCommand*, const QString& commandLine,
                                        const QString& reason) {
        DosCommandConvertStartFailed(raw, commandLine, reason);
    };
    InHand.push_back(std::move(hand));
    runner->Execute();
    return true;
}

bool TConvertRun::IsOnDisc(const QString& source) const {
    const QString native = QDir::toNativeSeparators(source);
    return std::any_of(DiscRoots.cbegin(), DiscRoots.cend(),
                       [&](const QString& root) { return native.startsWith(root, PathCase); });
}

void TConvertRun::ConvertComplete() {
    emit RestoreRequested();
    const int skipped = OutputNames.SkippedCount();
    emit InfoMessage(skipped > 0 ? Msg::CompleteLeftAlone.arg(skipped) : Msg::Complete);
    SetState(TRunState::Idle);
    // Only an existing folder is handed to the desktop: SaveDir comes from a hand-editable file.
    if (ConvertList.OpenDir && QFileInfo(ConvertList.SaveDir).isDir())
        emit OpenFolderRequested(ConvertList.SaveDir);
    emit Finished(false);
}

// --- the converters' events --------------------------------------------------------------------
// They record and return; what comes next, boxes included, runs from the event loop.

void TConvertRun::DosCommandConvertNewLine(TJobInHand* hand, const QString& newLine,
                                           TOutputType outputType) {
    // A complete line ends whatever tail was pending; a partial one replaces it. Either way the
    // tail in hand is never the start of a later line.
    hand->PendingTail.clear();
    const TJobLine read =
        hand->Progress.ReadLine(newLine, outputType == otCompleteLine, hand->Clock.elapsed());
    if (read.Seconds) {
        hand->Situation = ProgressText(*read.Seconds);
        TellProgress(false);
        return;
    }
    // Progress lines are progress, readable or not: never a reason.
    if (read.Kind == TConverterLine::Progress) return;
    // A partial tail comes again as the start of its complete line; only the last one, left
    // unfinished when the converter ends, is kept.
    if (outputType == otPartialLine) {
        hand->PendingTail = newLine;
        return;
    }
    KeepLine(hand, newLine);
}

void TConvertRun::DosCommandConvertTerminated(TJobInHand* hand, quint32 exitCode) {
    if (!hand->PendingTail.isEmpty()) KeepLine(hand, hand->PendingTail);
    hand->PendingTail.clear();
    hand->Ended = true;
    QMetaObject::invokeMethod(
        this, [this, hand, exitCode] { JobEnded(hand, exitCode); }, Qt::QueuedConnection);
}

void TConvertRun::DosCommandConvertStartFailed(TJobInHand* hand, const QString& commandLine,
                                               const QString& reason) {
    hand->StartFailure = commandLine + Msg::DoesNotExist;
    hand->Job->ConverterLines = {hand->StartFailure};
    if (!reason.isEmpty()) hand->Job->ConverterLines << reason;
}

void TConvertRun::JobEnded(TJobInHand* hand, quint32 exitCode) {
    if (hand->Stopped) {
        CancelJobEnded(hand);
        return;
    }
    // A position held back is told while its job is still in hand: it was reached.
    if (ReportHeld) TellProgress(true);
    // One at a time, each job's own message; with several converters, once for the run: the
    // same message for every job would only have to be closed again and again.
    if (!hand->StartFailure.isEmpty() && (Capacity == 1 || !StartFailureShown)) {
        StartFailureShown = true;
        emit ErrorMessage(hand->StartFailure);
    }
    ThConvertInfoObject* job = hand->Job;
    QString why;
    const bool converted = SettleOutput(hand->Output, exitCode == 0, &why);
    OutputNames.Release(hand->Output);
    job->Status = converted ? csConverted : csFailed;
    // A converted job has nothing to explain.
    if (converted) job->ConverterLines.clear();
    if (!why.isEmpty()) job->ConverterLines << why;
    ++JobsEnded;
    if (converted)
        ++JobsConverted;
    else
        AnyFailed = true;
    Release(hand);
    emit ListChanged();
    // Under a cancel, a job whose converter had ended on its own keeps its outcome; no other job
    // starts, and the cancel goes on once the stopped ones have ended.
    if (IsCanceling()) {
        if (InHand.empty()) DeletePartialOutputs();
        return;
    }
    ConvertNext();
}

void TConvertRun::KeepLine(TJobInHand* hand, const QString& line) {
    // Indented lines are detail (FFmpeg's banner, its stream listings), never the reason.
    if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) return;
    const QString kept = line.trimmed().left(KeptLineLength);
    if (kept.isEmpty()) return;
    QStringList& lines = hand->Job->ConverterLines;
    lines << kept;
    if (lines.size() > KeptLines) lines.removeFirst();
}

std::unique_ptr<TConvertRun::TJobInHand> TConvertRun::Release(TJobInHand* hand) {
    const auto found = std::find_if(
        InHand.begin(), InHand.end(),
        [hand](const std::unique_ptr<TJobInHand>& held) { return held.get() == hand; });
    std::unique_ptr<TJobInHand> released = std::move(*found);
    InHand.erase(found);
    // Its last event has been handled; the runner goes once the event loop is back.
    released->Runner->OnNewLine = nullptr;
    released->Runner->OnTerminated = nullptr;
    released->Runner->OnStartFailed = nullptr;
    released->Runner->deleteLater();
    released->Runner = nullptr;
    return released;
}

int TConvertRun::ConvertersRunning() const {
    return static_cast<int>(std::count_if(
        InHand.cbegin(), InHand.cend(),
        [](const std::unique_ptr<TJobInHand>& hand) { return hand->Runner->IsRunning(); }));
}

bool TConvertRun::IsDelivering() const {
    return std::any_of(InHand.cbegin(), InHand.cend(), [](const std::unique_ptr<TJobInHand>& hand) {
        return hand->Runner->IsDelivering();
    });
}

// --- cancel ------------------------------------------------------------------------------------

void TConvertRun::PngBtnConvertCancelClick() {
    // The run may have ended while the user was asked (or only ends that are being recorded are
    // left, the last of which completes it), or a cancel is already under way.
    const bool anyRunning =
        std::any_of(InHand.cbegin(), InHand.cend(),
                    [](const std::unique_ptr<TJobInHand>& hand) { return !hand->Ended; });
    if (RunState != TRunState::Converting || !anyRunning) return;
    SetState(TRunState::Canceling);
    for (const std::unique_ptr<TJobInHand>& hand : InHand) {
        if (hand->Ended) continue;
        hand->Stopped = true;
        hand->Runner->Stop();
    }
    // Goes on in JobEnded as each converter ends.
}

void TConvertRun::CancelJobEnded(TJobInHand* hand) {
    ThConvertInfoObject* job = hand->Job;
    job->Status = csWait;
    job->ConverterLines.clear();
    // What the converter wrote: the output, or the temporary file beside the one it replaces.
    if (!hand->Output.WritePath.isEmpty()) PartialOutputs << hand->Output.WritePath;
    Release(hand);
    if (InHand.empty()) DeletePartialOutputs();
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
        emit InfoMessage(Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(path)));
    CancelFinished();
}

void TConvertRun::CancelFinished() {
    if (ReportHeld) TellProgress(true);
    ReportTimer.stop();
    TellProgress(true);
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
    for (const std::unique_ptr<TJobInHand>& hand : InHand) {
        Report.Jobs.append({hand->Job, hand->Progress.Percent()});
        current += hand->Progress.Fraction();
    }
    Report.Done = JobsInRun > 0 ? (JobsEnded + current) / JobsInRun : 0.0;
    Report.JobsLeft = JobsInRun - JobsEnded;
    Report.AnyFailed = AnyFailed;
    Report.Text = LabelText();
    emit ProgressChanged(Report);
}

QString TConvertRun::LabelText() const {
    if (InHand.empty()) return QString();
    if (InHand.size() == 1) {
        // The position first, as ever; for a file of known length its share and the time left.
        const TJobInHand& hand = *InHand.front();
        const int percent = hand.Progress.Percent();
        if (hand.Situation.isEmpty() || percent < 0) return hand.Situation;
        return hand.Situation + ProgressSuffix(percent, hand.Progress.SecondsLeft());
    }
    // Several files at once: their positions would not fit one line; the run as a whole does.
    const int percent = std::min(static_cast<int>(Report.Done * 100), 99);
    return RunProgressText(JobsInRun, JobsConverted) +
           ProgressSuffix(percent, SecondsLeftAtPace(RunClock.elapsed(), Report.Done));
}
