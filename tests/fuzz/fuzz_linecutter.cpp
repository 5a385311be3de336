// The line cutter: however the same output is split into reads, the same complete lines come
// out, and every partial tail is the start of the line it belongs to.
// Input: the first byte seeds the read sizes; the rest is the output. When the first byte is
// 0xF0 or more, a run of about 64 KiB goes into the output (its length and place from the
// next two bytes), so that lines reach the length at which they are delivered in pieces.
#include <QStringList>
#include <cstdint>

#include "system/LineCutter.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct TCut {
    QStringList Lines;  // complete lines, then the tail left at the end (if any) as "P:" line
    QStringList Partials;
};

// A partial tail may end inside a character whose remaining bytes come with the next read;
// that character decodes as U+FFFD until it is complete.
bool IsStartOf(QString partial, const QString& line) {
    while (partial.endsWith(QChar(QChar::ReplacementCharacter))) partial.chop(1);
    return line.startsWith(partial);
}

TCut Cut(const QByteArray& output, const QList<qsizetype>& readSizes) {
    TCut cut;
    TLineCutter cutter;
    QString lastPartial;
    bool partialPending = false;
    const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
        // No more characters than bytes, so a line within the limit has no more characters.
        FUZZ_CHECK(line.size() <= TLineCutter::MaxLineBytes, "a line beyond the limit",
                   QString::number(line.size()));
        if (type == otPartialLine) {
            cut.Partials << line;
            lastPartial = line;
            partialPending = true;
            return;
        }
        FUZZ_CHECK(!partialPending || IsStartOf(lastPartial, line),
                   "a partial tail is not the start of its line", Shown(lastPartial), Shown(line));
        partialPending = false;
        cut.Lines << line;
    };
    qsizetype pos = 0;
    for (const qsizetype readSize : readSizes) {
        cutter.Feed(output.mid(pos, readSize), sink);
        pos += readSize;
    }
    QStringList finished;
    cutter.Finish([&](const QString& line, TOutputType type) {
        FUZZ_CHECK(type == otPartialLine, "Finish delivered a complete line", Shown(line));
        finished << line;
    });
    FUZZ_CHECK(finished.size() <= 1, "Finish delivered more than one tail");
    if (!finished.isEmpty()) {
        FUZZ_CHECK(partialPending && lastPartial == finished[0],
                   "the tail at the end differs from the last partial", Shown(lastPartial),
                   Shown(finished[0]));
        cut.Lines << QStringLiteral("P:") + finished[0];
    }
    return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::uint32_t seed = data[0] * 2654435761u + 1;
    QByteArray output(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const bool longLines = data[0] >= 0xF0 && output.size() >= 2;
    if (longLines) {
        const qsizetype run =
            TLineCutter::MaxLineBytes - 256 + static_cast<std::uint8_t>(output[0]);
        output.insert(static_cast<std::uint8_t>(output[1]) % output.size(), QByteArray(run, 'x'));
    }

    const TCut whole = Cut(output, {output.size()});
    // Reads of up to 16 bytes (16 KiB with long lines), some empty, as a pipe can deliver them.
    const std::uint32_t largestRead = longLines ? 16384 : 16;
    QList<qsizetype> readSizes;
    for (qsizetype left = output.size(); left > 0;) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype readSize = std::min<qsizetype>(left, (seed >> 8) % (largestRead + 1));
        readSizes << readSize;
        left -= readSize;
    }
    const TCut split = Cut(output, readSizes);
    FUZZ_CHECK(split.Lines == whole.Lines, "the lines depend on how the output was split",
               Shown(output), Shown(whole.Lines.join(u'|')), Shown(split.Lines.join(u'|')));
    // Byte by byte only for short output: each read decodes the pending tail again.
    if (!longLines) {
        QList<qsizetype> bytewise(output.size(), 1);
        FUZZ_CHECK(Cut(output, bytewise).Lines == whole.Lines,
                   "the lines differ when read byte by byte", Shown(output));
    }

    // Bytes 0 are dropped wherever they stand.
    QByteArray withoutZeros = output;
    withoutZeros.replace(QByteArray(1, '\0'), QByteArray());
    FUZZ_CHECK(Cut(withoutZeros, {withoutZeros.size()}).Lines == whole.Lines,
               "bytes 0 changed the lines", Shown(output));
    return 0;
}
