#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>

#include "conversion/JobProgress.h"
#include "conversion/ThConvertInfo.h"
#include "system/TDosCommand.h"

// How a job's converter ended.
enum class TJobOutcome { Converted, Failed, Stopped };

// One job in hand: it runs the converter for its list entry, keeps the converter's last lines
// (why it failed), reads how far it has got and tells its owner through its signals; it never
// calls its owner. It holds its entry, so the entry outlives the job even when the list drops
// it meanwhile. A job that needs more than one run of the converter runs them here, one after
// the other, and ends once.
class TConvertJob : public QObject {
    Q_OBJECT
  public:
    TConvertJob(std::shared_ptr<ThConvertInfoObject> info, bool onDisc, QObject* parent = nullptr);
    ~TConvertJob() override;

    ThConvertInfoObject* Info() const { return Entry.get(); }
    bool OnDisc() const { return IsOnDisc; }

    // Starts the converter; every outcome comes later through the signals. COMMANDLINETEXT is
    // the command line as the user is shown it if the converter cannot start.
    void Start(const QString& program, const QStringList& arguments,
               const QString& commandLineText);
    // Even loudness, for a preset code: first the measuring pass, then the conversion of SOURCE
    // into OUTPUT with the one gain the measure gives; one run of the converter each, one after
    // the other, and one end.
    void StartLeveled(const QString& program, std::uint8_t code, const QString& source,
                      const QString& output, const QString& commandLineText);
    // Stops the converter for a cancel: the job ends as stopped. A measure that has ended
    // already is followed by no conversion.
    void Stop();
    // Its converter has been started and has not ended yet.
    bool IsRunning() const;

    // How far it has got, and the position as the status label says it (empty before the
    // first one).
    const TJobProgress& Progress() const { return Reading; }
    const QString& Situation() const { return Position; }
    // The measuring pass is the one in hand: the job has written no output.
    bool IsMeasuring() const { return Measuring; }
    // Over every pass: the file's share (0 to 100, -1 while its length is unknown), that share as
    // a fraction, and the time left at the pace so far. Neither goes back between the passes.
    int Percent() const;
    double Fraction() const;
    std::optional<int> SecondsLeft() const;
    // The converter's last lines that are not progress, newest last.
    const QStringList& KeptLines() const { return Kept; }

    // How many of the converter's last lines a job keeps to tell why it failed.
    static constexpr int KeptLineCount = 10;
    // With even loudness, the measure is this fixed part of the file's share: it costs a
    // fraction of the conversion.
    static constexpr double MeasureShare = 0.25;

  signals:
    // A new position has been read.
    void ProgressChanged();
    // The converter could not be started: the message to show ("<command line> doesn't
    // exist."). Ended follows, as failed.
    void StartFailed(const QString& message);
    // The last signal of a job.
    void Ended(TJobOutcome outcome);

  private:
    void ConverterNewLine(const QString& newLine, TOutputType outputType, TOutputChannel channel);
    void ConverterStartFailed(const QString& commandLine, const QString& reason);
    void ConverterTerminated(quint32 exitCode);
    void KeepLine(const QString& line);
    void StartRunner(const QStringList& arguments);
    // The measure has ended well: the conversion follows with its gain.
    void StartConversionPass();
    bool LengthKnown() const;

    std::shared_ptr<ThConvertInfoObject> Entry;
    bool IsOnDisc = false;
    TDosCommand* Runner = nullptr;
    bool Stopped = false;
    TJobProgress Reading;
    QElapsedTimer Clock;
    QString Position;
    QString PendingTail;  // the unfinished last line, kept if the converter ends so
    QStringList Kept;
    QString Program;
    QString CommandLineText;

    // Even loudness: what the conversion pass needs, and the measure's own folder for its result.
    bool Leveled = false;
    bool Measuring = false;
    bool MeasureKnewLength = false;
    bool CancelWanted = false;
    std::uint8_t Code = 0;
    QString Source;
    QString Output;
    std::unique_ptr<QTemporaryDir> MeasureFolder;
};
