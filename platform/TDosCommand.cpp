#include "platform/TDosCommand.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <utility>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// What a process that did not end by its own exit reports: never 0, so the run counts it failed.
constexpr quint32 AbnormalExitCode = 1;

}  // namespace

TDosCommand::TDosCommand(QObject* parent) : QObject(parent) {}

TDosCommand::~TDosCommand() {
    // No events from here on; the child must not outlive its runner.
    if (Process) {
        Process->disconnect(this);
        if (Process->state() != QProcess::NotRunning) {
            Process->kill();
            Process->waitForFinished(3000);
        }
        delete Process;
        Process = nullptr;
    }
}

bool TDosCommand::Execute() {
    if (std::exchange(Started, true)) return false;
    Running = true;
    if (Program.isEmpty()) {
        // Nothing to start is a start that failed: the owner hears of it like any other.
        QMetaObject::invokeMethod(
            this,
            [this] {
                FailedToStart(QCoreApplication::translate("QProcess", "No program defined"));
            },
            Qt::QueuedConnection);
        return true;
    }

    Process = new QProcess(this);
    QProcess* process = Process;
    process->setProgram(Program);
    process->setArguments(Arguments);
    // Output and error in one pipe; standard input stays a pipe that is never written and
    // never closed, as the converter expects of a console it does not type into.
    process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_WIN
    process->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif

    connect(process, &QProcess::readyReadStandardOutput, this, &TDosCommand::Pump);
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        if (Exited) return;
        Exited = true;
        const bool normal = status == QProcess::NormalExit;
        ExitCode = normal ? static_cast<quint32>(exitCode)
                          : (exitCode != 0 ? static_cast<quint32>(exitCode) : AbnormalExitCode);
        Pump();
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || Exited) return;
        // Reported later, never from inside Execute: Execute returns at once, and a handler
        // that starts the next runner from OnTerminated does not recurse.
        const QString reason = Process->errorString();
        QMetaObject::invokeMethod(
            this, [this, reason] { FailedToStart(reason); }, Qt::QueuedConnection);
    });

    process->start();
    return true;
}

void TDosCommand::Stop() {
    if (!Running || Stopping) return;
    Stopping = true;
    if (Process) Process->kill();
    // A process that never started, or that ended already, gets its OnTerminated through its
    // own path; one that is still running ends and is reported by its finished event.
}

void TDosCommand::Pump() {
    if (!Process) return;
    const TLineCutter::TSink sink = [this](const QString& line, TOutputType type) {
        Deliver(line, type);
    };
    // After a stop the output is not read any more: the converter may flood it.
    if (!Stopping) {
        const QByteArray bytes = Process->readAll();
        if (!bytes.isEmpty()) Cutter.Feed(bytes, sink);
    }
    if (!Exited) return;
    // The process has ended and all its output was read: the last tail, then the end.
    Cutter.Finish(sink);
    Finish(Stopping && ExitCode == 0 ? AbnormalExitCode : ExitCode);
}

void TDosCommand::FailedToStart(const QString& reason) {
    if (!Running || Exited) return;
    Exited = true;
    const QString commandLine = CommandLineText.isEmpty() ? Program : CommandLineText;
    Call(OnStartFailed, this, commandLine, reason);
    Finish(AbnormalExitCode);
}

void TDosCommand::Finish(quint32 exitCode) {
    if (Process) {
        Process->disconnect(this);
        Process->deleteLater();
        Process = nullptr;
    }
    Running = false;
    // Last: the handler may free this runner (later) and start another.
    Call(OnTerminated, this, exitCode);
}

template <typename THandler, typename... TArgs>
void TDosCommand::Call(const THandler& handler, TArgs&&... args) {
    if (!handler) return;
    ++Delivering;
    const auto leave = qScopeGuard([this] { --Delivering; });
    handler(std::forward<TArgs>(args)...);
}

void TDosCommand::Deliver(const QString& line, TOutputType type) {
    try {
        Call(OnNewLine, this, line, type);
    } catch (...) {
        // A failing line handler must not end the reading.
    }
}
