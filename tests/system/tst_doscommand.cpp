#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "system/TDosCommand.h"
#include "tests/support/CoreSupport.h"

// Records what a runner signals: "C:line", "P:line" ("EC:", "EP:" for standard error read
// apart), "S:command line" and "T:code". After the Nth event it opens the gate file gN, so a
// converter op "await:N" holds back its next bytes until the reader has delivered what came
// before them; those bytes then surely form a read of their own.
struct TRecorder {
    explicit TRecorder(TDosCommand& command) {
        QObject::connect(&command, &TDosCommand::NewLine, &command,
                         [this](const QString& line, TOutputType type, TOutputChannel channel) {
                             Add(QString(channel == ocError ? "E" : "") +
                                 (type == otCompleteLine ? "C:" : "P:") + line);
                         });
        QObject::connect(&command, &TDosCommand::StartFailed, &command,
                         [this](const QString& commandLine, const QString& reason) {
                             if (!reason.isEmpty()) Add("S:" + commandLine);
                         });
        QObject::connect(&command, &TDosCommand::Terminated, &command, [this](quint32 exitCode) {
            ++Terminations;
            LastExitCode = exitCode;
            Add("T:" + QString::number(exitCode));
        });
    }
    void Add(const QString& event) {
        Events << event;
        QFile(Gates.filePath("g" + QString::number(Events.size()))).open(QIODevice::WriteOnly);
    }
    // Ops with "await:N" turned into the gate's path.
    QStringList Ops(const QStringList& ops) const {
        QStringList args{"--ops"};
        for (const QString& op : ops)
            args << (op.startsWith("await:") ? "await:" + Gates.filePath("g" + op.mid(6)) : op);
        return args;
    }

    QTemporaryDir Gates;
    QStringList Events;
    int Terminations = 0;
    quint32 LastExitCode = 0;
};

static QString Emit(const QByteArray& bytes) {
    return "emit:" + QString::fromLatin1(bytes.toHex());
}
static QString Err(const QByteArray& bytes) {
    return "err:" + QString::fromLatin1(bytes.toHex());
}

class TestDosCommand : public QObject {
    Q_OBJECT
  private slots:
    void DeliversOutputInOrderThenExitCode_data();
    void DeliversOutputInOrderThenExitCode();
    void NextRunnerStartsFromTerminated();
    void StopEndsAHangingProcessAfterDeliveringTheTail();
    void StartFailureIsReportedThenNonzeroCode_data();
    void StartFailureIsReportedThenNonzeroCode();
    void FailedStartsChainedFromTerminatedDoNotRecurse();
    void ThrowingLineHandlerDoesNotStopReading();
    void SecondExecuteIsRefused();
    void EmptyProgramIsAFailedStart();
    void RunsRealFfmpegToItsEnd();
    void FfmpegNamesAJapaneseFileIntact();
    void LongOutputWithoutLineEndComesThroughInPieces();
    void StopEndsAConverterWritingLineEndsForever();
    void ConverterKilledBySignalEndsNonzero();
    void BoxOpenedInsideADeliveryHoldsWhatComesNext();
    void ChannelsReadApartAreCutApart();
};

void TestDosCommand::DeliversOutputInOrderThenExitCode_data() {
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("line split across reads")
        << QStringList{Emit("first li"), "await:1", Emit("ne\nsecond\n")}
        << QStringList{"P:first li", "C:first line", "C:second", "T:0"};
    QTest::newRow("cr and lf mixtures, crlf split across reads")
        << QStringList{Emit("a\r\nb\rc\nd\r"), "await:4", Emit("\ne\n")}
        << QStringList{"C:a", "C:b", "C:c", "C:d", "C:e", "T:0"};
    QTest::newRow("bytes 0 dropped")
        << QStringList{Emit(QByteArray("x\0y\0\n", 5))} << QStringList{"C:xy", "T:0"};
    QTest::newRow("standard error merged in order")
        << QStringList{Emit("out\n"), Err("err\r"), Emit("out2\n")}
        << QStringList{"C:out", "C:err", "C:out2", "T:0"};
    QTest::newRow("progress tail completed by the next read")
        << QStringList{Emit("50%"), "await:1", Emit(" 60%\r")}
        << QStringList{"P:50%", "C:50% 60%", "T:0"};
    QTest::newRow("final tail after exit, exit code 3")
        << QStringList{Emit("done\nlast"), "exit:3"}
        << QStringList{"C:done", "P:last", "P:last", "T:3"};
    QTest::newRow("no output, exit code 0") << QStringList{} << QStringList{"T:0"};
    QTest::newRow("no output, exit code 3") << QStringList{"exit:3"} << QStringList{"T:3"};
    QTest::newRow("japanese text")
        << QStringList{Emit("変換中\n")} << QStringList{"C:変換中", "T:0"};
}

void TestDosCommand::DeliversOutputInOrderThenExitCode() {
    QFETCH(QStringList, ops);
    QFETCH(QStringList, expected);
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops(ops);
    command.Execute();
    QVERIFY(command.IsRunning());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(!command.IsRunning());
    // Nothing may follow the end of the process.
    QTest::qWait(100);
    QCOMPARE(recorder.Events, expected);
}

// Whoever runs one process after another starts the next runner from the end of the last.
void TestDosCommand::NextRunnerStartsFromTerminated() {
    TDosCommand first;
    TDosCommand second;
    TRecorder recorder(first);
    TRecorder secondRecorder(second);
    first.Program = second.Program = FakeConverterProgram();
    first.Arguments = recorder.Ops({Emit("one\n")});
    second.Arguments = secondRecorder.Ops({Emit("two\r"), "exit:5"});
    bool runningAfterInnerExecute = false;
    QObject::connect(&first, &TDosCommand::Terminated, &first, [&] {
        QVERIFY(second.Execute());
        runningAfterInnerExecute = second.IsRunning();
    });
    QVERIFY(first.Execute());
    QTRY_COMPARE_WITH_TIMEOUT(secondRecorder.Terminations, 1, 20000);
    QVERIFY(runningAfterInnerExecute);
    QVERIFY(!first.IsRunning());
    QVERIFY(!second.IsRunning());
    QCOMPARE(recorder.Events, (QStringList{"C:one", "T:0"}));
    QCOMPARE(secondRecorder.Events, (QStringList{"C:two", "T:5"}));
}

void TestDosCommand::StopEndsAHangingProcessAfterDeliveringTheTail() {
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("progress 1\ntail"), "hang"});
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Events.size(), 2, 20000);
    command.Stop();
    // Running until Terminated has been signalled, also after Stop.
    QVERIFY(command.IsRunning());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(!command.IsRunning());
    QVERIFY(recorder.LastExitCode != 0);
    QCOMPARE(recorder.Events.mid(0, 3), (QStringList{"C:progress 1", "P:tail", "P:tail"}));
    QCOMPARE(recorder.Events.size(), 4);
    // Stopping a runner that runs nothing delivers nothing.
    command.Stop();
    QTest::qWait(100);
    QCOMPARE(recorder.Terminations, 1);
}

void TestDosCommand::StartFailureIsReportedThenNonzeroCode_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not executable") << "plain";
    QTest::newRow("folder") << "folder";
}

void TestDosCommand::StartFailureIsReportedThenNonzeroCode() {
    QFETCH(QString, program);
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\nexit 0\n");
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir("folder"));

    TDosCommand command;
    TRecorder recorder(command);
    command.Program = dir.filePath(program);
    command.Arguments = {"-i", "file:a b.mp3"};
    command.CommandLineText = "lib/ffmpeg -i \"file:a b.mp3\"";
    command.Execute();
    QVERIFY(command.IsRunning());
    QCOMPARE(recorder.Terminations, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(recorder.LastExitCode != 0);
    QVERIFY(!command.IsRunning());
    QCOMPARE(recorder.Events, (QStringList{"S:lib/ffmpeg -i \"file:a b.mp3\"",
                                           "T:" + QString::number(recorder.LastExitCode)}));
}

void TestDosCommand::FailedStartsChainedFromTerminatedDoNotRecurse() {
    std::vector<std::unique_ptr<TDosCommand>> commands;
    int failures = 0;
    int terminations = 0;
    bool insideExecute = false;
    bool terminatedInsideExecute = false;
    std::function<void()> startNext = [&] {
        auto command = std::make_unique<TDosCommand>();
        command->Program = "/nonexistent/tessaro-test/ffmpeg";
        command->CommandLineText = "lib/ffmpeg";
        QObject::connect(command.get(), &TDosCommand::StartFailed, [&] { ++failures; });
        QObject::connect(command.get(), &TDosCommand::Terminated, [&](quint32 exitCode) {
            terminatedInsideExecute = terminatedInsideExecute || insideExecute;
            QVERIFY(exitCode != 0);
            if (++terminations < 5) startNext();
        });
        TDosCommand* started = command.get();
        commands.push_back(std::move(command));
        insideExecute = true;
        started->Execute();
        insideExecute = false;
    };
    startNext();
    QTRY_COMPARE_WITH_TIMEOUT(terminations, 5, 20000);
    QVERIFY(!terminatedInsideExecute);
    QCOMPARE(failures, 5);
    for (const auto& command : commands) QVERIFY(!command->IsRunning());
}

void TestDosCommand::ThrowingLineHandlerDoesNotStopReading() {
    TDosCommand command;
    TRecorder recorder(command);
    QObject::connect(&command, &TDosCommand::NewLine,
                     [] { throw std::runtime_error("receiver failed"); });
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("a\nb\n"), "await:2", Emit("c\n"), "exit:4"});
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QCOMPARE(recorder.Events, (QStringList{"C:a", "C:b", "C:c", "T:4"}));
}

// A runner runs one process: a second Execute changes nothing, while the first runs or after.
void TestDosCommand::SecondExecuteIsRefused() {
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("first\n"), "await:1", "exit:7"});
    QVERIFY(command.Execute());
    command.Arguments = recorder.Ops({Emit("second\n"), "exit:0"});
    QVERIFY(!command.Execute());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(!command.Execute());
    QTest::qWait(200);
    QCOMPARE(recorder.Events, (QStringList{"C:first", "T:7"}));
}

// Nothing to run is a failed start like any other, so that no owner waits for an end that
// never comes.
void TestDosCommand::EmptyProgramIsAFailedStart() {
    TDosCommand command;
    TRecorder recorder(command);
    QVERIFY(command.Execute());
    QVERIFY(command.IsRunning());
    QCOMPARE(recorder.Terminations, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(!command.IsRunning());
    QCOMPARE(recorder.Events, (QStringList{"S:", "T:" + QString::number(recorder.LastExitCode)}));
    QVERIFY(recorder.LastExitCode != 0);
}

// The converter's standard input is a pipe that stays open and silent: FFmpeg must run to its
// end anyway, with its progress arriving through the merged pipe.
void TestDosCommand::RunsRealFfmpegToItsEnd() {
    if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    const QString source = dir.filePath("tone.wav");
    QVERIFY(MakeToneFile(source, 3.0));
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FfmpegProgram();
    command.Arguments = {"-y",   "-i",   "file:" + source,
                         "-vn",  "-c:a", "aac",
                         "-b:a", "64k",  "file:" + dir.filePath("out.3gp")};
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 60000);
    QCOMPARE(recorder.LastExitCode, 0u);
    QVERIFY(QFile::exists(dir.filePath("out.3gp")));
    bool progress = false;
    for (const QString& event : recorder.Events)
        progress = progress || (event.startsWith("C:") && event.contains("time="));
    QVERIFY2(progress, qPrintable(recorder.Events.join('\n')));
}

// FFmpeg writes a file name in UTF-8 whatever the system's code page, into a pipe too: the
// name in its message comes through intact, as the failed job's tooltip shows it.
void TestDosCommand::FfmpegNamesAJapaneseFileIntact() {
    if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("変換表の曲.wav"));
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FfmpegProgram();
    command.Arguments = {"-nostdin", "-hide_banner", "-i", "file:" + source,
                         "file:" + dir.filePath("out.3gp")};
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 60000);
    QVERIFY(recorder.LastExitCode != 0);
    QVERIFY2(recorder.Events.contains("C:file:" + source + ": No such file or directory"),
             qPrintable(recorder.Events.join('\n')));
}

// Output that never ends a line: it comes through whole, in pieces no longer than the cutter's
// limit, and the process ends normally.
void TestDosCommand::LongOutputWithoutLineEndComesThroughInPieces() {
    constexpr qint64 Size = 100'000'000;
    TDosCommand command;
    qint64 complete = 0;
    qint64 tail = 0;
    qsizetype longest = 0;
    int terminations = 0;
    quint32 exitCode = 99;
    QObject::connect(&command, &TDosCommand::NewLine, [&](const QString& line, TOutputType type) {
        longest = std::max(longest, line.size());
        if (type == otCompleteLine) {
            complete += line.size();
            tail = 0;
        } else {
            tail = line.size();
        }
    });
    QObject::connect(&command, &TDosCommand::Terminated, [&](quint32 code) {
        ++terminations;
        exitCode = code;
    });
    command.Program = FakeConverterProgram();
    command.Arguments = {"--ops", QStringLiteral("fill:%1:%2").arg(Size).arg("78")};
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(terminations, 1, 120000);
    QCOMPARE(exitCode, 0u);
    QCOMPARE(complete + tail, Size);
    QVERIFY(longest <= TLineCutter::MaxLineBytes);
}

// A converter that writes CR after CR and never stops: the window stays served (this test's
// own waiting runs on the same event loop), Stop ends it, and then nothing more comes.
void TestDosCommand::StopEndsAConverterWritingLineEndsForever() {
    TDosCommand command;
    qint64 lines = 0;
    qint64 nonEmpty = 0;
    int terminations = 0;
    quint32 exitCode = 0;
    QObject::connect(&command, &TDosCommand::NewLine, [&](const QString& line) {
        ++lines;
        if (!line.isEmpty()) ++nonEmpty;
    });
    QObject::connect(&command, &TDosCommand::Terminated, [&](quint32 code) {
        ++terminations;
        exitCode = code;
    });
    command.Program = FakeConverterProgram();
    command.Arguments = {"--ops", "flood:0d"};
    command.Execute();
    // The flood is being read.
    QTRY_VERIFY_WITH_TIMEOUT(lines > 20000, 90000);
    command.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(terminations, 1, 20000);
    QVERIFY(exitCode != 0);
    QVERIFY(!command.IsRunning());
    QCOMPARE(nonEmpty, 0);
    const qint64 linesAtEnd = lines;
    QTest::qWait(200);
    QCOMPARE(lines, linesAtEnd);
    QCOMPARE(terminations, 1);
}

// A converter killed by a signal it cannot catch: what it wrote is delivered, then a nonzero
// exit code.
void TestDosCommand::ConverterKilledBySignalEndsNonzero() {
    TDosCommand command;
    TRecorder recorder(command);
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("line\npartial"), "kill"});
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(!command.IsRunning());
    QVERIFY(recorder.LastExitCode != 0);
    QCOMPARE(recorder.Events.mid(0, 3), (QStringList{"C:line", "P:partial", "P:partial"}));
    QCOMPARE(recorder.Events.size(), 4);
}

// A receiver that opens a box (a modal event loop) inside a delivery: the output and the end of
// the process that arrive meanwhile wait until it has returned, so no receiver is entered
// twice, nothing overtakes the line in hand and Terminated still comes last.
void TestDosCommand::BoxOpenedInsideADeliveryHoldsWhatComesNext() {
    TDosCommand command;
    TRecorder recorder(command);
    int depth = 0;
    int deepest = 0;
    bool boxOpened = false;
    const auto enter = [&] {
        deepest = std::max(deepest, ++depth);
        if (!std::exchange(boxOpened, true)) {
            // The box stays open while the rest of the output and the exit come in.
            QEventLoop box;
            QTimer::singleShot(500, &box, &QEventLoop::quit);
            box.exec();
        }
        --depth;
    };
    QObject::connect(&command, &TDosCommand::NewLine, &command, enter);
    QObject::connect(&command, &TDosCommand::Terminated, &command, enter);
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("a\n"), "await:1", Emit("b\nc"), "exit:2"});
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QVERIFY(boxOpened);
    QCOMPARE(deepest, 1);
    QCOMPARE(recorder.Events, (QStringList{"C:a", "C:b", "P:c", "P:c", "T:2"}));
}

// Read apart, standard output and standard error each have their own line cutting: a line
// that one of them leaves unfinished is not ended by the other's line end.
void TestDosCommand::ChannelsReadApartAreCutApart() {
    TDosCommand command;
    TRecorder recorder(command);
    command.SeparateChannels = true;
    command.Program = FakeConverterProgram();
    command.Arguments = recorder.Ops({Emit("out_time=00:00"), "await:1", Err("banner\n"), "await:2",
                                      Emit(":01.000000\nprogress=end\n"), Err("last words")});
    command.Execute();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Terminations, 1, 20000);
    QStringList output;
    QStringList errors;
    for (const QString& event : recorder.Events) {
        if (event.startsWith("EC:") || event.startsWith("EP:"))
            errors << event;
        else if (!event.startsWith("T:"))
            output << event;
    }
    QCOMPARE(output,
             (QStringList{"P:out_time=00:00", "C:out_time=00:00:01.000000", "C:progress=end"}));
    QCOMPARE(errors.first(), QStringLiteral("EC:banner"));
    QCOMPARE(errors.last(), QStringLiteral("EP:last words"));
    QCOMPARE(recorder.Events.last(), QStringLiteral("T:0"));
}

QTEST_MAIN(TestDosCommand)
#include "tst_doscommand.moc"
