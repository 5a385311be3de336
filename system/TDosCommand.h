#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "system/LineCutter.h"

class QProcess;

// Where a line came from: standard output, or standard error when the two are read apart.
enum TOutputChannel { ocOutput, ocError };

// Runs one console program and hands its output over line by line, then the end of the process
// with its exit code, through its signals on the thread that owns it (the UI thread); it shows
// nothing itself. Standard output and standard error are merged into one pipe unless
// SeparateChannels is set; then each is cut into lines of its own. A runner runs one process:
// whoever runs several makes a runner for each, so that no event of one can be taken for
// another's.
//
// Its signals come in the order of the output, one at a time: a receiver may run an event loop
// (a modal box) inside one, and the lines read meanwhile wait until it has returned. A receiver
// must not delete the runner inside its signals (deleteLater does).
class TDosCommand : public QObject {
    Q_OBJECT
  public:
    explicit TDosCommand(QObject* parent = nullptr);
    ~TDosCommand() override;

    // What to run: the program and its argument list (never a command string to split), and
    // the command line as the user is shown it in the start-failure message.
    QString Program;
    QStringList Arguments;
    QString CommandLineText;
    bool SeparateChannels = false;

    // Starts the program and returns at once; every outcome, a failed start included, is
    // signalled later from the event loop. Only the first call starts anything: false for any
    // later one.
    bool Execute();
    // Ends the process by force; what was read is delivered, then Terminated with a nonzero code.
    void Stop();
    // True from Execute until Terminated has been signalled.
    bool IsRunning() const { return Running; }

  signals:
    // A complete line, or after a read the unfinished tail of the text so far, which comes
    // again as the start of its complete line. An exception thrown by a receiver is swallowed
    // and reading goes on.
    void NewLine(const QString& newLine, TOutputType outputType, TOutputChannel channel);
    // The program could not be started (an empty Program counts as such): the command line as
    // shown and the system's reason. It comes before the nonzero Terminated; the owner decides
    // how to tell the user.
    void StartFailed(const QString& commandLine, const QString& reason);
    // The last signal of a process, after all its output.
    void Terminated(quint32 exitCode);

  private:
    void Pump();
    void ReadAndDeliver();
    void FailedToStart(const QString& reason);
    void Finish(quint32 exitCode);

    QProcess* Process = nullptr;
    TLineCutter OutputCutter;
    TLineCutter ErrorCutter;
    bool Started = false;
    bool Running = false;
    bool Stopping = false;
    bool Exited = false;  // the process has ended; its Terminated is due once the output is in
    // A receiver that runs an event loop lets the process's next events in: they wait for the
    // lines in hand to be delivered, so that nothing overtakes them.
    bool Pumping = false;
    bool PumpAgain = false;
    quint32 ExitCode = 0;
};
