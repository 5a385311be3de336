#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "conversion/ConverterLines.h"

// Seconds of work left when a share DONE (0 to 1) of it took ELAPSEDMS, at the same pace; nullopt
// before TJobProgress::PaceAfterMs, with nothing done yet, or beyond MaxSecondsLeft, where an
// estimate says nothing.
std::optional<int> SecondsLeftAtPace(qint64 elapsedMs, double done);

// How far one job has got, from the converter's own output: the length of its input from the
// banner on standard error, the position from FFmpeg's progress channel (-progress, on standard
// output), and the pace between them. A file's tag keys are printed in the banner as they are,
// line breaks included, so nothing there gives a position, and a length only when the banner
// holds exactly one length line, as FFmpeg prints for its one input. Times are milliseconds of
// the wall clock since the job started, so a test can give its own.
class TJobProgress {
  public:
    // The pace is told only after this much of the job, when it no longer swings wildly.
    static constexpr qint64 PaceAfterMs = 3000;
    // A time left beyond this is no estimate anyone can use: shown as unknown.
    static constexpr int MaxSecondsLeft = 99 * 3600;
    // A length beyond this is a damaged header's, not a recording's: the length is unknown.
    static constexpr qint64 MaxLengthMs = qint64(1000) * 3600 * 1000;

    // A new job: nothing known.
    void Start();
    // One line of the converter's standard error, a complete line or the unfinished tail of one:
    // what kind of line it is; the banner's complete lines give the length.
    TConverterLine ReadLine(const QString& line, bool complete);
    // One complete line of the progress channel: "out_time=..." gives the position, in seconds.
    std::optional<int> ReadProgressLine(const QString& line, qint64 elapsedMs);
    // A position the converter reported, in seconds.
    void ReadPosition(int seconds, qint64 elapsedMs);
    // The converter ended; only a conversion that succeeded is 100 %.
    void Finish(bool converted);

    bool LengthKnown() const { return Length.has_value(); }
    std::optional<qint64> LengthMs() const { return Length; }
    // Of the file, 0 to 100; -1 while the length is unknown. It never goes back within a job
    // (a length estimated from the bit rate can be short of the truth) and stays below 100
    // until the converter has ended well.
    int Percent() const { return LengthKnown() ? Shown : -1; }
    // The file's share done, for the whole list's progress: 0 while the length is unknown.
    double Fraction() const;
    // Seconds of work left at the pace so far; nullopt until enough pace is known.
    std::optional<int> SecondsLeft() const { return Left; }

  private:
    // A complete line that is no progress line: the first input's header and its length.
    void ReadBannerLine(const QString& line);
    void SettleLength();

    enum class TBanner { Before, FirstInput, After };
    TBanner Banner = TBanner::Before;
    int LengthLines = 0;  // "  Duration: " lines anywhere in the banner
    bool ProgressSeen = false;
    std::optional<qint64> FirstInputLength;  // ms, from the first of them, under input #0
    std::optional<qint64> Length;            // ms
    qint64 PositionMs = 0;
    int Shown = 0;
    bool Done = false;
    std::optional<int> Left;
};
