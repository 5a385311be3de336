/*
 * Replays scripted byte reads on a TLineCutter and compares the lines it delivers with expected
 * lists. Cut turns one row's steps into calls on a single new cutter and records each delivery as
 * tagged text, so a pending CR or an unfinished tail carries over between the steps of a row but
 * not between rows. The table pins single rules, while the last test cuts one fixed output at each
 * pair of positions and takes the uncut result as its reference.
 */
#include <QTest>

#include "platform/LineCutter.h"

// Steps of a case: bytes are one read; these two words stand for the other operations.
static const QByteArray FinishStep = "<finish>";
static const QByteArray ResetStep = "<reset>";

using TReads = QList<QByteArray>;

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

class TestLineCutter : public QObject {
    Q_OBJECT
  private slots:
    void CutsLines_data();
    void CutsLines();
    void CompleteLinesDoNotDependOnHowReadsAreSplit();
};

void TestLineCutter::CutsLines_data() {
    QTest::addColumn<TReads>("reads");
    QTest::addColumn<QStringList>("expected");
    // The size is passed because a QByteArray made from the pointer alone would stop at the first
    // byte 0.
    const auto nul = [](const char* text, int size) { return QByteArray(text, size); };

    QTest::newRow("lf") << TReads{"a\nb\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("crlf is one end") << TReads{"a\r\nb\r\n"} << QStringList{"C:a", "C:b"};
    QTest::newRow("lone cr") << TReads{"a\rb\r"} << QStringList{"C:a", "C:b"};
    QTest::newRow("lf then cr are two ends")
        << TReads{"a\n\rb\n"} << QStringList{"C:a", "C:", "C:b"};
    // Six ends: LF, LF, CR, CR, CRLF, CRLF. A CR joins only with the LF that follows it.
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
    // Reset takes no sink, so C:a must have been delivered at the CR, without waiting to see
    // whether an LF follows. After the reset that LF is an end of its own and gives the empty
    // line.
    QTest::newRow("reset forgets a cr")
        << TReads{"a\r", ResetStep, "\nb\n"} << QStringList{"C:a", "C:", "C:b"};
    // The eighth byte is the literal's own terminator. The bytes 0 after the LF start no tail, so
    // no partial line follows.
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
    QTest::newRow("local 8-bit text") << TReads{"変換中\r\n"} << QStringList{"C:変換中"};
    // In UTF-8 the first read holds two of the three bytes of 変. The complete line comes out right
    // only if the tail is kept as bytes and decoded again as a whole, not joined from decoded
    // pieces.
    QTest::newRow("character split across reads")
        << TReads{"\xe5\xa4", "\x89\n"}
        << QStringList{"P:" + QString::fromLocal8Bit("\xe5\xa4"), "C:変"};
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
        // Starting j at i and letting both reach the size brings in empty reads. With i = j = 4
        // the cut falls between the CR and the LF after "one", with an empty read between them.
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
            // The output ends in CR, so Finish must find no tail to deliver.
            QVERIFY(pendingPartial.isEmpty());
        }
    }
}

QTEST_APPLESS_MAIN(TestLineCutter)
#include "tst_linecutter.moc"
