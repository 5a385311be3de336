#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "system/SessionBus.h"
#include "system/SessionBusProbe.h"

namespace {

using TResult = std::optional<QDBusConnection>;

// On a thread of the pool: the first bus that answers, connected under NAME.
void Connect(QPromise<TResult>& promise, const QStringList& addresses, const QString& name) {
    const QString address = FirstAnsweringBus(addresses, TSessionBusLink::ProbeTimeoutMs,
                                              [&promise] { return promise.isCanceled(); });
    if (address.isEmpty()) {
        promise.addResult(std::nullopt);
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    // Not connected, or its link has ended meanwhile: nobody will use it.
    if (!bus.isConnected() || promise.isCanceled()) {
        QDBusConnection::disconnectFromBus(name);
        promise.addResult(std::nullopt);
        return;
    }
    promise.addResult(bus);
}

}  // namespace

TSessionBusLink::TSessionBusLink(QObject* parent) : QObject(parent) {
    connect(&Watcher, &QFutureWatcherBase::finished, this, [this] {
        if (Attempt.resultCount() > 0) Connection = Attempt.result();
        if (Connection)
            emit Reached();
        else
            emit Unreachable();
    });
}

TSessionBusLink::~TSessionBusLink() {
    if (Name.isEmpty()) return;
    Watcher.disconnect(this);
    Attempt.cancel();
    // Qt's D-Bus thread may be busy with another connection: closing ours is left to the pool
    // too. Closing a name that is not (yet) connected does nothing; one connected after this
    // is closed by its attempt, which sees the cancel.
    QThreadPool::globalInstance()->start(
        [name = Name] { QDBusConnection::disconnectFromBus(name); });
}

std::shared_ptr<TSessionBusLink> TSessionBusLink::Shared() {
    static std::weak_ptr<TSessionBusLink> shared;
    std::shared_ptr<TSessionBusLink> link = shared.lock();
    if (!link) {
        link = std::make_shared<TSessionBusLink>();
        shared = link;
    }
    return link;
}

void TSessionBusLink::Reach() {
    if (!Name.isEmpty()) return;
    static std::atomic<int> links = 0;
    Name = QStringLiteral("tessaro-bus-%1").arg(++links);
    Attempt = QtConcurrent::run(Connect, SessionBusAddresses(), Name);
    Watcher.setFuture(Attempt);
}
