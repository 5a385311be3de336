#include "conversion/TConvertJob.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/UserMessages.h"
#include "conversion/ConvertCommand.h"
#include "conversion/Loudness.h"
#include "conversion/ProgressText.h"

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
    Program = program;
    CommandLineText = commandLineText;
    Clock.start();
    StartRunner(arguments);
}

void TConvertJob::StartLeveled(const QString& program, std::uint8_t code, const QString& source,
                               const QString& output, const QString& commandLineText) {
    Program = program;
    CommandLineText = commandLineText;
    Code = code;
    Source = source;
    Output = output;
    Leveled = true;
    Measuring = true;
    Clock.start();
    MeasureFolder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessaro-XXXXXX"));
    if (!MeasureFolder->isValid()) {
        Kept = {Msg::CannotWrite.arg(QDir::toNativeSeparators(QDir::tempPath()))};
        // Later, as every end: the owner is still starting this job.
        QMetaObject::invokeMethod(
            this, [this] { emit Ended(TJobOutcome::Failed); }, Qt::QueuedConnection);
        return;
    }
    StartRunner(BuildLoudnessMeasureArguments(code, source,
                                              MeasureFolder->filePath(QStringLiteral("loudness"))));
}

void TConvertJob::StartRunner(const QStringList& arguments) {
    Reading.Start();
    Runner = new TDosCommand(this);
    Runner->Program = Program;
    Runner->Arguments = ProgressChannelArguments() + arguments;
    Runner->SeparateChannels = true;
    // The same for either pass: what cannot start is the converter.
    Runner->CommandLineText = CommandLineText;
    connect(Runner, &TDosCommand::NewLine, this, &TConvertJob::ConverterNewLine);
    connect(Runner, &TDosCommand::StartFailed, this, &TConvertJob::ConverterStartFailed);
    connect(Runner, &TDosCommand::Terminated, this, &TConvertJob::ConverterTerminated);
    Runner->Execute();
}

void TConvertJob::StartConversionPass() {
    const std::optional<double> lufs =
        ReadMeasuredLoudnessFile(MeasureFolder->filePath(QStringLiteral("loudness")));
    MeasureFolder.reset();
    MeasureKnewLength = Reading.LengthKnown();
    Measuring = false;
    // What the measure said explains nothing of how the conversion goes.
    Kept.clear();
    // Its end is being signalled: it goes once the event loop is back.
    Runner->disconnect(this);
    Runner->deleteLater();
    StartRunner(
        BuildConvertArguments(Code, Source, Output, LoudnessFilter(Code, LoudnessGainDb(lufs))));
    emit ProgressChanged();
}

void TConvertJob::Stop() {
    CancelWanted = true;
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
            // The position text tells how far the conversion has got; a measure converts nothing.
            if (!Measuring) Position = ProgressText(*seconds);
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
    if (Measuring && !Stopped && exitCode == 0) {
        // A cancel that came as the measure ended stops the job before its conversion.
        if (CancelWanted)
            emit Ended(TJobOutcome::Stopped);
        else
            StartConversionPass();
        return;
    }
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

bool TConvertJob::LengthKnown() const {
    // Until the conversion's banner has come, the measure's length holds.
    return Reading.LengthKnown() || (Leveled && !Measuring && MeasureKnewLength);
}

double TConvertJob::Fraction() const {
    const double pass = Reading.Fraction();
    if (!Leveled) return pass;
    return Measuring ? MeasureShare * pass : MeasureShare + (1.0 - MeasureShare) * pass;
}

int TConvertJob::Percent() const {
    if (!Leveled) return Reading.Percent();
    if (!LengthKnown()) return -1;
    return std::min(static_cast<int>(std::floor(Fraction() * 100.0 + 1e-9)), 99);
}

std::optional<int> TConvertJob::SecondsLeft() const {
    if (!Leveled) return Reading.SecondsLeft();
    if (!LengthKnown()) return std::nullopt;
    // The pace of the whole job so far, both passes at their shares.
    return SecondsLeftAtPace(Clock.elapsed(), Fraction());
}
