#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Whether the desktop's session bus answers, asked without Qt D-Bus and with a deadline. Qt
// connects through libdbus, which waits for each step of the handshake without a limit and holds
// Qt's one D-Bus thread meanwhile: a bus that takes the connection and then stalls would hold
// every D-Bus user of the process, and its exit, for good. So the bus is asked first, here, and
// Qt connects only to a bus that has just gone through the whole handshake. Unix only.

// The session bus's addresses as libdbus looks for them: the entries of
// DBUS_SESSION_BUS_ADDRESS (separated by ';'), else the "bus" socket in the user's runtime
// folder. "autolaunch:" (starting a bus) is never tried.
QStringList SessionBusAddresses();

// The Unix socket of one bus address: "unix:path=P", "unix:abstract=A" or "unix:runtime=yes",
// beside other keys (guid=...). Values are %-escaped as D-Bus addresses are; an address libdbus
// would refuse (an unescaped byte outside [-0-9A-Za-z_/.\*], a broken escape, a key without '=',
// no socket or two), another transport, or a path too long for a socket gives none.
struct TBusSocket {
    QByteArray Name;  // the path, or the abstract name without its leading NUL
    bool Abstract = false;
    friend bool operator==(const TBusSocket&, const TBusSocket&) = default;
};
std::optional<TBusSocket> BusSocket(const QString& address);

enum class TBusAnswer {
    Answers,      // the handshake went through and the bus answered Hello
    Unreachable,  // no socket, or the connection was refused or closed
    Refused,      // the bus answered with something other than a welcome
    Silent,       // no answer before the deadline, or the wait was cancelled
};

// Goes through the handshake with the bus at ADDRESS (EXTERNAL authentication as this user, then
// Hello) within timeoutMs. cancelled, when given, is asked at least every few tenths of a
// second; once it says true the probe stops and gives Silent.
TBusAnswer ProbeBus(const QString& address, int timeoutMs,
                    const std::function<bool()>& cancelled = {});

// The first of the addresses whose bus answers, each given timeoutMs; empty when none does.
QString FirstAnsweringBus(const QStringList& addresses, int timeoutMs,
                          const std::function<bool()>& cancelled = {});
