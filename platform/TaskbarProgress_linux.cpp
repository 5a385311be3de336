#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QObject>
#include <QVariantMap>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/TaskbarProgress.h"

namespace {

// The installed desktop entry's name: docks match the launcher entry to it.
const QString ApplicationUri = QStringLiteral("application://tessaro.desktop");
// Listeners take the signal from any path; this one is ours.
const QString EntryPath = QStringLiteral("/com/canonical/unity/launcherentry/tessaro");
const QString EntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// A bus that has not answered by then is taken to be absent.
constexpr int ProbeTimeoutMs = 5000;

// The session bus's addresses as libdbus looks for them: the environment's list, else the
// "bus" socket in the user's runtime folder. "autolaunch:" (starting a bus) is left out.
QStringList SessionBusAddresses() {
    const QString listed = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!listed.isEmpty()) return listed.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus")};
    return {};
}

// The socket of a "unix:" address (path=, abstract= or runtime=yes, values %-escaped); false
// for any other transport, which the probe cannot try.
bool SocketAddress(const QString& address, sockaddr_un& socketAddress, socklen_t& size) {
    if (!address.startsWith(QLatin1String("unix:"))) return false;
    QByteArray path;
    bool abstract = false;
    for (const QString& pair : address.mid(5).split(QLatin1Char(','))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
        if (key == QLatin1String("path") || key == QLatin1String("abstract")) {
            path = value;
            abstract = key == QLatin1String("abstract");
        } else if (key == QLatin1String("runtime") && value == "yes") {
            path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        }
    }
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || offset + path.size() >= qsizetype(sizeof socketAddress.sun_path))
        return false;
    std::memset(&socketAddress, 0, sizeof socketAddress);
    socketAddress.sun_family = AF_UNIX;
    std::memcpy(socketAddress.sun_path + offset, path.constData(), size_t(path.size()));
    size = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return true;
}

// Waits for EVENTS on FD, or for the cancel; false on the cancel, an error or the deadline.
bool WaitFor(int fd, short events, int cancelFd, const std::chrono::steady_clock::time_point end) {
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int ready = ::poll(fds, 2, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || fds[1].revents != 0) return false;
        return (fds[0].revents & events) != 0;
    }
}

// Whether a bus answers at ADDRESS: the first step of the D-Bus handshake (authentication),
// within ProbeTimeoutMs. libdbus waits for that answer without a limit, and Qt waits for
// libdbus, so a bus that accepts and never answers would hold whoever asks for good.
bool BusAnswers(const QString& address, int cancelFd) {
    sockaddr_un socketAddress;
    socklen_t size = 0;
    if (!SocketAddress(address, socketAddress, size)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProbeTimeoutMs);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), size) == 0 ||
        ((errno == EINPROGRESS || errno == EAGAIN) && WaitFor(fd, POLLOUT, cancelFd, end))) {
        // A byte 0, then EXTERNAL authentication as this user (the uid in hex of its digits).
        const QByteArray request = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                                   QByteArray::number(::getuid()).toHex() + "\r\n";
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
            request.size()) {
            QByteArray reply;
            while (!reply.contains('\n') && reply.size() < 512 &&
                   WaitFor(fd, POLLIN, cancelFd, end)) {
                char buffer[256];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) break;
                if (got > 0) reply.append(buffer, got);
            }
            answered = reply.startsWith("OK ");
        }
    }
    ::close(fd);
    return answered;
}

}  // namespace

struct TTaskbarProgress::TSystem {
    // The session bus is reached on a thread of its own, on the first report: the window's
    // thread never waits for it. Reports made until then are not sent; the newest of them is
    // sent once the bus is there, so that the dock shows the run as it stands.
    QObject Receiver;  // on the window's thread: where the worker tells that the bus is there
    std::thread Worker;
    int CancelFd = -1;
    QString ConnectionName;
    std::atomic<bool> Connected = false;
    std::optional<QVariantMap> Unsent;
    bool Started = false;
    bool AnySent = false;

    ~TSystem() {
        if (Worker.joinable()) {
            const eventfd_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(CancelFd, &one, sizeof one);
            Worker.join();
        }
        if (CancelFd >= 0) ::close(CancelFd);
        if (Connected) QDBusConnection::disconnectFromBus(ConnectionName);
    }

    void Send(const QVariantMap& properties) {
        if (!std::exchange(Started, true)) Start();
        if (!Connected.load(std::memory_order_acquire)) {
            Unsent = properties;
            return;
        }
        Deliver(properties);
    }

    void Start() {
        static std::atomic<int> instances = 0;
        ConnectionName = QStringLiteral("tessaro-taskbar-%1").arg(++instances);
        CancelFd = ::eventfd(0, EFD_CLOEXEC);
        if (CancelFd < 0) return;
        Worker = std::thread([this, addresses = SessionBusAddresses()] { Reach(addresses); });
    }

    // On the worker: the first address whose bus answers, connected under a name of our own.
    void Reach(const QStringList& addresses) {
        for (const QString& address : addresses) {
            if (!BusAnswers(address, CancelFd)) continue;
            if (!QDBusConnection::connectToBus(address, ConnectionName).isConnected()) {
                QDBusConnection::disconnectFromBus(ConnectionName);
                continue;
            }
            Connected.store(true, std::memory_order_release);
            QMetaObject::invokeMethod(
                &Receiver,
                [this] {
                    // A run that ended before anything was sent leaves nothing to hide.
                    if (Unsent &&
                        (AnySent || Unsent->value(QStringLiteral("progress-visible")).toBool()))
                        Deliver(*Unsent);
                    Unsent.reset();
                },
                Qt::QueuedConnection);
            return;
        }
    }

    void Deliver(const QVariantMap& properties) {
        QDBusMessage update =
            QDBusMessage::createSignal(EntryPath, EntryInterface, QStringLiteral("Update"));
        update << ApplicationUri << properties;
        QDBusConnection(ConnectionName).send(update);
        AnySent = true;
    }
};

TTaskbarProgress::TTaskbarProgress(std::function<quintptr()> windowHandle)
    : WindowHandle(std::move(windowHandle)), System(std::make_unique<TSystem>()) {}

TTaskbarProgress::~TTaskbarProgress() = default;

void TTaskbarProgress::Show(double done, int jobsLeft, bool) {
    Shown = true;
    // The count's type is fixed by the listeners: a 64-bit integer (D-Bus "x").
    System->Send({{QStringLiteral("progress"), qBound(0.0, done, 1.0)},
                  {QStringLiteral("progress-visible"), true},
                  {QStringLiteral("count"), qint64(jobsLeft)},
                  {QStringLiteral("count-visible"), true}});
}

void TTaskbarProgress::Hide() {
    if (!std::exchange(Shown, false)) return;
    System->Send(
        {{QStringLiteral("progress-visible"), false}, {QStringLiteral("count-visible"), false}});
}
