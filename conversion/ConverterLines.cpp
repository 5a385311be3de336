#include "conversion/ConverterLines.h"

#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {

// Digit counts beyond this only matter for saturation; the value is then out of range anyway.
constexpr std::uint64_t Saturation = std::uint64_t{1} << 40;
// Exponents are read up to this size; a larger one moves every digit out of range either way.
constexpr std::int64_t ExponentLimit = 1'000'000'000;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Reads a run of digits into a saturating value; returns how many digits were read.
qsizetype ReadDigits(QStringView text, qsizetype& pos, std::uint64_t& value) {
    const qsizetype start = pos;
    while (pos < text.size() && IsDigit(text[pos].unicode())) {
        value = value * 10 + (text[pos].unicode() - u'0');
        if (value > Saturation) value = Saturation;
        ++pos;
    }
    return pos - start;
}

// WHOLE + 0.FRACTION with the sign, rounded half to even exactly on the decimal digits: FIRST
// is the fraction's first digit, BEYOND whether any digit after it is not 0.
std::optional<int> RoundHalfToEven(bool negative, std::uint64_t whole, int first, bool beyond) {
    const bool up = first > 5 || (first == 5 && (beyond || whole % 2 == 1));
    const std::int64_t magnitude = static_cast<std::int64_t>(whole + (up ? 1 : 0));
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The digits of a number as written, whole part then fraction, with the decimal point moved by
// the exponent: Point digits stand before it (fewer than none, or more than there are, when
// the exponent moves it past either end; the missing digits are zeros).
struct TDecimal {
    QStringView Whole;
    QStringView Fraction;
    std::int64_t Point = 0;

    qsizetype Size() const { return Whole.size() + Fraction.size(); }
    int Digit(std::int64_t i) const {
        if (i < 0 || i >= Size()) return 0;
        const QChar c = i < Whole.size() ? Whole[i] : Fraction[i - Whole.size()];
        return c.unicode() - u'0';
    }

    std::optional<int> Round(bool negative) const {
        std::uint64_t whole = 0;
        for (std::int64_t i = 0; i < Point && whole < Saturation; ++i) {
            whole = whole * 10 + static_cast<std::uint64_t>(Digit(i));
            // Zeros all the way: the value is 0 however far the point is moved.
            if (whole == 0 && i >= Size()) break;
        }
        if (whole > Saturation) whole = Saturation;
        bool beyond = false;
        for (std::int64_t i = std::max<std::int64_t>(Point + 1, 0); i < Size() && !beyond; ++i)
            beyond = Digit(i) != 0;
        return RoundHalfToEven(negative, whole, Digit(Point), beyond);
    }
};

// VALUE: blanks, then either [sign] digits [. digits] [e [sign] digits] (the classic seconds)
// or [sign] H+:MM:SS[.ss] (current FFmpeg), then blanks. Only "." separates decimals.
std::optional<int> ParseSeconds(QStringView value) {
    qsizetype pos = 0;
    qsizetype end = value.size();
    while (pos < end && IsBlank(value[pos].unicode())) ++pos;
    while (end > pos && IsBlank(value[end - 1].unicode())) --end;
    value = value.first(end);

    bool negative = false;
    if (pos < end && (value[pos] == u'+' || value[pos] == u'-')) {
        negative = value[pos] == u'-';
        ++pos;
    }
    const qsizetype wholeStart = pos;
    std::uint64_t whole = 0;
    const qsizetype wholeDigits = ReadDigits(value, pos, whole);

    TDecimal number;
    number.Whole = value.sliced(wholeStart, wholeDigits);

    if (wholeDigits > 0 && pos < end && value[pos] == u':') {
        std::uint64_t minutes = 0;
        std::uint64_t seconds = 0;
        ++pos;
        if (ReadDigits(value, pos, minutes) != 2 || minutes >= 60) return std::nullopt;
        if (pos >= end || value[pos] != u':') return std::nullopt;
        ++pos;
        if (ReadDigits(value, pos, seconds) != 2 || seconds >= 60) return std::nullopt;
        TDecimal fraction;
        if (pos < end && value[pos] == u'.') {
            const qsizetype fractionStart = ++pos;
            std::uint64_t ignored = 0;
            if (ReadDigits(value, pos, ignored) == 0) return std::nullopt;
            fraction.Fraction = value.sliced(fractionStart, pos - fractionStart);
        }
        if (pos != end) return std::nullopt;
        const std::uint64_t total =
            whole >= Saturation ? Saturation : whole * 3600 + minutes * 60 + seconds;
        bool beyond = false;
        for (qsizetype i = 1; i < fraction.Size() && !beyond; ++i) beyond = fraction.Digit(i) != 0;
        return RoundHalfToEven(negative, total, fraction.Digit(0), beyond);
    }

    if (pos < end && value[pos] == u'.') {
        const qsizetype fractionStart = ++pos;
        std::uint64_t ignored = 0;
        ReadDigits(value, pos, ignored);
        number.Fraction = value.sliced(fractionStart, pos - fractionStart);
    }
    if (number.Size() == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (pos < end && (value[pos] == u'e' || value[pos] == u'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < end && (value[pos] == u'+' || value[pos] == u'-')) {
            negativeExponent = value[pos] == u'-';
            ++pos;
        }
        std::uint64_t magnitude = 0;
        if (ReadDigits(value, pos, magnitude) == 0) return std::nullopt;
        exponent = std::min<std::int64_t>(static_cast<std::int64_t>(magnitude), ExponentLimit);
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != end) return std::nullopt;
    number.Point = wholeDigits + exponent;
    return number.Round(negative);
}

// "time=" in any mix of ASCII upper and lower case; OR-ing 0x20 folds exactly the two cases.
qsizetype FindTimeMarker(QStringView line) {
    const QChar* data = line.data();
    const qsizetype last = line.size() - 5;
    for (qsizetype i = 0; i <= last; ++i) {
        if ((data[i].unicode() | 0x20) != u't') continue;
        if ((data[i + 1].unicode() | 0x20) == u'i' && (data[i + 2].unicode() | 0x20) == u'm' &&
            (data[i + 3].unicode() | 0x20) == u'e' && data[i + 4] == u'=')
            return i;
    }
    return -1;
}

// The first "bitrate", exactly so spelt. A plain scan: the general search sets up more than it
// saves on a line of seventy characters, and it runs for every line the converter writes.
qsizetype FindBitrate(QStringView text) {
    static constexpr char16_t Word[] = u"bitrate";
    constexpr qsizetype WordSize = std::size(Word) - 1;
    const QChar* data = text.data();
    for (qsizetype i = 0; i + WordSize <= text.size(); ++i) {
        if (data[i] != u'b') continue;
        qsizetype matched = 1;
        while (matched < WordSize && data[i + matched] == Word[matched]) ++matched;
        if (matched == WordSize) return i;
    }
    return -1;
}

}  // namespace

std::optional<int> ReadProgressSeconds(const QString& line) {
    const QStringView view(line);
    const qsizetype marker = FindTimeMarker(view);
    if (marker < 0) return std::nullopt;
    const QStringView rest = view.sliced(marker + 5);
    const qsizetype bitrate = FindBitrate(rest);
    if (bitrate < 0) return std::nullopt;
    return ParseSeconds(rest.first(bitrate));
}

std::optional<int> ReadOutTimeSeconds(const QString& line) {
    static const QLatin1StringView Key("out_time=");
    const QStringView view(line);
    if (!view.startsWith(Key)) return std::nullopt;
    return ParseSeconds(view.sliced(Key.size()));
}

TConverterLine ClassifyConverterLine(QStringView line) {
    if (!line.isEmpty() && IsBlank(line.front().unicode())) return TConverterLine::Banner;
    if (line.startsWith(QLatin1StringView("Input #")) ||
        line.startsWith(QLatin1StringView("Output #")) ||
        line.startsWith(QLatin1StringView("Stream mapping:")))
        return TConverterLine::Banner;
    // FFmpeg's message about one of the job's files starts with its name, which Tessaro always
    // passes with "file:": a name holding "time=" makes it no progress line.
    if (line.startsWith(QLatin1StringView("file:"))) return TConverterLine::Other;
    return FindTimeMarker(line) >= 0 ? TConverterLine::Progress : TConverterLine::Other;
}

std::optional<qint64> ReadDurationMs(const QString& line) {
    static const QLatin1StringView Marker("  Duration: ");
    const QStringView view(line);
    if (!view.startsWith(Marker)) return std::nullopt;
    qsizetype pos = Marker.size();
    std::uint64_t hours = 0, minutes = 0, seconds = 0;
    if (ReadDigits(view, pos, hours) == 0 || hours >= Saturation) return std::nullopt;
    if (pos >= view.size() || view[pos] != u':') return std::nullopt;
    ++pos;
    if (ReadDigits(view, pos, minutes) != 2 || minutes >= 60) return std::nullopt;
    if (pos >= view.size() || view[pos] != u':') return std::nullopt;
    ++pos;
    if (ReadDigits(view, pos, seconds) != 2 || seconds >= 60) return std::nullopt;
    // Hundredths as FFmpeg writes them; any further digits are dropped.
    qint64 millis = 0;
    if (pos < view.size() && view[pos] == u'.') {
        ++pos;
        for (int scale = 100; pos < view.size() && IsDigit(view[pos].unicode()); ++pos, scale /= 10)
            millis += (view[pos].unicode() - u'0') * scale;
    }
    if (pos < view.size() && view[pos] != u',' && !IsBlank(view[pos].unicode()))
        return std::nullopt;
    return static_cast<qint64>((hours * 3600 + minutes * 60 + seconds) * 1000) + millis;
}
