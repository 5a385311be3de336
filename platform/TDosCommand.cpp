#include "platform/TDosCommand.h"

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

void TDosCommand::Execute() {
    if (Program.isEmpty()) return;
    if (Process) {
        // A new run replaces one still in hand; the old one's events are never delivered.
        QProcess* old = Process;
        Process = nullptr;
        old->disconnect(this);
        // Freed once it has really ended; a QProcess destroyed while running would wait for it.
        if (old->state() == QProcess::Running) {
            connect(old, &QProcess::finished, old, &QObject::deleteLater);
            old->kill();
        } else {
            old->kill();
            old->deleteLater();
        }
    }

    const quint64 generation = ++Generation;
    Cutter.Reset();
    Running = true;
    Stopping = false;
    Exited = false;
    ExitCode = 0;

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

    connect(process, &QProcess::readyReadStandardOutput, this, [this, generation] {
        if (generation == Generation) Pump();
    });
    connect(process, &QProcess::finished, this,
            [this, generation](int exitCode, QProcess::ExitStatus status) {
                if (generation != Generation || Exited) return;
                Exited = true;
                const bool normal = status == QProcess::NormalExit;
                ExitCode =
                    normal ? static_cast<quint32>(exitCode)
                           : (exitCode != 0 ? static_cast<quint32>(exitCode) : AbnormalExitCode);
                Pump();
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, generation](QProcess::ProcessError error) {
                if (generation != Generation || error != QProcess::FailedToStart) return;
                // Reported later, never from inside Execute: Execute returns at once, and a
                // handler that starts the next run from OnTerminated does not recurse.
                const QString reason = Process->errorString();
                QMetaObject::invokeMethod(
                    this, [this, generation, reason] { FailedToStart(generation, reason); },
                    Qt::QueuedConnection);
            });

    process->start();
}

void TDosCommand::Stop() {
    if (!Running || Stopping || !Process) return;
    Stopping = true;
    Process->kill();
    // A process that failed to start, or ended already, still gets its OnTerminated through
    // the same path; Pump does nothing while a handler is being delivered.
    if (Process->state() == QProcess::NotRunning && !Exited) {
        const quint64 generation = Generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != Generation || Exited || !Running) return;
                Exited = true;
                Pump();
            },
            Qt::QueuedConnection);
    }
}

void TDosCommand::Pump() {
    // One delivery at a time: a handler that runs an event loop (a modal box) must not see a
    // second line before it has returned. The outer call picks up what came meanwhile.
    if (Pumping) return;
    Pumping = true;
    const quint64 generation = Generation;
    const TLineCutter::TSink sink = [this](const QString& line, TOutputType type) {
        Deliver(line, type);
    };
    for (;;) {
        if (generation != Generation || !Process) break;
        if (!Stopping) {
            const QByteArray bytes = Process->readAll();
            if (!bytes.isEmpty()) {
                Cutter.Feed(bytes, sink);
                continue;
            }
        }
        if (!Exited) break;
        // The process has ended and all its output was read: the last tail, then the end.
        Cutter.Finish(sink);
        if (generation != Generation) break;
        Pumping = false;
        Finish(Stopping && ExitCode == 0 ? AbnormalExitCode : ExitCode);
        return;
    }
    Pumping = false;
    // A handler started another process meanwhile; output it sent while this loop held the
    // delivery has not been read yet.
    if (generation != Generation && Process) {
        const quint64 current = Generation;
        QMetaObject::invokeMethod(
            this,
            [this, current] {
                if (current == Generation) Pump();
            },
            Qt::QueuedConnection);
    }
}

void TDosCommand::FailedToStart(quint64 generation, const QString& reason) {
    if (generation != Generation || !Running) return;
    QProcess* process = Process;
    Process = nullptr;
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
    Cutter.Reset();
    const QString commandLine = CommandLineText.isEmpty() ? Program : CommandLineText;
    Call(OnStartFailed, this, commandLine, reason);
    // The handler may run an event loop (a box); a Stop or Execute meanwhile has taken over.
    if (generation != Generation || !Running) return;
    Finish(AbnormalExitCode);
}

void TDosCommand::Finish(quint32 exitCode) {
    if (Process) {
        Process->disconnect(this);
        Process->deleteLater();
        Process = nullptr;
    }
    Running = false;
    Stopping = false;
    // Last: the handler may call Execute for the next process.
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
