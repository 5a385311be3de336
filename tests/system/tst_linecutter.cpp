#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

#include "system/LineCutter.h"

// Steps of a case: bytes are one read; these two words stand for the other operations.
static const QByteArray FinishStep = "<finish>";
static const QByteArray ResetStep = "<reset>";

using TReads = QList<QByteArray>;

constexpr qsizetype Limit = TLineCutter::MaxLineBytes;

// Runs of eight or more equal characters written as "x{count}", so that long lines read well.
static QString Squeeze(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) ++run;
        out += run >= 8 ? text[i] + QStringLiteral("{%1}").arg(run) : text.mid(i, run);
        i += run;
    }
    return out;
}

// Each delivered line as "C:text" (complete) or "P:text" (partial).
static QStringList Cut(const TReads& steps) {
    TLineCutter cutter;
    QStringList events;
    const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
        events << (type == otCompleteLine ? "C:" : "P:") + line;
    };
    for (const QByteArray& step : steps) {
        if (step == FinishStep)
            cutter.Finish(sink);
        else if (step == ResetStep)
            cutter.Reset();
        else
            cutter.Feed(step, sink);
    }
    return events;
}

// The lines of an output written plainly: bytes 0 go, then CRLF, CR and LF each end a line,
// and a line longer than the limit comes in pieces of the limit. TAIL: the unended rest.
static QStringList ReferenceLines(QByteArray output, QString& tail) {
    output.replace(QByteArray(1, '\0'), QByteArray());
    QStringList lines;
    tail.clear();
    const auto addLine = [&](const QByteArray& line, bool ended) {
        qsizetype at = 0;
        for (; line.size() - at > Limit; at += Limit)
            lines << QString::fromUtf8(line.mid(at, Limit));
        if (ended)
            lines << QString::fromUtf8(line.mid(at));
        else
            tail = QString::fromUtf8(line.mid(at));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (output[i] != '\r' && output[i] != '\n') continue;
        addLine(output.mid(start, i - start), true);
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < output.size()) addLine(output.mid(start), false);
    return lines;
}

class TestLineCutter : public QObject {
    Q_OBJECT
  private slots:
    void CutsLines_data();
    void CutsLines();
    void CompleteLinesDoNotDependOnHowReadsAreSplit();
    void LongLinesAreDeliveredInPieces_data();
    void LongLinesAreDeliveredInPieces();
    void LongCodePageLinesKeepTheirCharacters_data();
    void LongCodePageLinesKeepTheirCharacters();
    void NoLineOutgrowsTheLimitWhateverTheReads();
    void RandomOutputsInRandomReads();
};

void TestLineCutter::CutsLines_data() {
    QTest::addColumn<TReads>("reads");
    QTest::addColumn<QStringList>("expected");
    const auto nul = [](const char* text, int size) { return QByteArray(text, size); };

    QTest::newRow("lf") << TReads{"a\nb\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("crlf is one end") << TReads{"a\r\nb\r\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("lone cr") << TReads{"a\rb\r"} << QStringList{"C:a", "C:b"};
    QTest::newRow("lf then cr are two ends")
        << TReads{"a\n\rb\n"} << QStringList{"C:a", "C:", "C:b"};
    QTest::newRow("empty lines") << TReads{"\n\n\r\r\r\n\r\n"}
                                 << QStringList{"C:", "C:", "C:", "C:", "C:", "C:"};
    QTest::newRow("cr ends a read, lf starts the next")
        << TReads{"a\r", "\nb\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("cr ends a read, text starts the next")
        << TReads{"a\r", "b\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("cr, empty read, lf") << TReads{"a\r", "", "\n"} << QStringList{"C:a"};
    QTest::newRow("cr, bytes 0, lf")
        << TReads{"a\r", nul("\0", 1), nul("\0\nb\n", 4)} << QStringList{"C:a", "C:b"};
    QTest::newRow("cr, text, lf across reads")
        << TReads{"a\r", "b", "\n"} << QStringList{"C:a", "P:b", "C:b"};
    QTest::newRow("reset forgets a cr")
        << TReads{"a\r", ResetStep, "\nb\n"} << QStringList{"C:a", "C:", "C:b"};
    QTest::newRow("bytes 0 dropped") << TReads{nul("\0x\0y\0\n\0", 8)} << QStringList{"C:xy"};
    QTest::newRow("only bytes 0") << TReads{nul("\0\0", 2), FinishStep} << QStringList{};
    QTest::newRow("tail, then its complete line")
        << TReads{"abc", "def\n"} << QStringList{"P:abc", "C:abcdef"};
    QTest::newRow("tail grows over reads")
        << TReads{"ab", "cd", "e\r"} << QStringList{"P:ab", "P:abcd", "C:abcde"};
    QTest::newRow("lines and a tail in one read")
        << TReads{"x\r\ny\rab", "c\n"} << QStringList{"C:x", "C:y", "P:ab", "C:abc"};
    QTest::newRow("final tail delivered again")
        << TReads{"a\nrest", FinishStep} << QStringList{"C:a", "P:rest", "P:rest"};
    QTest::newRow("finish without tail") << TReads{"a\n", FinishStep} << QStringList{"C:a"};
    QTest::newRow("finish clears the tail")
        << TReads{"old", FinishStep, "new\n"} << QStringList{"P:old", "P:old", "C:new"};
    QTest::newRow("ffmpeg progress")
        << TReads{"size=1kB time=00:00:01.00 bitrate=8.0\rsize=2kB time=00:00:02.00 bitrate=8.0\r",
                  "\nend\n"}
        << QStringList{"C:size=1kB time=00:00:01.00 bitrate=8.0",
                       "C:size=2kB time=00:00:02.00 bitrate=8.0", "C:end"};
    // FFmpeg writes file names in UTF-8, on Windows too.
    QTest::newRow("utf-8 text") << TReads{"変換中\r\n"} << QStringList{"C:変換中"};
    QTest::newRow("character split across reads")
        << TReads{"\xe5\xa4", "\x89\n"}
        << QStringList{"P:" + QString::fromUtf8("\xe5\xa4"), "C:変"};
#ifdef Q_OS_WIN
    // Other console programs write in the system code page (Shift-JIS on Japanese Windows); a
    // line that is no UTF-8 is read in it, each line on its own.
    QTest::newRow("system code page line among utf-8 lines")
        << TReads{"表.wav: No such file\r\n" + QStringLiteral("変換中表").toLocal8Bit() +
                  "\r\n表\r\n"}
        << QStringList{"C:表.wav: No such file", "C:変換中表", "C:表"};
#endif
}

void TestLineCutter::CutsLines() {
    QFETCH(TReads, reads);
    QFETCH(QStringList, expected);
    QCOMPARE(Cut(reads), expected);
}

// Every way of cutting one output into three reads gives the same complete lines, and every
// partial line is the start of the line that completes it.
void TestLineCutter::CompleteLinesDoNotDependOnHowReadsAreSplit() {
    static const char raw[] = "one\r\ntwo\rthr\0ee\n\nfour\r\r\nfi\0\0ve\n\rsix\r";
    const QByteArray output(raw, sizeof(raw) - 1);
    const QStringList whole = Cut({output});
    QCOMPARE(whole, (QStringList{"C:one", "C:two", "C:three", "C:", "C:four", "C:", "C:five",
                                 "C:", "C:six"}));
    for (int i = 0; i <= output.size(); ++i) {
        for (int j = i; j <= output.size(); ++j) {
            const QStringList events =
                Cut({output.left(i), output.mid(i, j - i), output.mid(j), FinishStep});
            QStringList complete;
            QString pendingPartial;
            for (const QString& event : events) {
                if (event.startsWith("P:")) {
                    pendingPartial = event.mid(2);
                    continue;
                }
                QVERIFY2(event.mid(2).startsWith(pendingPartial),
                         qPrintable(QStringLiteral("split %1/%2: %3").arg(i).arg(j).arg(event)));
                pendingPartial.clear();
                complete << event;
            }
            QVERIFY2(complete == whole, qPrintable(QStringLiteral("split %1/%2").arg(i).arg(j)));
            QVERIFY(pendingPartial.isEmpty());
        }
    }
}

void TestLineCutter::LongLinesAreDeliveredInPieces_data() {
    QTest::addColumn<TReads>("reads");
    QTest::addColumn<QStringList>("expected");
    const QByteArray full(Limit, 'x');
    const QByteArray nul(2, '\0');

    QTest::newRow("beyond the limit in one read")
        << TReads{full + "yyy\n"} << QStringList{"C:x{65536}", "C:yyy"};
    QTest::newRow("twice the limit")
        << TReads{full + full + "\n"} << QStringList{"C:x{65536}", "C:x{65536}"};
    QTest::newRow("exactly the limit, then crlf")
        << TReads{full + "\r\nz\n"} << QStringList{"C:x{65536}", "C:z"};
    QTest::newRow("exactly the limit, crlf split across reads")
        << TReads{full + "\r", "\nz\n"} << QStringList{"C:x{65536}", "C:z"};
    QTest::newRow("read ends at the limit, crlf in the next")
        << TReads{full, "\r\nz\n"} << QStringList{"P:x{65536}", "C:x{65536}", "C:z"};
    QTest::newRow("bytes 0 between the full line and its lf")
        << TReads{full, nul + "\n"} << QStringList{"P:x{65536}", "C:x{65536}"};
    QTest::newRow("bytes 0 between the full line and more text")
        << TReads{full + nul + "y\n"} << QStringList{"C:x{65536}", "C:y"};
    QTest::newRow("a second line end is an empty line")
        << TReads{full + "\n\n"} << QStringList{"C:x{65536}", "C:"};
    QTest::newRow("tail grows past the limit over reads")
        << TReads{full.left(Limit - 1), "x", "y\n"}
        << QStringList{"P:x{65535}", "P:x{65536}", "C:x{65536}", "C:y"};
    QTest::newRow("tail after the cut, then finish")
        << TReads{full + "abc", FinishStep} << QStringList{"C:x{65536}", "P:abc", "P:abc"};
    QTest::newRow("character never split at the cut")
        << TReads{QByteArray(Limit - 1, 'a') + "変\n"} << QStringList{"C:a{65535}", "C:変"};
}

void TestLineCutter::LongLinesAreDeliveredInPieces() {
    QFETCH(TReads, reads);
    QFETCH(QStringList, expected);
    QStringList events = Cut(reads);
    for (QString& event : events) event = Squeeze(event);
    QCOMPARE(events, expected);
}

// The cutter as Windows has it, which reads a line that is not UTF-8 in the system code page
// (932 in the tests' Wine); elsewhere the same logic with the code page's decoder named.
static TLineCutter CodePageCutter() {
    TLineCutter cutter;
#ifndef Q_OS_WIN
    cutter.ReadOtherLinesAs("windows-31j");
#endif
    return cutter;
}

static QByteArray InCodePage(const QString& text) {
#ifdef Q_OS_WIN
    return text.toLocal8Bit();
#else
    return QStringEncoder("windows-31j")(text);
#endif
}

// A line in code page 932 longer than the limit comes in pieces that hold whole characters:
// a double-byte character that the cut splits is read with the next piece. メ is 83 81, and
// its second byte read as a first one (81 83 is ＜) would turn a whole run into other text.
void TestLineCutter::LongCodePageLinesKeepTheirCharacters_data() {
    QTest::addColumn<QByteArray>("output");  // one line, without its line end
    QTest::addColumn<QList<qsizetype>>("reads");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QStringList>("pieces");  // the complete lines, then the final tail
    const QString run(40000, QChar(0x30E1));
    const QString mixed = "a" + QString(20000, QChar(0x8868)) + QStringLiteral("の曲.wav: ") + run;
    const auto row = [](const char* tag, const QString& text, const QList<qsizetype>& reads,
                        bool ended, const QStringList& pieces) {
        QTest::newRow(tag) << InCodePage(text) << reads << ended << pieces;
    };
    row("cut inside a character", "a" + run, {}, true, {"a" + run.left(32767), run.left(7233)});
    row("cut between characters", run, {}, true, {run.left(32768), run.left(7232)});
    row("three pieces, in small reads", "a" + run + run, {4096}, true,
        {"a" + run.left(32767), run.left(32768), run.left(14465)});
    row("a read ends inside the character at the cut", "a" + run, {Limit}, true,
        {"a" + run.left(32767), run.left(7233)});
    row("the line never ends", "a" + run, {}, false, {"a" + run.left(32767), run.left(7233)});
    row("ascii, 表 and メ", mixed, {}, true, {mixed.left(32771), mixed.mid(32771)});
    // A UTF-8 line in the same cutter: the cut moves before a character it would split.
    const QString utf8 = QString(Limit - 1, QLatin1Char('a')) + QStringLiteral("変");
    QTest::newRow("utf-8 line") << utf8.toUtf8() << QList<qsizetype>{} << true
                                << QStringList{utf8.left(Limit - 1), QStringLiteral("変")};
}

void TestLineCutter::LongCodePageLinesKeepTheirCharacters() {
    QFETCH(QByteArray, output);
    QFETCH(QList<qsizetype>, reads);
    QFETCH(bool, ended);
    QFETCH(QStringList, pieces);
    if (ended) output += "\r\n";
    TLineCutter cutter = CodePageCutter();
    QStringList delivered;
    QString tail;
    const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
        if (type == otCompleteLine)
            delivered << line;
        else
            tail = line;
    };
    // Reads of the size given, then one of the rest.
    qsizetype at = 0;
    for (const qsizetype size : reads)
        for (; at + size < output.size(); at += size) cutter.Feed(output.mid(at, size), sink);
    cutter.Feed(output.mid(at), sink);
    tail.clear();
    cutter.Finish(sink);
    if (!ended) delivered << tail;
    QCOMPARE(delivered.size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QVERIFY2(delivered[i] == pieces[i],
                 qPrintable(QStringLiteral("piece %1: %2").arg(i).arg(Squeeze(delivered[i]))));
}

// A converter that never ends its line: no delivered line, partial or complete, may grow past
// the limit (each read's work would grow with it), and the pieces still add up to the output.
void TestLineCutter::NoLineOutgrowsTheLimitWhateverTheReads() {
    QByteArray output;
    for (int i = 0; output.size() < 1000000; ++i) output += QByteArray::number(i % 10);
    for (const qsizetype readSize : {qsizetype{1000}, qsizetype{4096}, Limit + 7}) {
        TLineCutter cutter;
        QString joined;
        QString tail;
        qsizetype longest = 0;
        const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
            longest = std::max(longest, line.size());
            if (type == otCompleteLine) {
                joined += line;
                tail.clear();
            } else {
                tail = line;
            }
        };
        for (qsizetype at = 0; at < output.size(); at += readSize)
            cutter.Feed(output.mid(at, readSize), sink);
        cutter.Finish(sink);
        QVERIFY2(
            longest <= Limit,
            qPrintable(QStringLiteral("read size %1: a line of %2").arg(readSize).arg(longest)));
        QCOMPARE(joined + tail, QString::fromLatin1(output));
    }
}

// Random outputs of text, CR, LF and bytes 0, some with lines far past the limit, each fed in
// random reads: the complete lines are the output's lines, every partial line is the start of
// the line that completes it, and the unended rest comes last.
void TestLineCutter::RandomOutputsInRandomReads() {
    QRandomGenerator random(20261216);
    // The last piece only where no line is cut: a cut may move before a character (the
    // plain rule above does not).
    const QList<QByteArray> pieces{"a",
                                   "b",
                                   "xyz",
                                   "\r",
                                   "\n",
                                   "\r\n",
                                   QByteArray(1, '\0'),
                                   "\r\r",
                                   "\n\r",
                                   "time=1.5 bitrate",
                                   "時間"};
    for (int round = 0; round < 500; ++round) {
        // One round in ten has long lines; its reads are larger, as a pipe's are.
        const bool longLines = round % 10 == 0;
        QByteArray output;
        const int count = random.bounded(0, 300);
        for (int i = 0; i < count; ++i) {
            if (longLines && random.bounded(30) == 0)
                // A fresh line of about one to three times the limit, often exactly so.
                output +=
                    "\n" + QByteArray(random.bounded(1, 4) * Limit + random.bounded(-2, 3), 'L');
            else
                output += pieces[random.bounded(pieces.size() - (longLines ? 1 : 0))];
        }
        QString expectedTail;
        const QStringList expected = ReferenceLines(output, expectedTail);

        TLineCutter cutter;
        QStringList complete;
        QString partial;
        QString finalTail;
        bool finishing = false;
        bool partialsFit = true;
        const TLineCutter::TSink sink = [&](const QString& line, TOutputType type) {
            if (type == otPartialLine) {
                partial = line;
                if (finishing) finalTail = line;
                return;
            }
            // A read may end inside a character, which the partial line shows as U+FFFD.
            while (partial.endsWith(QChar::ReplacementCharacter)) partial.chop(1);
            partialsFit = partialsFit && line.startsWith(partial);
            partial.clear();
            complete << line;
        };
        const int largestRead = longLines ? 9000 : 12;
        for (qsizetype at = 0; at < output.size();) {
            const qsizetype size = random.bounded(0, largestRead + 1);
            cutter.Feed(output.mid(at, size), sink);
            at += size;
        }
        finishing = true;
        cutter.Finish(sink);
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(complete == expected, qPrintable(where));
        QVERIFY2(partialsFit, qPrintable(where));
        QCOMPARE(finalTail, expectedTail);
    }
}

QTEST_APPLESS_MAIN(TestLineCutter)
#include "tst_linecutter.moc"
