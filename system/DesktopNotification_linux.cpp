#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "assets/UserMessages.h"
#include "system/DesktopNotification.h"
#include "system/SessionBus.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString ServicePath = QStringLiteral("/org/freedesktop/Notifications");
// The icon of tessaro.desktop, by its name in the icon theme.
const QString IconName = QStringLiteral("tessaro");
// A service that has not answered by then never will; the call is dropped.
constexpr int NotifyTimeoutMs = 10000;

}  // namespace

struct TDesktopNotification::TSystem {
    // The bus is reached on the first notification, off the window's thread; the newest text
    // waits for it and goes once it is there.
    std::shared_ptr<TSessionBusLink> Bus = TSessionBusLink::Shared();
    std::optional<TNoticeText> Unsent;
    uint LastId = 0;  // the service's number of the last one shown, which the next replaces
    QObject Context;  // what is connected here ends with this

    TSystem() {
        QObject::connect(Bus.get(), &TSessionBusLink::Reached, &Context, [this] {
            if (Unsent) Notify(*Unsent);
            Unsent.reset();
        });
        QObject::connect(Bus.get(), &TSessionBusLink::Unreachable, &Context,
                         [this] { Unsent.reset(); });
    }

    // Asynchronous: the answer (the notification's number) comes to the watcher later, or an
    // error once the service is found missing or has not answered in time.
    void Notify(const TNoticeText& text) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service, ServicePath, Service, QStringLiteral("Notify"));
        const QVariantMap hints = {{QStringLiteral("desktop-entry"), QStringLiteral("tessaro")},
                                   {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
        call << Msg::ApplicationTitle << LastId << IconName << text.Summary << text.Body
             << QStringList() << hints << qint32(-1);
        auto* watcher =
            new QDBusPendingCallWatcher(Bus->Bus().asyncCall(call, NotifyTimeoutMs), &Context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &Context,
                         [this](QDBusPendingCallWatcher* finished) {
                             const QDBusPendingReply<uint> reply = *finished;
                             if (reply.isValid()) LastId = reply.value();
                             finished->deleteLater();
                         });
    }
};

TDesktopNotification::TDesktopNotification() : System(std::make_unique<TSystem>()) {}

TDesktopNotification::~TDesktopNotification() = default;

void TDesktopNotification::Show(const TNoticeText& text) {
    System->Bus->Reach();
    if (!System->Bus->IsReached()) {
        System->Unsent = text;
        return;
    }
    System->Notify(text);
}
