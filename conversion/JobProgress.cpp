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

TJobLine TJobProgress::ReadLine(const QString& line, bool complete, qint64 elapsedMs) {
    TJobLine read{ClassifyConverterLine(line), std::nullopt};
    if (read.Kind == TConverterLine::Progress) {
        read.Seconds = ReadProgressSeconds(line);
        if (read.Seconds) ReadPosition(*read.Seconds, elapsedMs);
    } else if (complete) {
        // A tail is read once it is whole.
        ReadBannerLine(line);
    }
    return read;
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
    if (Banner != TBanner::FirstInput) return;
    if (!line.startsWith(QLatin1Char(' '))) {
        Banner = TBanner::After;
        return;
    }
    if (Length) return;
    if (const std::optional<qint64> length = ReadDurationMs(line);
        length && *length > 0 && *length <= MaxLengthMs)
        Length = length;
}

void TJobProgress::ReadPosition(int seconds, qint64 elapsedMs) {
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
