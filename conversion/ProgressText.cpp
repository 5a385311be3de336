#include "conversion/ProgressText.h"

#include <QStringView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Digit counts beyond this only matter for saturation; the value is then out of range anyway.
constexpr std::uint64_t Saturation = std::uint64_t{1} << 40;

// Writes a value of at least two digits; the status label gets one text per converter line, so
// the text is built in a buffer and allocated once.
char16_t* WriteTwoDigits(char16_t* out, int value) {
    char16_t digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (count < 2) digits[count++] = u'0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// HH時間MM分SS秒 of a position, at out; returns the end. Needs room for 24 characters.
char16_t* WriteSecondsText(char16_t* out, int secs) {
    if (secs < 0) secs = 0;
    out = WriteTwoDigits(out, secs / 3600);
    *out++ = u'時';
    *out++ = u'間';
    out = WriteTwoDigits(out, secs % 3600 / 60);
    *out++ = u'分';
    out = WriteTwoDigits(out, secs % 60);
    *out++ = u'秒';
    return out;
}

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

// Rounds WHOLE + 0.FRACTION half to even, exactly on the decimal digits, and applies the sign.
std::optional<int> RoundHalfToEven(bool negative, std::uint64_t whole, QStringView fraction) {
    bool up = false;
    if (!fraction.isEmpty()) {
        const char16_t first = fraction[0].unicode();
        if (first > u'5') {
            up = true;
        } else if (first == u'5') {
            bool beyondHalf = false;
            for (qsizetype i = 1; i < fraction.size() && !beyondHalf; ++i)
                beyondHalf = fraction[i].unicode() != u'0';
            up = beyondHalf || (whole % 2 == 1);
        }
    }
    const std::int64_t magnitude = static_cast<std::int64_t>(whole + (up ? 1 : 0));
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A number with an exponent: rare in a converter's output, so a library conversion is enough.
std::optional<int> RoundScientific(QStringView number) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(number.size()));
    for (const QChar c : number)
        if (c != u'+' || !ascii.empty()) ascii += static_cast<char>(c.unicode());
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    // The default rounding mode of nearbyint is to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(rounded);
}

// VALUE: blanks, then either [sign] digits [. digits] [e [sign] digits] (the classic seconds)
// or [sign] H+:MM:SS[.ss] (current FFmpeg), then blanks. Only "." separates decimals.
std::optional<int> ParseSeconds(QStringView value) {
    qsizetype pos = 0;
    qsizetype end = value.size();
    while (pos < end && IsBlank(value[pos].unicode())) ++pos;
    while (end > pos && IsBlank(value[end - 1].unicode())) --end;
    value = value.first(end);
    const qsizetype numberStart = pos;

    bool negative = false;
    if (pos < end && (value[pos] == u'+' || value[pos] == u'-')) {
        negative = value[pos] == u'-';
        ++pos;
    }
    std::uint64_t whole = 0;
    const qsizetype wholeDigits = ReadDigits(value, pos, whole);

    if (wholeDigits > 0 && pos < end && value[pos] == u':') {
        std::uint64_t minutes = 0;
        std::uint64_t seconds = 0;
        ++pos;
        if (ReadDigits(value, pos, minutes) != 2 || minutes >= 60) return std::nullopt;
        if (pos >= end || value[pos] != u':') return std::nullopt;
        ++pos;
        if (ReadDigits(value, pos, seconds) != 2 || seconds >= 60) return std::nullopt;
        QStringView fraction;
        if (pos < end && value[pos] == u'.') {
            const qsizetype fractionStart = ++pos;
            std::uint64_t ignored = 0;
            if (ReadDigits(value, pos, ignored) == 0) return std::nullopt;
            fraction = value.sliced(fractionStart, pos - fractionStart);
        }
        if (pos != end) return std::nullopt;
        const std::uint64_t total =
            whole >= Saturation ? Saturation : whole * 3600 + minutes * 60 + seconds;
        return RoundHalfToEven(negative, total, fraction);
    }

    QStringView fraction;
    if (pos < end && value[pos] == u'.') {
        const qsizetype fractionStart = ++pos;
        std::uint64_t ignored = 0;
        ReadDigits(value, pos, ignored);
        fraction = value.sliced(fractionStart, pos - fractionStart);
    }
    if (wholeDigits == 0 && fraction.isEmpty()) return std::nullopt;
    if (pos == end) return RoundHalfToEven(negative, whole, fraction);

    if (value[pos] != u'e' && value[pos] != u'E') return std::nullopt;
    ++pos;
    if (pos < end && (value[pos] == u'+' || value[pos] == u'-')) ++pos;
    std::uint64_t ignored = 0;
    if (ReadDigits(value, pos, ignored) == 0 || pos != end) return std::nullopt;
    return RoundScientific(value.sliced(numberStart));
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

// A negative position (FFmpeg reports one briefly at the start) is shown as 00時間00分00秒:
// nothing of the file has been converted yet.
QString SecondsToText(int secs) {
    char16_t buffer[24];
    const char16_t* end = WriteSecondsText(buffer, secs);
    return QString(reinterpret_cast<const QChar*>(buffer), end - buffer);
}

std::optional<int> ReadProgressSeconds(const QString& line) {
    const QStringView view(line);
    const qsizetype marker = FindTimeMarker(view);
    if (marker < 0) return std::nullopt;
    const QStringView rest = view.sliced(marker + 5);
    const qsizetype bitrate = FindBitrate(rest);
    if (bitrate < 0) return std::nullopt;
    return ParseSeconds(rest.first(bitrate));
}

std::optional<QString> ProgressTextForLine(const QString& line) {
    const std::optional<int> secs = ReadProgressSeconds(line);
    if (!secs) return std::nullopt;
    static constexpr char16_t Suffix[] = u"までのファイルを変換完了";
    constexpr qsizetype SuffixSize = std::size(Suffix) - 1;
    char16_t buffer[24 + SuffixSize];
    char16_t* end = WriteSecondsText(buffer, *secs);
    end = std::copy_n(Suffix, SuffixSize, end);
    return QString(reinterpret_cast<const QChar*>(buffer), end - buffer);
}
