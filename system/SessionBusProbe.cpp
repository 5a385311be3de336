/*
 * Finds the first session bus that completes a D-Bus handshake within a time limit, using plain
 * non-blocking sockets. FirstAnsweringBus tries addresses in order; ProbeBus turns one into a
 * socket name with BusSocket and gives it to a TProbe, whose Run connects, authenticates, sends
 * Hello and reads the answer. Run must get a name that BusSocket has accepted, as it copies it
 * into a fixed-size address. Sending and receiving wait through WaitFor, which watches the probe's
 * one deadline and the cancel. Bytes read collect in Received, and each whole answer is cut from
 * there into Reply.
 */
#include "system/SessionBusProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

// How often a wait looks at the cancel.
constexpr int CancelCheckMs = 100;
// Larger answers than this are no bus speaking.
constexpr qsizetype MaxReply = 64 * 1024;

bool OptionallyEscaped(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::strchr("-_/.\\*", c) != nullptr;
}

// Gives -1 for a character that is no hex digit, which Unescaped uses to detect a broken escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An address value without its escapes, as libdbus reads it; none where libdbus refuses it.
std::optional<QByteArray> Unescaped(const QByteArray& value) {
    QByteArray plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (OptionallyEscaped(c)) {
            plain += c;
            continue;
        }
        // The length test comes first, so the two digits are read only when both exist: a value
        // ending in "%4" is refused.
        if (c != '%' || i + 2 >= value.size() || HexDigit(value[i + 1]) < 0 ||
            HexDigit(value[i + 2]) < 0)
            return std::nullopt;
        // "%3d" gives 3 * 16 + 13 = 61, the character '='.
        plain += char(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return plain;
}

// Waits for EVENTS on FD until the deadline or the cancel; true when they came.
bool WaitFor(int fd, short events, TClock::time_point end, const std::function<bool()>& cancelled) {
    for (;;) {
        if (cancelled && cancelled()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
        // The cast drops fractions, so less than one millisecond left counts as the deadline
        // reached.
        if (left <= 0) return false;
        pollfd fds{fd, events, 0};
        // With 250 ms left the wait runs in slices of about 100, 100 and 50 ms, with the cancel
        // asked before each. A slice that ends empty or is interrupted goes round again with the
        // time left computed anew.
        const int ready = ::poll(&fds, 1, int(std::min<long long>(left, CancelCheckMs)));
        if (ready < 0 && errno != EINTR) return false;
        // An error or hang-up reported without the wanted event counts as a failed wait.
        if (ready > 0) return (fds.revents & events) != 0;
    }
}

// Pads with zero bytes up to a multiple of size, counted from the start of the message, so the
// buffer must hold the message from its first byte.
void Align(QByteArray& message, int size) {
    while (message.size() % size != 0) message += '\0';
}

void AppendUint32(QByteArray& message, quint32 value) {
    Align(message, 4);
    char bytes[4];
    qToLittleEndian(value, bytes);
    message.append(bytes, 4);
}

// One field of a message header: code, then a variant of a string or object path.
void AppendField(QByteArray& message, char code, char type, const QByteArray& value) {
    Align(message, 8);
    message += code;
    message += QByteArray("\x01", 1) + type + '\0';
    // The length leaves out the closing NUL that follows the value.
    AppendUint32(message, quint32(value.size()));
    message += value + '\0';
}

// The bus's Hello call, serial 1, little-endian: what every client says first.
QByteArray HelloCall() {
    QByteArray message("l\x01\x00\x01", 4);  // method call, no flags, version 1
    AppendUint32(message, 0);                // no body
    AppendUint32(message, 1);                // serial
    AppendUint32(message, 0);                // the fields' length, set below
    const QByteArray bus("org.freedesktop.DBus");
    AppendField(message, 1, 'o', "/org/freedesktop/DBus");
    AppendField(message, 6, 's', bus);
    AppendField(message, 2, 's', bus);
    AppendField(message, 3, 's', "Hello");
    // The length counts from the first field at offset 16 to the end of the last, without the
    // final padding. Here the fields end at byte 126, so 110 is written at offset 12, and the
    // padding then brings the message to 128.
    qToLittleEndian(quint32(message.size() - 16), message.data() + 12);
    Align(message, 8);
    return message;
}

// The first byte names the sender's byte order, 'B' for big-endian. The caller must make sure that
// four bytes exist at the given offset.
quint32 ReadUint32(const QByteArray& message, qsizetype at) {
    return message[0] == 'B' ? qFromBigEndian<quint32>(message.constData() + at)
                             : qFromLittleEndian<quint32>(message.constData() + at);
}

// The whole size of the message that REPLY starts with, once its fixed header is in; 0 before.
qsizetype MessageSize(const QByteArray& reply) {
    if (reply.size() < 16) return 0;
    const qsizetype fields = ReadUint32(reply, 12);
    const qsizetype body = ReadUint32(reply, 4);
    // One more than the limit is enough for Receive to refuse the message without waiting for its
    // bytes.
    if (fields > MaxReply || body > MaxReply) return MaxReply + 1;
    // The body starts on a multiple of 8: 61 bytes of fields take up 64, so with a body of 10 the
    // message is 16 + 64 + 10 = 90 bytes.
    return 16 + (fields + 7) / 8 * 8 + body;
}

class TProbe {
  public:
    // The deadline is fixed once, so connecting and both exchanges share timeoutMs. Cancelled is
    // kept by reference and must outlive the probe.
    TProbe(int timeoutMs, const std::function<bool()>& cancelled)
        : End(TClock::now() + std::chrono::milliseconds(timeoutMs)), Cancelled(cancelled) {}
    ~TProbe() {
        if (Fd >= 0) ::close(Fd);
    }
    // A copy would close the same descriptor a second time.
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    TBusAnswer Run(const TBusSocket& socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts after a zero byte, which the cleared address already holds.
        const qsizetype offset = socket.Abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, socket.Name.constData(), size_t(socket.Name.size()));
        // For a path the length includes the closing NUL. For an abstract name it must end with
        // the last byte, since the system counts every byte within the length as part of the name.
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + offset + socket.Name.size() +
                                    (socket.Abstract ? 0 : 1));
        Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Fd < 0) return TBusAnswer::Unreachable;
        if (::connect(Fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            if (errno != EINPROGRESS && errno != EAGAIN) return TBusAnswer::Unreachable;
            if (!WaitFor(Fd, POLLOUT, End, Cancelled)) return TBusAnswer::Silent;
            int error = 0;
            socklen_t length = sizeof error;
            // Becoming writable only says that the connection attempt has ended; SO_ERROR tells
            // whether it succeeded.
            if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return TBusAnswer::Unreachable;
        }
        // A byte 0, then EXTERNAL authentication as this user (the uid's digits in hex).
        if (!Send(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() +
                  "\r\n"))
            return TBusAnswer::Unreachable;
        // The authentication answer is a text line, whole once its line end is in; its size
        // includes those two bytes.
        TBusAnswer answer = Receive([](const QByteArray& reply) {
            return reply.contains("\r\n") ? reply.indexOf("\r\n") + 2 : 0;
        });
        if (answer != TBusAnswer::Answers) return answer;
        if (!Reply.startsWith("OK ")) return TBusAnswer::Refused;
        // After BEGIN the stream carries binary messages, so Hello can follow in the same write.
        if (!Send("BEGIN\r\n" + HelloCall())) return TBusAnswer::Unreachable;
        answer = Receive(MessageSize);
        if (answer != TBusAnswer::Answers) return answer;
        // A method return (2) to our call, in either byte order.
        return (Reply[0] == 'l' || Reply[0] == 'B') && Reply[1] == 2 ? TBusAnswer::Answers
                                                                     : TBusAnswer::Refused;
    }

  private:
    bool Send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // The socket may take only part of the bytes, so each turn sends the rest.
            // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE, which
            // would by default end the process.
            const ssize_t done =
                ::send(Fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (done > 0) {
                sent += done;
            } else if (done < 0 && errno == EINTR) {
                continue;
            } else if (done < 0 && errno == EAGAIN) {
                if (!WaitFor(Fd, POLLOUT, End, Cancelled)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // Reads until complete(Received) gives the size of a whole answer; Reply is that answer.
    TBusAnswer Receive(const std::function<qsizetype(const QByteArray&)>& complete) {
        for (;;) {
            // Asked before reading, as bytes left over from the previous answer may already hold
            // the next one.
            const qsizetype size = complete(Received);
            if (size > MaxReply) return TBusAnswer::Refused;
            if (size > 0 && Received.size() >= size) {
                Reply = Received.left(size);
                Received.remove(0, size);
                return TBusAnswer::Answers;
            }
            // Limits an answer whose size is still unknown, such as a line that never ends.
            if (Received.size() > MaxReply) return TBusAnswer::Refused;
            if (!WaitFor(Fd, POLLIN, End, Cancelled)) return TBusAnswer::Silent;
            char buffer[4096];
            const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
            if (got == 0) return TBusAnswer::Unreachable;
            if (got < 0 && errno != EINTR && errno != EAGAIN) return TBusAnswer::Unreachable;
            if (got > 0) Received.append(buffer, got);
        }
    }

    int Fd = -1;
    TClock::time_point End;
    const std::function<bool()>& Cancelled;
    QByteArray Received;
    QByteArray Reply;
};

}  // namespace

QStringList SessionBusAddresses() {
    const QString listed = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set wins over the runtime folder, even when it holds nothing but
    // separators and the list comes out empty.
    if (!listed.isEmpty()) return listed.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus")};
    return {};
}

std::optional<TBusSocket> BusSocket(const QString& address) {
    // libdbus takes the address as bytes; any non-ASCII byte must come escaped.
    const QByteArray bytes = address.toUtf8();
    if (!bytes.startsWith("unix:")) return std::nullopt;
    std::optional<TBusSocket> socket;
    for (const QByteArray& pair : bytes.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        // Refuses an empty key, an empty value and an empty pair, such as the one a trailing comma
        // leaves.
        if (equals <= 0 || equals + 1 == pair.size()) return std::nullopt;
        const QByteArray key = pair.left(equals);
        const std::optional<QByteArray> value = Unescaped(pair.mid(equals + 1));
        if (!value) return std::nullopt;
        TBusSocket found;
        if (key == "path") {
            found.Name = *value;
        } else if (key == "abstract") {
            found = {*value, true};
        } else if (key == "runtime") {
            if (*value != "yes") return std::nullopt;
            const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
            if (runtime.isEmpty()) return std::nullopt;
            found.Name = runtime + "/bus";
        } else if (key == "tmpdir" || key == "dir") {
            return std::nullopt;  // a place to listen, not a bus to reach
        } else {
            continue;  // guid= and the like
        }
        if (socket) return std::nullopt;  // two sockets in one address
        socket = found;
    }
    const qsizetype room = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;  // NUL, either way
    // An escape "%00" can put a NUL into a value. It would cut a path short, but is an ordinary
    // byte in an abstract name.
    if (!socket || socket->Name.isEmpty() || socket->Name.size() > room ||
        (!socket->Abstract && socket->Name.contains('\0')))
        return std::nullopt;
    return socket;
}

TBusAnswer ProbeBus(const QString& address, int timeoutMs, const std::function<bool()>& cancelled) {
    const std::optional<TBusSocket> socket = BusSocket(address);
    if (!socket) return TBusAnswer::Unreachable;
    TProbe probe(timeoutMs, cancelled);
    return probe.Run(*socket);
}

QString FirstAnsweringBus(const QStringList& addresses, int timeoutMs,
                          const std::function<bool()>& cancelled) {
    // Addresses are probed one after another, so the whole search can take timeoutMs times their
    // number. A cancel during a probe makes it give Silent, and the check at the next address ends
    // the search.
    for (const QString& address : addresses) {
        if (cancelled && cancelled()) break;
        if (ProbeBus(address, timeoutMs, cancelled) == TBusAnswer::Answers) return address;
    }
    return QString();
}
