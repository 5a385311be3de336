#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

enum TOutputType { otCompleteLine, otPartialLine };

// Cuts a console program's output into lines: CRLF, a lone CR and a lone LF each end a line,
// a CR ending one read and an LF starting the next count as one line end, bytes 0 are dropped.
// After each read the unfinished tail (if any) is delivered as a partial line; it stays pending
// and comes again as the start of its complete line. A line that goes on past MaxLineBytes is
// delivered in complete pieces of that size (less where a UTF-8 character would be split), so
// the work of a read never grows with the length of a line that does not end.
class TLineCutter {
  public:
    using TSink = std::function<void(const QString& line, TOutputType type)>;
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    // Feeds one read; delivers its complete lines and then the pending tail as a partial line.
    void Feed(const QByteArray& bytes, const TSink& sink);
    // After the process has ended: a tail still unfinished is delivered once more as partial.
    void Finish(const TSink& sink);
    void Reset();

  private:
    void CutFullLine(const char* from, const char* to, const TSink& sink);

    QByteArray Pending;
    bool LastWasCR = false;
};
