#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/LineCutter.h"

class QProcess;

// Runs one console program with its output and error merged, hands the output over line by line
// and the end of the process with its exit code. Everything is delivered on the thread that owns
// it (the UI thread); it shows nothing itself. A runner runs one process: whoever runs several
// makes a runner for each, so that no event of one can be taken for another's.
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

    // Handlers, called straight from the process's events: they must return without running an
    // event loop (a modal box), since the output read meanwhile would come before their own
    // line has been dealt with. An exception thrown by OnNewLine is swallowed and reading goes on.
    std::function<void(TDosCommand* sender, const QString& newLine, TOutputType outputType)>
        OnNewLine;
    std::function<void(TDosCommand* sender, quint32 exitCode)> OnTerminated;
    // The program could not be started (an empty Program counts as such): the command line as
    // shown and the system's reason. It comes before the nonzero OnTerminated; the owner decides
    // how to tell the user.
    std::function<void(TDosCommand* sender, const QString& commandLine, const QString& reason)>
        OnStartFailed;

    // Starts the program and returns at once; every outcome, a failed start included, is
    // delivered later from the event loop. Only the first call starts anything: false for any
    // later one.
    bool Execute();
    // Ends the process by force; what was read is delivered, then OnTerminated with a nonzero code.
    void Stop();
    // True from Execute until OnTerminated has been delivered.
    bool IsRunning() const { return Running; }
    // True while one of the handlers is being called.
    bool IsDelivering() const { return Delivering > 0; }

  private:
    void Pump();
    void FailedToStart(const QString& reason);
    void Finish(quint32 exitCode);
    void Deliver(const QString& line, TOutputType type);
    template <typename THandler, typename... TArgs>
    void Call(const THandler& handler, TArgs&&... args);

    QProcess* Process = nullptr;
    TLineCutter Cutter;
    bool Started = false;
    bool Running = false;
    bool Stopping = false;
    bool Exited = false;  // the process has ended; its OnTerminated is due once the output is in
    int Delivering = 0;   // handlers on the stack
    quint32 ExitCode = 0;
};
