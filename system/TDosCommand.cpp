#include "system/TDosCommand.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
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
    // No signals from here on; the child must not outlive its runner.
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
    // Standard input stays a pipe that is never written and never closed, as the converter
    // expects of a console it does not type into.
    process->setProcessChannelMode(SeparateChannels ? QProcess::SeparateChannels
                                                    : QProcess::MergedChannels);
#ifdef Q_OS_WIN
    process->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif

    connect(process, &QProcess::readyReadStandardOutput, this, &TDosCommand::Pump);
    if (SeparateChannels)
        connect(process, &QProcess::readyReadStandardError, this, &TDosCommand::Pump);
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
        // Signalled later, never from inside Execute: Execute returns at once, and an owner
        // that starts the next runner from Terminated does not recurse.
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
    // A process that never started, or that ended already, gets its Terminated through its
    // own path; one that is still running ends and is reported by its finished event.
}

void TDosCommand::Pump() {
    // Called again from an event loop that a receiver runs: the outer call reads on once the
    // receiver has returned.
    if (Pumping) {
        PumpAgain = true;
        return;
    }
    const QPointer<TDosCommand> alive(this);
    Pumping = true;
    do {
        PumpAgain = false;
        ReadAndDeliver();
        if (!alive) return;
    } while (PumpAgain && Process);
    Pumping = false;
}

void TDosCommand::ReadAndDeliver() {
    if (!Process) return;
    const QPointer<TDosCommand> alive(this);
    const auto sinkFor = [this, &alive](TOutputChannel channel) {
        return [this, &alive, channel](const QString& line, TOutputType type) {
            if (!alive) return;
            try {
                emit NewLine(line, type, channel);
            } catch (...) {
                // A failing receiver must not end the reading.
            }
        };
    };
    const TLineCutter::TSink output = sinkFor(ocOutput);
    const TLineCutter::TSink error = sinkFor(ocError);
    bool readSome = false;
    // After a stop the output is not read any more: the converter may flood it.
    if (!Stopping) {
        // Standard error first: a program's banner comes before what it reports on standard
        // output in the same read.
        if (SeparateChannels) {
            const QByteArray errors = Process->readAllStandardError();
            readSome = !errors.isEmpty();
            if (readSome) ErrorCutter.Feed(errors, error);
            if (!alive || !Process) return;
        }
        const QByteArray bytes = Process->readAllStandardOutput();
        if (!bytes.isEmpty()) {
            readSome = true;
            OutputCutter.Feed(bytes, output);
        }
        if (!alive || !Process) return;
    }
    if (!Exited) return;
    // The process may have ended while these lines were delivered, its last output unread yet.
    if (readSome && !Stopping) {
        PumpAgain = true;
        return;
    }
    // The process has ended and all its output was read: the last tails, then the end.
    OutputCutter.Finish(output);
    if (SeparateChannels) ErrorCutter.Finish(error);
    if (!alive) return;
    Finish(Stopping && ExitCode == 0 ? AbnormalExitCode : ExitCode);
}

void TDosCommand::FailedToStart(const QString& reason) {
    if (!Running || Exited) return;
    Exited = true;
    const QString commandLine = CommandLineText.isEmpty() ? Program : CommandLineText;
    const QPointer<TDosCommand> alive(this);
    emit StartFailed(commandLine, reason);
    if (alive) Finish(AbnormalExitCode);
}

void TDosCommand::Finish(quint32 exitCode) {
    if (Process) {
        Process->disconnect(this);
        Process->deleteLater();
        Process = nullptr;
    }
    Running = false;
    Pumping = false;
    // Last: a receiver may let this runner go (later) and start another.
    emit Terminated(exitCode);
}
