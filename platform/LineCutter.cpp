#include "platform/LineCutter.h"

namespace {

// The system's 8-bit encoding, line by line. Qt 6 takes that to be UTF-8 on every Unix, and
// fromUtf8 is several times faster there than going through the system decoder.
inline QString Decode(const char* bytes, qsizetype size) {
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes, size);
#else
    return QString::fromUtf8(bytes, size);
#endif
}

// The bytes that need a decision: line ends and the dropped byte 0. Every other byte is
// greater than CR, so the scan does one compare for almost every byte.
inline bool IsSpecial(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= '\r' && (u == '\r' || u == '\n' || u == 0);
}

}  // namespace

void TLineCutter::Feed(const QByteArray& bytes, const TSink& sink) {
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // Start of the current line's bytes within this read; bytes before it went to Pending.
    const char* lineStart = p;

    for (; p < end; ++p) {
        if (!IsSpecial(*p)) continue;
        const char c = *p;
        if (c == 0) {
            Pending.append(lineStart, p - lineStart);
            lineStart = p + 1;
            continue;
        }
        const bool lineEmpty = Pending.isEmpty() && p == lineStart;
        // An LF right after a CR (maybe in an earlier read, maybe with bytes 0 between) is the
        // second half of one CRLF line end.
        if (c == '\n' && LastWasCR && lineEmpty) {
            LastWasCR = false;
            lineStart = p + 1;
            continue;
        }
        if (Pending.isEmpty()) {
            sink(Decode(lineStart, p - lineStart), otCompleteLine);
        } else {
            Pending.append(lineStart, p - lineStart);
            const QString line = Decode(Pending.constData(), Pending.size());
            Pending.resize(0);  // keeps the capacity for the next tail
            sink(line, otCompleteLine);
        }
        LastWasCR = c == '\r';
        lineStart = p + 1;
    }

    Pending.append(lineStart, end - lineStart);
    if (!Pending.isEmpty()) {
        // Bytes after a CR mean the next LF ends a line of its own.
        LastWasCR = false;
        sink(Decode(Pending.constData(), Pending.size()), otPartialLine);
    }
}

void TLineCutter::Finish(const TSink& sink) {
    const QByteArray tail = Pending;
    Reset();
    if (!tail.isEmpty()) sink(Decode(tail.constData(), tail.size()), otPartialLine);
}

void TLineCutter::Reset() {
    Pending.clear();
    LastWasCR = false;
}
