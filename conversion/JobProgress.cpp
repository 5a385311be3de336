#include "conversion/JobProgress.h"

#include <algorithm>
#include <cmath>

std::optional<int> SecondsLeftAtPace(qint64 elapsedMs, double done) {
    if (elapsedMs < TJobProgress::PaceAfterMs || !(done > 0)) return std::nullopt;
    const double left =
        std::ceil(static_cast<double>(elapsedMs) * (1.0 - std::min(done, 1.0)) / done / 1000.0);
    if (!(left <= TJobProgress::MaxSecondsLeft)) return std::nullopt;
    return static_cast<int>(left);
}

void TJobProgress::Start() {
    *this = TJobProgress();
}

TConverterLine TJobProgress::ReadLine(const QString& line, bool complete) {
    const TConverterLine kind = ClassifyConverterLine(line);
    // A tail is read once it is whole.
    if (complete && kind != TConverterLine::Progress) ReadBannerLine(line);
    return kind;
}

std::optional<int> TJobProgress::ReadProgressLine(const QString& line, qint64 elapsedMs) {
    // FFmpeg reports progress once its whole banner is out.
    if (!ProgressSeen) {
        ProgressSeen = true;
        SettleLength();
    }
    const std::optional<int> seconds = ReadOutTimeSeconds(line);
    if (seconds) ReadPosition(*seconds, elapsedMs);
    return seconds;
}

void TJobProgress::ReadBannerLine(const QString& line) {
    // The banner lists each input under "Input #N, ...", then the outputs; only the first
    // input's length is the length of the work.
    if (line.startsWith(QLatin1String("Input #"))) {
        Banner = line.startsWith(QLatin1String("Input #0,")) && Banner == TBanner::Before
                     ? TBanner::FirstInput
                     : TBanner::After;
        return;
    }
    const std::optional<qint64> length = ReadDurationMs(line);
    const bool lengthLine = line.startsWith(QLatin1String("  Duration: "));
    if (lengthLine) ++LengthLines;
    if (Banner == TBanner::FirstInput) {
        if (!line.startsWith(QLatin1Char(' ')))
            Banner = TBanner::After;
        else if (lengthLine && LengthLines == 1 && length && *length > 0 && *length <= MaxLengthMs)
            FirstInputLength = length;
    }
    SettleLength();
}

void TJobProgress::SettleLength() {
    // FFmpeg prints one length line for its one input; a tag can add lines but never take
    // FFmpeg's own away, so a second one means that one of them is forged. Taken once FFmpeg
    // reports progress: its whole banner is out then, and no tag's line can still come.
    Length = LengthLines == 1 && ProgressSeen ? FirstInputLength : std::nullopt;
    // A position read before the length now has its share.
    if (Length && !Done)
        Shown = static_cast<int>(std::clamp<qint64>(PositionMs * 100 / *Length, Shown, 99));
}

void TJobProgress::ReadPosition(int seconds, qint64 elapsedMs) {
    if (!ProgressSeen) {
        ProgressSeen = true;
        SettleLength();
    }
    PositionMs = std::max<qint64>(qint64(seconds) * 1000, 0);
    if (!Length || Done) return;
    const qint64 percent = PositionMs * 100 / *Length;
    Shown = static_cast<int>(std::clamp<qint64>(percent, Shown, 99));
    if (elapsedMs < PaceAfterMs || PositionMs <= 0) return;
    const double rest = std::max<double>(static_cast<double>(*Length - PositionMs), 0.0);
    const double pace = static_cast<double>(elapsedMs) / static_cast<double>(PositionMs);
    // In floating point, and bounded before it becomes an int: a slow start on a long file
    // gives more seconds than an int holds.
    const double left = std::ceil(rest * pace / 1000.0);
    Left = left <= MaxSecondsLeft ? std::optional<int>(static_cast<int>(left)) : std::nullopt;
}

void TJobProgress::Finish(bool converted) {
    Done = true;
    if (converted) {
        Shown = 100;
        Left = 0;
    }
}

double TJobProgress::Fraction() const {
    return LengthKnown() ? Shown / 100.0 : 0.0;
}
