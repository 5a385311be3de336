#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

#include "system/SessionBus.h"
#include "system/TaskbarProgress.h"

namespace {

// The installed desktop entry's name: docks match the launcher entry to it.
const QString ApplicationUri = QStringLiteral("application://tessaro.desktop");
// Listeners take the signal from any path; this one is ours.
const QString EntryPath = QStringLiteral("/com/canonical/unity/launcherentry/tessaro");
const QString EntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

struct TTaskbarProgress::TSystem {
    // The session bus is reached on the first report, off the window's thread. Reports made
    // until then are not sent; the newest of them is sent once the bus is there, so that the
    // dock shows the run as it stands.
    std::shared_ptr<TSessionBusLink> Bus = TSessionBusLink::Shared();
    std::optional<QVariantMap> Unsent;
    bool AnySent = false;
    QObject Context;  // what is connected here ends with this

    TSystem() {
        QObject::connect(Bus.get(), &TSessionBusLink::Reached, &Context, [this] {
            // A run that ended before anything was sent leaves nothing to hide.
            if (Unsent && (AnySent || Unsent->value(QStringLiteral("progress-visible")).toBool()))
                Deliver(*Unsent);
            Unsent.reset();
        });
    }

    void Send(const QVariantMap& properties) {
        Bus->Reach();
        if (!Bus->IsReached()) {
            Unsent = properties;
            return;
        }
        Deliver(properties);
    }

    // A signal: queued by Qt, never waited for.
    void Deliver(const QVariantMap& properties) {
        QDBusMessage update =
            QDBusMessage::createSignal(EntryPath, EntryInterface, QStringLiteral("Update"));
        update << ApplicationUri << properties;
        Bus->Bus().send(update);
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
