#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Even loudness: a job converts in two passes. The measuring pass runs FFmpeg's EBU R128 meter
// (ebur128) over the source as the preset will hear it (its rate and channels) and writes the
// integrated loudness to a file; the conversion pass then applies one gain to the whole file and
// a peak limiter that only acts where the gain would push a peak over the ceiling.

// What every output aims at, as FFmpeg's ebur128 measures the decoded output.
constexpr double LoudnessTargetLufs = -16.0;
// Where the gain aims: half a unit above the target. At the lowest bit rates the limiter and the
// encoder take up to about 1 LU off a mono output (speech more than music, whose peaks stand
// higher above its loudness once it is folded to mono), so the outputs fall around the target
// instead of on its lower edge.
constexpr double LoudnessAimLufs = -15.5;
constexpr double LoudnessPeakLimitDbtp = -1.0;
// The meter's absolute gate: a source with nothing above it is silence to the meter.
constexpr double LoudnessGateLufs = -70.0;
// The most a quiet source is raised: more would raise its hiss with it. A stereo source at
// -35 LUFS reads up to 3 LU quieter once folded to mono, so that much more than the 19 dB it
// needs as it is.
constexpr double LoudnessMaxGainDb = 24.0;
// The limiter holds sample peaks at the output's rate. The AAC encoder and the peaks between
// samples add up to about 2.6 dB on top at the presets' bit rates (a burst of full-scale noise
// at 96 kbit/s, 2.0 dB at 16 kbit/s), so the ceiling stays that much below the limit and more.
constexpr double LoudnessLimiterCeilingDbfs = -4.0;

// The measuring pass's arguments for a preset code: the source read as the conversion reads it
// ("file:", -vn), converted to the preset's channels and rate before the meter, and the meter's
// integrated loudness written to resultFile. Empty for a code without a preset: there is no
// output to level.
QStringList BuildLoudnessMeasureArguments(std::uint8_t code, const QString& source,
                                          const QString& resultFile);

// The integrated loudness in the measuring pass's result file (its text, or only the end of
// it): the last value written, or nullopt when the file holds none. The file is written by
// FFmpeg's metadata printer for the one key asked for, never from the source's tags.
std::optional<double> ReadMeasuredLoudness(const QByteArray& text);
// The same, read from the file; only its end is read, since a long film gives megabytes.
std::optional<double> ReadMeasuredLoudnessFile(const QString& path);

// The one gain for a file of the measured loudness, in dB: up or down to the aim, but never
// more than LoudnessMaxGainDb up, and never more up than the source stands above the gate, so
// that the gain falls to nothing towards silence (near-silence stays near-silent) without a
// jump. 0 for a source with no loudness (silence, nothing measured).
double LoudnessGainDb(std::optional<double> integratedLufs);

// The conversion pass's audio filter for a preset code and gain: the conversion to the preset's
// channels and rate first (so that the gain and the limiter work on what the encoder gets),
// then the gain, then the limiter. Empty for a code without a preset.
QString LoudnessFilter(std::uint8_t code, double gainDb);

// A text made safe as the value of a filter's option inside a filter graph (both of FFmpeg's
// levels of escaping), e.g. a path.
QString EscapeFilterGraphValue(const QString& value);
