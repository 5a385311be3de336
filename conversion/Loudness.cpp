#include "conversion/Loudness.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "conversion/ConvertPresets.h"

namespace {

// The metadata key of the meter's integrated loudness.
constexpr char LoudnessKey[] = "lavfi.r128.I";
// The end of the result file that is read: a line is short, the last one is wanted.
constexpr qint64 ResultTailBytes = 4096;

QString Escaped(const QString& text, QStringView specials) {
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (specials.contains(c) || c.isSpace()) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// The conversion to the preset's format, written as the encoder gets it (planar float), so the
// measure hears the same downmix as the encoder: FFmpeg mixes down to float without the
// normalising that it applies for integer samples.
QString FormatFilter(const TConvertPreset& preset) {
    return QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=%2")
        .arg(preset.SampleRate)
        .arg(preset.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
}

}  // namespace

QString EscapeFilterGraphValue(const QString& value) {
    // First for the option parser, then for the graph parser, each of which takes one level off.
    return Escaped(Escaped(value, u"\\':"), u"\\'[],;");
}

QStringList BuildLoudnessMeasureArguments(std::uint8_t code, const QString& source,
                                          const QString& resultFile) {
    const TConvertPreset* preset = FindPreset(code);
    if (!preset) return {};
    // Without true-peak oversampling: the limiter of the conversion pass holds the peaks.
    const QString filter = FormatFilter(*preset) +
                           QStringLiteral(",ebur128=metadata=1,ametadata=mode=print:key=") +
                           QLatin1String(LoudnessKey) + QStringLiteral(":file=") +
                           EscapeFilterGraphValue(QStringLiteral("file:") + resultFile);
    return {QStringLiteral("-bitexact"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            QStringLiteral("file:") + source,
            QStringLiteral("-vn"),
            QStringLiteral("-ac"),
            QString::number(preset->Channels),
            QStringLiteral("-ar"),
            QString::number(preset->SampleRate),
            QStringLiteral("-af"),
            filter,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

std::optional<double> ReadMeasuredLoudness(const QByteArray& text) {
    // The printer writes "frame:N pts:... pts_time:..." and then "lavfi.r128.I=VALUE" for each
    // frame; the meter's value grows with the file, so the last one is the whole file's.
    static const QRegularExpression line(
        QStringLiteral("^lavfi\\.r128\\.I=(-?[0-9]+(?:\\.[0-9]+)?)\\r?$"));
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(*it));
        if (!match.hasMatch()) continue;
        bool ok = false;
        const double value = match.captured(1).toDouble(&ok);
        if (ok && std::isfinite(value)) return value;
    }
    return std::nullopt;
}

std::optional<double> ReadMeasuredLoudnessFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size > ResultTailBytes && !file.seek(size - ResultTailBytes)) return std::nullopt;
    return ReadMeasuredLoudness(file.readAll());
}

double LoudnessGainDb(std::optional<double> integratedLufs) {
    if (!integratedLufs || !(*integratedLufs > LoudnessGateLufs)) return 0.0;
    const double lufs = *integratedLufs;
    return std::min({LoudnessAimLufs - lufs, LoudnessMaxGainDb, lufs - LoudnessGateLufs});
}

QString LoudnessFilter(std::uint8_t code, double gainDb) {
    const TConvertPreset* preset = FindPreset(code);
    if (!preset) return QString();
    const double ceiling = std::pow(10.0, LoudnessLimiterCeilingDbfs / 20.0);
    // The limiter leaves whatever stays under its ceiling untouched (level=0: no make-up gain;
    // latency=1: its look-ahead does not shift the sound); a short attack lets less of a sudden
    // peak through to the encoder, and a release of 20 ms (not 50) gives the loudness back
    // sooner after each peak of speech folded to mono.
    return FormatFilter(*preset) +
           QStringLiteral(",volume=%1dB,alimiter=limit=%2:attack=1:release=20:level=0:latency=1")
               .arg(QString::number(gainDb, 'f', 2), QString::number(ceiling, 'f', 6));
}
