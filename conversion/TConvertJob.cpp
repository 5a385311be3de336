#include "conversion/TConvertJob.h"

#include <utility>

#include "conversion/ConvertCommand.h"
#include "conversion/ProgressText.h"
#include "platform/UserMessages.h"

namespace {

// A kept line longer than this is cut: the reason is read in a tooltip.
constexpr qsizetype KeptLineLength = 300;

}  // namespace

TConvertJob::TConvertJob(std::shared_ptr<ThConvertInfoObject> info, bool onDisc, QObject* parent)
    : QObject(parent), Entry(std::move(info)), IsOnDisc(onDisc) {}

// The runner is a child: it ends its process without signalling.
TConvertJob::~TConvertJob() = default;

void TConvertJob::Start(const QString& program, const QStringList& arguments,
                        const QString& commandLineText) {
    Reading.Start();
    Clock.start();
    Runner = new TDosCommand(this);
    Runner->Program = program;
    Runner->Arguments = ProgressChannelArguments() + arguments;
    Runner->SeparateChannels = true;
    Runner->CommandLineText = commandLineText;
    connect(Runner, &TDosCommand::NewLine, this, &TConvertJob::ConverterNewLine);
    connect(Runner, &TDosCommand::StartFailed, this, &TConvertJob::ConverterStartFailed);
    connect(Runner, &TDosCommand::Terminated, this, &TConvertJob::ConverterTerminated);
    Runner->Execute();
}

void TConvertJob::Stop() {
    if (!IsRunning()) return;
    Stopped = true;
    Runner->Stop();
}

bool TConvertJob::IsRunning() const {
    return Runner && Runner->IsRunning();
}

void TConvertJob::ConverterNewLine(const QString& newLine, TOutputType outputType,
                                   TOutputChannel channel) {
    if (channel == ocOutput) {
        // The progress channel: lines of key=value, read once whole; never a reason.
        if (outputType != otCompleteLine) return;
        if (const std::optional<int> seconds = Reading.ReadProgressLine(newLine, Clock.elapsed())) {
            Position = ProgressText(*seconds);
            emit ProgressChanged();
        }
        return;
    }
    // Standard error: the banner and the messages. A complete line ends whatever tail was
    // pending; a partial one replaces it. Either way the tail in hand is never the start of a
    // later line.
    PendingTail.clear();
    const int percent = Reading.Percent();
    const TConverterLine kind = Reading.ReadLine(newLine, outputType == otCompleteLine);
    // The length has come (or gone): the share shown changes.
    if (Reading.Percent() != percent) emit ProgressChanged();
    // Progress lines are progress, readable or not: never a reason.
    if (kind == TConverterLine::Progress) return;
    // A partial tail comes again as the start of its complete line; only the last one, left
    // unfinished when the converter ends, is kept.
    if (outputType == otPartialLine) {
        PendingTail = newLine;
        return;
    }
    KeepLine(newLine);
}

void TConvertJob::ConverterStartFailed(const QString& commandLine, const QString& reason) {
    const QString message = commandLine + Msg::DoesNotExist;
    Kept = {message};
    if (!reason.isEmpty()) Kept << reason;
    emit StartFailed(message);
}

void TConvertJob::ConverterTerminated(quint32 exitCode) {
    if (!PendingTail.isEmpty()) KeepLine(std::exchange(PendingTail, QString()));
    const TJobOutcome outcome = Stopped         ? TJobOutcome::Stopped
                                : exitCode == 0 ? TJobOutcome::Converted
                                                : TJobOutcome::Failed;
    emit Ended(outcome);
}

void TConvertJob::KeepLine(const QString& line) {
    // Indented lines are detail (FFmpeg's banner, its stream listings), never the reason.
    if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) return;
    const QString kept = line.trimmed().left(KeptLineLength);
    if (kept.isEmpty()) return;
    Kept << kept;
    if (Kept.size() > KeptLineCount) Kept.removeFirst();
}
