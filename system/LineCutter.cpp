#include "system/LineCutter.h"

namespace {

// How a line's bytes read as UTF-8: all of them, all but a character that the end of the bytes
// cuts short (a read or the cut of a full line ended inside it), or not at all.
enum class TUtf8 { Whole, CutShort, No };

TUtf8 ReadAsUtf8(const char* bytes, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The well-formed sequences: no overlong forms, no surrogates, nothing past U+10FFFF.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return TUtf8::No;
        }
        for (int i = 1; i < length; ++i) {
            if (p + i == end) return TUtf8::CutShort;
            const unsigned char next = p[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return TUtf8::No;
        }
        p += length;
    }
    return TUtf8::Whole;
}

// The bytes that need a decision: line ends and the dropped byte 0. Every other byte is
// greater than CR, so the scan does one compare for almost every byte.
inline bool IsSpecial(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= '\r' && (u == '\r' || u == '\n' || u == 0);
}

// Where to cut a full UTF-8 line: before a sequence that the end would split, else at the end.
qsizetype Utf8CutPoint(const QByteArray& line) {
    const qsizetype size = line.size();
    for (qsizetype lead = size - 1; lead >= 0 && lead >= size - 3; --lead) {
        const auto u = static_cast<unsigned char>(line[lead]);
        if ((u & 0xC0) == 0x80) continue;  // a continuation byte; its lead byte comes earlier
        const qsizetype length = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
        return lead > 0 && lead + length > size ? lead : size;
    }
    return size;
}

}  // namespace

// FFmpeg writes file names and tags in UTF-8 on every system, Windows too, even into a pipe;
// other console programs on Windows write in the system code page (932, Shift-JIS, on Japanese
// Windows). So there a line that reads as UTF-8 is taken as UTF-8 and any other in the code
// page: text in Shift-JIS is almost never well-formed UTF-8. Qt 6 takes the 8-bit encoding to
// be UTF-8 on every Unix, and fromUtf8 is several times faster there than a decoder.
TLineCutter::TLineCutter() {
#ifdef Q_OS_WIN
    ReadsOther = true;
#endif
}

void TLineCutter::ReadOtherLinesAs(const char* encoding) {
    ReadsOther = true;
    OtherEncoding = encoding;
}

QStringDecoder TLineCutter::OtherDecoder() const {
    return OtherEncoding.isEmpty() ? QStringDecoder(QStringConverter::System)
                                   : QStringDecoder(OtherEncoding.constData());
}

QString TLineCutter::Decode(const char* bytes, qsizetype size) const {
    if (ReadsOther && ReadAsUtf8(bytes, size) == TUtf8::No)
        return OtherDecoder()(QByteArrayView(bytes, size));
    return QString::fromUtf8(bytes, size);
}

QString TLineCutter::DecodeLineEnd(const char* bytes, qsizetype size) {
    if (!LineDecoder) return Decode(bytes, size);
    const QString text = (*LineDecoder)(QByteArrayView(bytes, size));
    LineDecoder.reset();
    return text;
}

void TLineCutter::Feed(const QByteArray& bytes, const TSink& sink) {
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // Start of the current line's bytes within this read; bytes before it went to Pending.
    const char* lineStart = p;

    while (p < end) {
        // The current line can take this many more bytes before it is full.
        const qsizetype room = MaxLineBytes - Pending.size() - (p - lineStart);
        const char* const stop = end - p > room ? p + room : end;
        while (p < stop && !IsSpecial(*p)) ++p;
        if (p == end) break;
        const char c = *p;
        if (!IsSpecial(c)) {
            // The line is full and goes on: what it holds is a line of its own, so that no
            // read has to handle more than the limit again.
            CutFullLine(lineStart, p, sink);
            lineStart = p;
            continue;
        }
        if (c == 0) {
            Pending.append(lineStart, p - lineStart);
            lineStart = ++p;
            continue;
        }
        const bool lineEmpty = Pending.isEmpty() && p == lineStart;
        // An LF right after a CR (maybe in an earlier read, maybe with bytes 0 between) is the
        // second half of one CRLF line end.
        if (c == '\n' && LastWasCR && lineEmpty) {
            LastWasCR = false;
            lineStart = ++p;
            continue;
        }
        if (Pending.isEmpty()) {
            sink(DecodeLineEnd(lineStart, p - lineStart), otCompleteLine);
        } else {
            Pending.append(lineStart, p - lineStart);
            const QString line = DecodeLineEnd(Pending.constData(), Pending.size());
            Pending.resize(0);  // keeps the capacity for the next tail
            sink(line, otCompleteLine);
        }
        LastWasCR = c == '\r';
        lineStart = ++p;
    }

    Pending.append(lineStart, end - lineStart);
    if (!Pending.isEmpty()) {
        // Bytes after a CR mean the next LF ends a line of its own.
        LastWasCR = false;
        // Read on its own, also after a cut in the other encoding: it is shown only until the
        // line goes on, and the line's decoder must not take its bytes twice.
        sink(Decode(Pending.constData(), Pending.size()), otPartialLine);
    }
}

void TLineCutter::CutFullLine(const char* from, const char* to, const TSink& sink) {
    Pending.append(from, to - from);
    qsizetype cut = Pending.size();
    if (!LineDecoder) {
        // The first piece of a line that is not UTF-8 starts the decoder of all its pieces,
        // which keeps a character that the cut splits for the next one. In UTF-8 the cut moves
        // before such a character: at most its three bytes start the next piece.
        if (ReadsOther && ReadAsUtf8(Pending.constData(), cut) == TUtf8::No)
            LineDecoder = OtherDecoder();
        else
            cut = Utf8CutPoint(Pending);
    }
    const QString line = LineDecoder ? (*LineDecoder)(QByteArrayView(Pending.constData(), cut))
                                     : QString::fromUtf8(Pending.constData(), cut);
    Pending.remove(0, cut);
    LastWasCR = false;
    sink(line, otCompleteLine);
}

void TLineCutter::Finish(const TSink& sink) {
    const QByteArray tail = Pending;
    std::optional<QStringDecoder> decoder = std::move(LineDecoder);
    Reset();
    if (tail.isEmpty()) return;
    sink(decoder ? (*decoder)(QByteArrayView(tail)) : Decode(tail.constData(), tail.size()),
         otPartialLine);
}

void TLineCutter::Reset() {
    Pending.clear();
    LastWasCR = false;
    LineDecoder.reset();
}
