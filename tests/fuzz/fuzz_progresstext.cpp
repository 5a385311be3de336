// The progress reader and SecondsToText. Text around "time=VALUE bitrate" does not change what
// is read; plain seconds with a few decimals agree with a reading through double; positions
// written by the converter read as themselves; the label text agrees with printf's "%.2d".
// Input: PREFIX \0 VALUE \0 SUFFIX, as UTF-8; the first four bytes also give a number.
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "conversion/ConverterLines.h"
#include "conversion/ProgressText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QString AsciiLower(QString text) {
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return text;
}

QString Seconds(std::optional<int> secs) {
    return secs ? QString::number(*secs) : QStringLiteral("(none)");
}

// [sign] digits [. up to six digits], blanks around; a double holds such a number closely enough
// that its distance from a half second decides the rounding as the exact digits do.
std::optional<double> PlainSecondsWithFewDecimals(const QString& value) {
    const QString number = value.trimmed();
    qsizetype i = 0;
    if (i < number.size() && (number[i] == u'+' || number[i] == u'-')) ++i;
    const qsizetype digitsStart = i;
    while (i < number.size() && number[i] >= u'0' && number[i] <= u'9') ++i;
    const qsizetype wholeDigits = i - digitsStart;
    qsizetype fractionDigits = 0;
    if (i < number.size() && number[i] == u'.') {
        ++i;
        while (i < number.size() && number[i] >= u'0' && number[i] <= u'9') ++i, ++fractionDigits;
    }
    if (i != number.size() || wholeDigits + fractionDigits == 0 || wholeDigits > 12 ||
        fractionDigits > 6)
        return std::nullopt;
    // Blanks here are spaces and tabs only; trimmed() also takes other white space.
    for (const QChar c : value)
        if (c.isSpace() && c != u' ' && c != u'\t') return std::nullopt;
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

void CheckSecondsToText(int secs) {
    const int shown = std::max(secs, 0);
    const QString expected = QString::asprintf("%.2d", shown / 3600) + QStringLiteral("時間") +
                             QString::asprintf("%.2d", shown % 3600 / 60) + QStringLiteral("分") +
                             QString::asprintf("%.2d", shown % 60) + QStringLiteral("秒");
    FUZZ_CHECK(SecondsToText(secs) == expected, "SecondsToText", QString::number(secs),
               SecondsToText(secs), expected);
}

void CheckConverterForms(int secs) {
    const auto read = [](const QString& value) {
        return ReadProgressSeconds(QStringLiteral("size=  1kB time=") + value +
                                   QStringLiteral(" bitrate= 1.0kbits/s"));
    };
    FUZZ_CHECK(read(QString::number(secs)) == secs, "whole seconds", QString::number(secs));
    if (secs < 0) return;
    const QString clock = QString::asprintf("%02d:%02d:%02d.%02d", secs / 3600, secs % 3600 / 60,
                                            secs % 60, secs % 100);
    const int hundredths = secs % 100;
    const bool up = hundredths > 50 || (hundredths == 50 && secs % 2 == 1);
    FUZZ_CHECK(read(clock) == secs + (up ? 1 : 0), "HH:MM:SS.ss", clock, Seconds(read(clock)));
    if (secs < std::numeric_limits<int>::max()) {
        const QString half = QString::number(secs) + QStringLiteral(".50");
        FUZZ_CHECK(read(half) == secs + secs % 2, "a half second goes to the even one", half,
                   Seconds(read(half)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size >= 4) {
        std::int32_t n;
        std::memcpy(&n, data, sizeof n);
        CheckSecondsToText(n);
        CheckConverterForms(n);
    }
    const QList<QByteArray> fields = SplitFields(reinterpret_cast<const char*>(data), size, 3);
    const QString prefix = QString::fromUtf8(fields[0]);
    const QString value = QString::fromUtf8(fields[1]);
    const QString suffix = QString::fromUtf8(fields[2]);

    // Any line: no crash, and the position's text is well formed.
    for (const QString& line : {prefix, value, suffix}) {
        if (const std::optional<int> secs = ReadProgressSeconds(line)) CheckSecondsToText(*secs);
        if (const std::optional<int> secs = ReadOutTimeSeconds(line)) CheckSecondsToText(*secs);
    }

    if (AsciiLower(prefix).contains(u"time=") || value.contains(u"bitrate")) return 0;
    const QString bare = QStringLiteral("time=") + value + QStringLiteral("bitrate");
    const std::optional<int> secs = ReadProgressSeconds(bare);
    const QString line =
        prefix + QStringLiteral("TiMe=") + value + QStringLiteral("bitrate") + suffix;
    FUZZ_CHECK(ReadProgressSeconds(line) == secs, "text around the position changed it", line,
               Seconds(ReadProgressSeconds(line)), Seconds(secs));
    FUZZ_CHECK(!ReadProgressSeconds(prefix + QStringLiteral("time=") + value + suffix) ||
                   (value + suffix).contains(u"bitrate"),
               "a position read without bitrate",
               prefix + QStringLiteral("time=") + value + suffix);

    if (const std::optional<double> plain = PlainSecondsWithFewDecimals(value)) {
        const double rounded = std::nearbyint(*plain);  // ties to even
        const std::optional<int> expected =
            rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()
                ? std::optional<int>(static_cast<int>(rounded))
                : std::nullopt;
        FUZZ_CHECK(secs == expected, "plain seconds", value, Seconds(secs), Seconds(expected));
    }
    return 0;
}
