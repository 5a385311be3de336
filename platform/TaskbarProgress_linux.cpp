#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <utility>

#include "platform/TaskbarProgress.h"

namespace {

// The installed desktop entry's name: docks match the launcher entry to it.
const QString ApplicationUri = QStringLiteral("application://tessaro.desktop");
// Listeners take the signal from any path; this one is ours.
const QString EntryPath = QStringLiteral("/com/canonical/unity/launcherentry/tessaro");
const QString EntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

struct TTaskbarProgress::TSystem {
    bool Tried = false;
    bool Connected = false;

    void Send(const QVariantMap& properties) {
        // One try to reach the session bus, on the first report: without one (a bare console,
        // a test machine) nothing is sent and the run goes on.
        if (!std::exchange(Tried, true)) Connected = QDBusConnection::sessionBus().isConnected();
        if (!Connected) return;
        QDBusMessage update =
            QDBusMessage::createSignal(EntryPath, EntryInterface, QStringLiteral("Update"));
        update << ApplicationUri << properties;
        QDBusConnection::sessionBus().send(update);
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
