#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <functional>
#include <optional>

enum TOutputType { otCompleteLine, otPartialLine };

// Cuts a console program's output into lines: CRLF, a lone CR and a lone LF each end a line,
// a CR ending one read and an LF starting the next count as one line end, bytes 0 are dropped.
// After each read the unfinished tail (if any) is delivered as a partial line; it stays pending
// and comes again as the start of its complete line. A line that goes on past MaxLineBytes is
// delivered in complete pieces of that size (less where a UTF-8 character would be split), so
// the work of a read never grows with the length of a line that does not end.
// Lines are UTF-8; on Windows a line that is not is read in the system code page, its pieces
// with one decoder, which keeps a character that a cut splits for the next piece.
class TLineCutter {
  public:
    using TSink = std::function<void(const QString& line, TOutputType type)>;
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    TLineCutter();
    // Used for testing only: reads lines that are not UTF-8 in ENCODING (a name that
    // QStringDecoder knows, such as "windows-31j"), as Windows reads them in its code page.
    void ReadOtherLinesAs(const char* encoding);

    // Feeds one read; delivers its complete lines and then the pending tail as a partial line.
    void Feed(const QByteArray& bytes, const TSink& sink);
    // After the process has ended: a tail still unfinished is delivered once more as partial.
    void Finish(const TSink& sink);
    void Reset();

  private:
    void CutFullLine(const char* from, const char* to, const TSink& sink);
    // A line's text: its last bytes, or the whole line.
    QString DecodeLineEnd(const char* bytes, qsizetype size);
    QString Decode(const char* bytes, qsizetype size) const;
    QStringDecoder OtherDecoder() const;

    QByteArray Pending;
    bool LastWasCR = false;
    // Lines that are not UTF-8 are read in another encoding (Windows: the system code page).
    bool ReadsOther = false;
    QByteArray OtherEncoding;  // empty: the system's
    // Set while the line being cut is read in the other encoding: its later pieces go through
    // the same decoder.
    std::optional<QStringDecoder> LineDecoder;
};
