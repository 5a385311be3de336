#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// The desktop's session bus for one user of it (the task bar, the notifications), reached off
// the window's thread: the bus is asked first (SessionBusProbe.h), then Qt connects under a name
// of this object's own, on a thread of Qt's pool. The window's thread never waits for either,
// and the object's end never waits for them: a probe is cancelled, a connection that comes after
// the end is closed again on the pool. Linux only.
class TSessionBusLink : public QObject {
    Q_OBJECT
  public:
    explicit TSessionBusLink(QObject* parent = nullptr);
    ~TSessionBusLink() override;

    // The link the window's users of the bus share while any of them holds it, so that the
    // window makes one connection. The window's thread only.
    static std::shared_ptr<TSessionBusLink> Shared();

    // Starts reaching the bus; later calls do nothing.
    void Reach();
    bool IsReached() const { return Connection.has_value(); }
    // The connection, once reached.
    const QDBusConnection& Bus() const { return *Connection; }

    // A bus that has not gone through the handshake by then is taken to be absent.
    static constexpr int ProbeTimeoutMs = 5000;

  signals:
    // Once, on the window's thread, when the bus is reached or when it cannot be.
    void Reached();
    void Unreachable();

  private:
    QString Name;
    QFuture<std::optional<QDBusConnection>> Attempt;
    QFutureWatcher<std::optional<QDBusConnection>> Watcher;
    std::optional<QDBusConnection> Connection;
};
