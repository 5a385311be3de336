#include "conversion/TConvertRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "conversion/ConvertCommand.h"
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
}

TConvertRun::~TConvertRun() {
    // The runner ends its process without reporting; nothing may reach a half-destroyed run.
    DosCommandConvert->OnNewLine = nullptr;
    DosCommandConvert->OnTerminated = nullptr;
    DosCommandConvert->OnStartFailed = nullptr;
}

// --- start and end -----------------------------------------------------------------------------

void TConvertRun::BtnConvertClick() {
    if (Converting) return;
    Canceling = false;
    if (HasFinished()) ShowInfo(Msg::FinishedRemoved);
    RemoveFinished();
    if (ConvertList.Count() == 0) {
        ShowInfo(Msg::AddFiles);
        return;
    }
    SetConverting(true);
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
    RefreshListView();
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
        RefreshListView();
        const QString source = info->FileName;
        const std::uint8_t code = ConvertList.ConvertQuality;
        const QString output = OutputPathFor(ConvertList.SaveDir, source, code);
        // The system ends a file name at a NUL: the converter would read or overwrite another
        // file than the one named.
        if (source.contains(QChar::Null) || output.contains(QChar::Null)) {
            info->SaveFileName.clear();
            info->ConverterLines = {source.contains(QChar::Null) ? Msg::SourceNameHasNul
                                                                 : Msg::OutputNameHasNul};
            info->Status = csFailed;
            RefreshListView();
            continue;
        }
        info->SaveFileName = GetUniqueFileName(output);
        Current = info;
        PendingTail.clear();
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
    if (View.RestoreApplication) View.RestoreApplication();
    ShowInfo(Msg::Complete);
    SetConverting(false);
    // Only an existing folder is handed to the desktop: SaveDir comes from a hand-editable file.
    if (ConvertList.OpenDir && QFileInfo(ConvertList.SaveDir).isDir() && View.OpenFolder)
        View.OpenFolder(ConvertList.SaveDir);
}

// --- the converter's events --------------------------------------------------------------------

void TConvertRun::DosCommandConvertNewLine(TDosCommand*, const QString& newLine,
                                           TOutputType outputType) {
    if (const std::optional<QString> text = ProgressTextForLine(newLine)) {
        ShowSituation(*text);
        return;
    }
    if (IsProgressLine(newLine)) return;
    // A partial tail comes again as the start of its complete line; only the last one, left
    // unfinished when the converter ends, is kept.
    if (outputType == otPartialLine) {
        PendingTail = newLine;
        return;
    }
    PendingTail.clear();
    KeepLine(newLine);
}

void TConvertRun::DosCommandConvertTerminated(TDosCommand*, quint32 exitCode) {
    if (!PendingTail.isEmpty()) KeepLine(PendingTail);
    PendingTail.clear();
    Current = nullptr;
    if (Canceling) {
        CancelFinished();
        return;
    }
    if (ThConvertInfoObject* info = ConvertList.GetConvertingInfo()) {
        info->Status = exitCode == 0 ? csConverted : csFailed;
        // A converted job has nothing to explain.
        if (exitCode == 0) info->ConverterLines.clear();
    }
    RefreshListView();
    ConvertNext();
}

void TConvertRun::DosCommandConvertStartFailed(TDosCommand*, const QString& commandLine,
                                               const QString& reason) {
    const QString message = commandLine + Msg::DoesNotExist;
    if (Current) {
        Current->ConverterLines = {message};
        if (!reason.isEmpty()) Current->ConverterLines << reason;
    }
    if (View.ShowError) View.ShowError(message);
}

void TConvertRun::KeepLine(const QString& line) {
    // Indented lines are detail (FFmpeg's banner, its stream listings), never the reason.
    if (!Current || line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) return;
    const QString kept = line.trimmed().left(KeptLineLength);
    if (kept.isEmpty()) return;
    QStringList& lines = Current->ConverterLines;
    lines << kept;
    if (lines.size() > KeptLines) lines.removeFirst();
}

// --- cancel ------------------------------------------------------------------------------------

void TConvertRun::PngBtnConvertCancelClick() {
    if (!View.Confirm || !View.Confirm(Msg::ConfirmCancel)) return;
    // The run may have ended while the question was open, or a cancel is already under way.
    if (!DosCommandConvert->IsRunning() || Canceling) return;
    Canceling = true;
    DosCommandConvert->Stop();
    // Goes on in DosCommandConvertTerminated once the converter has ended.
}

void TConvertRun::CancelFinished() {
    PartialOutput.clear();
    if (ThConvertInfoObject* info = ConvertList.GetConvertingInfo()) {
        info->Status = csWait;
        info->ConverterLines.clear();
        PartialOutput = info->SaveFileName;
    }
    DeleteWaited.start();
    TryDeletePartialOutput();
}

void TConvertRun::TryDeletePartialOutput() {
    const QString& path = PartialOutput;
    // Only a file is removed: with a code without preset the "output" is the folder itself.
    if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path) &&
        QFileInfo(path).isFile()) {
        if (DeleteWaited.elapsed() < DeleteRetryMs) {
            DeleteRetry.start(DeleteRetryIntervalMs);
            return;
        }
        ShowInfo(Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(path)));
    }
    PartialOutput.clear();
    ShowSituation(QString());
    RefreshListView();
    Canceling = false;
    SetConverting(false);
}

// --- what the view is told ---------------------------------------------------------------------

void TConvertRun::SetConverting(bool converting) {
    Converting = converting;
    if (View.SetConverting) View.SetConverting(converting);
}

void TConvertRun::ShowSituation(const QString& text) {
    Situation = text;
    if (View.ShowSituation) View.ShowSituation(Situation);
}

void TConvertRun::RefreshListView() {
    if (View.RefreshListView) View.RefreshListView();
}

void TConvertRun::ShowInfo(const QString& text) {
    if (View.ShowInfo) View.ShowInfo(text);
}
