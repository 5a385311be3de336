#include "conversion/TConvertRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

#include "conversion/ConvertCommand.h"
#include "conversion/PathParts.h"
#include "conversion/ProgressText.h"
#include "platform/TDosCommand.h"
#include "platform/UserMessages.h"

namespace {

// A stopped converter may hold its output a moment longer: retry the deletion this often, and
// give up after DeleteRetryMs.
constexpr int DeleteRetryIntervalMs = 50;
constexpr int DeleteRetryMs = 5000;
// A kept line longer than this is cut: the reason is read in a tooltip.
constexpr qsizetype KeptLineLength = 300;

// Lines that carry the progress marker are progress, readable or not: never a reason.
bool IsProgressLine(const QString& line) {
    return line.contains(QLatin1String("time="), Qt::CaseInsensitive);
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

TConvertRun::TConvertRun(ThConvertInfoObjectList& list, QObject* parent)
    : QObject(parent), ConvertList(list) {
    ConverterProgram = FindConverterProgram();
    DosCommandConvert = new TDosCommand(this);
    DosCommandConvert->OnNewLine = [this](TDosCommand* sender, const QString& line,
                                          TOutputType type) {
        DosCommandConvertNewLine(sender, line, type);
    };
    DosCommandConvert->OnTerminated = [this](TDosCommand* sender, quint32 exitCode) {
        DosCommandConvertTerminated(sender, exitCode);
    };
    DosCommandConvert->OnStartFailed = [this](TDosCommand* sender, const QString& commandLine,
                                              const QString& reason) {
        DosCommandConvertStartFailed(sender, commandLine, reason);
    };
    DeleteRetry.setSingleShot(true);
    connect(&DeleteRetry, &QTimer::timeout, this, &TConvertRun::TryDeletePartialOutput);
    ReportTimer.setSingleShot(true);
    ReportTimer.setInterval(ReportIntervalMs);
    connect(&ReportTimer, &QTimer::timeout, this, [this] {
        if (!ReportHeld) return;
        TellProgress(true);
        ReportTimer.start();
    });
}

TConvertRun::~TConvertRun() {
    // The runner ends its process without reporting; nothing may reach a half-destroyed run.
    DosCommandConvert->OnNewLine = nullptr;
    DosCommandConvert->OnTerminated = nullptr;
    DosCommandConvert->OnStartFailed = nullptr;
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
    Report = TRunProgress();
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
        } else if (info->Status == csFailed) {
            info->Status = csWait;
            info->ConverterLines.clear();
        }
    }
    emit ListChanged();
}

void TConvertRun::ConvertNext() {
    ShowSituation(QString());
    // A job refused before its converter starts fails at once; the loop goes on with the next
    // instead of recursing, however many there are.
    for (;;) {
        ThConvertInfoObject* info = ConvertList.GetWaitInfo();
        if (!info) {
            ConvertComplete();
            return;
        }
        info->Status = csConverting;
        info->ConverterLines.clear();
        emit ListChanged();
        const QString source = info->FileName;
        const std::uint8_t code = ConvertList.ConvertQuality;
        const QString output = OutputPathFor(ConvertList.SaveDir, source, code);
        // The system ends a file name at a NUL: the converter would read or overwrite another
        // file than the one named.
        const bool sourceUnusable = IsUnusablePath(source);
        if (sourceUnusable || IsUnusablePath(output)) {
            info->SaveFileName.clear();
            info->ConverterLines = {sourceUnusable ? Msg::SourceNameHasNul : Msg::OutputNameHasNul};
            info->Status = csFailed;
            ++JobsEnded;
            Report.AnyFailed = true;
            emit ListChanged();
            continue;
        }
        info->SaveFileName = GetUniqueFileName(output);
        Job = info;
        PendingTail.clear();
        StartFailure.clear();
        JobProgress.Start();
        JobClock.start();
        DosCommandConvert->Program = ConverterProgram;
        DosCommandConvert->Arguments = ConvertList.GetConvertOption(source, info->SaveFileName);
        // Shown as the system writes paths, the program and the files alike.
        DosCommandConvert->CommandLineText = RenderCommandLine(
            QDir::toNativeSeparators(ConverterProgram), code, QDir::toNativeSeparators(source),
            QDir::toNativeSeparators(info->SaveFileName));
        DosCommandConvert->Execute();
        return;
    }
}

void TConvertRun::ConvertComplete() {
    emit RestoreRequested();
    emit InfoMessage(Msg::Complete);
    SetState(TRunState::Idle);
    // Only an existing folder is handed to the desktop: SaveDir comes from a hand-editable file.
    if (ConvertList.OpenDir && QFileInfo(ConvertList.SaveDir).isDir())
        emit OpenFolderRequested(ConvertList.SaveDir);
    emit Finished(false);
}

// --- the converter's events --------------------------------------------------------------------
// They record and return; what comes next, boxes included, runs from the event loop.

void TConvertRun::DosCommandConvertNewLine(TDosCommand*, const QString& newLine,
                                           TOutputType outputType) {
    // A complete line ends whatever tail was pending; a partial one replaces it. Either way the
    // tail in hand is never the start of a later line.
    PendingTail.clear();
    if (const std::optional<int> secs = ReadProgressSeconds(newLine)) {
        JobProgress.ReadPosition(*secs, JobClock.elapsed());
        Situation = ProgressText(*secs);
        TellProgress(false);
        return;
    }
    if (IsProgressLine(newLine)) return;
    // A partial tail comes again as the start of its complete line; only the last one, left
    // unfinished when the converter ends, is kept.
    if (outputType == otPartialLine) {
        PendingTail = newLine;
        return;
    }
    JobProgress.ReadBannerLine(newLine);
    KeepLine(newLine);
}

void TConvertRun::DosCommandConvertTerminated(TDosCommand*, quint32 exitCode) {
    if (!PendingTail.isEmpty()) KeepLine(PendingTail);
    PendingTail.clear();
    QMetaObject::invokeMethod(
        this,
        [this, exitCode] {
            if (IsCanceling())
                CancelFinished();
            else
                JobEnded(exitCode);
        },
        Qt::QueuedConnection);
}

void TConvertRun::DosCommandConvertStartFailed(TDosCommand*, const QString& commandLine,
                                               const QString& reason) {
    StartFailure = commandLine + Msg::DoesNotExist;
    if (Job) {
        Job->ConverterLines = {StartFailure};
        if (!reason.isEmpty()) Job->ConverterLines << reason;
    }
}

void TConvertRun::JobEnded(quint32 exitCode) {
    // A position held back is told while its job is still the one in hand: it was reached.
    if (ReportHeld) TellProgress(true);
    if (!StartFailure.isEmpty()) emit ErrorMessage(std::exchange(StartFailure, QString()));
    if (Job) {
        Job->Status = exitCode == 0 ? csConverted : csFailed;
        // A converted job has nothing to explain.
        if (exitCode == 0) Job->ConverterLines.clear();
        Job = nullptr;
        JobProgress.Finish(exitCode == 0);
        ++JobsEnded;
        Report.AnyFailed |= exitCode != 0;
    }
    emit ListChanged();
    ConvertNext();
}

void TConvertRun::KeepLine(const QString& line) {
    // Indented lines are detail (FFmpeg's banner, its stream listings), never the reason.
    if (!Job || line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) return;
    const QString kept = line.trimmed().left(KeptLineLength);
    if (kept.isEmpty()) return;
    QStringList& lines = Job->ConverterLines;
    lines << kept;
    if (lines.size() > KeptLines) lines.removeFirst();
}

// --- cancel ------------------------------------------------------------------------------------

void TConvertRun::PngBtnConvertCancelClick() {
    // The run may have ended while the user was asked, or a cancel is already under way.
    if (RunState != TRunState::Converting || !DosCommandConvert->IsRunning()) return;
    SetState(TRunState::Canceling);
    DosCommandConvert->Stop();
    // Goes on in DosCommandConvertTerminated once the converter has ended.
}

void TConvertRun::CancelFinished() {
    if (Job) {
        Job->Status = csWait;
        Job->ConverterLines.clear();
    }
    DeleteWaited.start();
    TryDeletePartialOutput();
}

void TConvertRun::TryDeletePartialOutput() {
    const QString path = Job ? Job->SaveFileName : QString();
    // Only a file is removed: with a code without preset the "output" is the folder itself.
    if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path) &&
        QFileInfo(path).isFile()) {
        if (DeleteWaited.elapsed() < DeleteRetryMs) {
            DeleteRetry.start(DeleteRetryIntervalMs);
            return;
        }
        emit InfoMessage(Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(path)));
    }
    Job = nullptr;
    ShowSituation(QString());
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

void TConvertRun::ShowSituation(const QString& text) {
    if (ReportHeld) TellProgress(true);
    ReportTimer.stop();
    Situation = text;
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
    if (IsConverting()) {
        Report.Job = Job;
        Report.Percent = Job ? JobProgress.Percent() : -1;
        Report.SecondsLeft = Job ? JobProgress.SecondsLeft() : std::nullopt;
        const double current = Job ? JobProgress.Fraction() : 0.0;
        Report.Done = JobsInRun > 0 ? (JobsEnded + current) / JobsInRun : 0.0;
        Report.JobsLeft = JobsInRun - JobsEnded;
        emit ProgressChanged(Report);
    }
    emit SituationChanged(Situation);
}
