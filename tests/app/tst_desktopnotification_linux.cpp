// The notification at a run's end, as the desktop's notification service sees it: a service of
// the test's own (org.freedesktop.Notifications on a private dbus-daemon) records every call.
// A run that ends while no window of Tessaro is active is told once; one that ends in front of
// the user is not; a bus or a service that does not answer freezes nothing.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "tests/support/FakeSessionBus.h"
#include "tests/support/FreezeWatch.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

namespace {

constexpr int RunTimeout = 20000;
// How long a notification that should not come is waited for.
constexpr int QuietMs = 1000;

struct TNotifyCall {
    QString Application;
    uint Replaces = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QVariantMap Hints;
    int Timeout = 0;
};

}  // namespace

// The notification service: records each call and answers with a number, or, when told to hang,
// never answers.
class TNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QList<TNotifyCall> Calls;
    bool Hang = false;
    QList<QDBusMessage> Unanswered;

  public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int timeout, const QDBusMessage& message) {
        Calls << TNotifyCall{application, replaces, icon, summary, body, hints, timeout};
        if (Hang) {
            message.setDelayedReply(true);
            Unanswered << message;
            return 0;
        }
        return uint(Calls.size() + 40);
    }
};

class TestDesktopNotificationLinux : public QObject {
    Q_OBJECT

    QProcess Bus;
    QByteArray BusAddress;
    std::optional<QDBusConnection> Server;
    TNotificationService Service;
    QTemporaryDir Docs;
    QTemporaryDir Work;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    std::unique_ptr<TFormMain> Form;

    bool IsIdle() const { return Control<TPNGButton>(*Form, "PngBtnConvertMovie")->isEnabled(); }

    void NewForm(bool active) {
        Dialogs = std::make_unique<TScriptedDialogs>();
        Form = std::make_unique<TFormMain>(Docs.path());
        const QString out = Work.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        Form->GetConvertList().SaveDir = out + "/";
        Form->GetConvertList().OpenDir = false;
        Form->Run().ConverterProgram = FakeConverterProgram();
        Form->show();
        // The platform activates a window shown; then the user turns to another program.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        if (!active) QApplication::setActiveWindow(nullptr);
        QTRY_COMPARE(Form->isActiveWindow(), active);
        QVERIFY(active || !QApplication::activeWindow());
    }

    // The fake converter's jobs: an empty source converts at once, "exit:1" fails, "hang" runs
    // until it is cancelled.
    void AddJobs(const QByteArrayList& scripts) {
        for (qsizetype i = 0; i < scripts.size(); ++i)
            Form->AddConvertFile(Source(
                Work, QStringLiteral("in/%1/%2/song.mp3").arg(QTest::currentDataTag()).arg(i),
                scripts[i]));
    }

  private slots:
    void initTestCase() {
        QVERIFY(Docs.isValid() && Work.isValid());
        Bus.start(QStringLiteral("dbus-daemon"),
                  {"--session", "--nofork", "--nosyslog", "--print-address=1"});
        QVERIFY2(Bus.waitForStarted(), "dbus-daemon cannot be started");
        QTRY_VERIFY_WITH_TIMEOUT(Bus.canReadLine(), 10000);
        BusAddress = Bus.readLine().trimmed();
        Server = QDBusConnection::connectToBus(QString::fromUtf8(BusAddress),
                                               QStringLiteral("notification-service"));
        QVERIFY(Server->isConnected());
        QVERIFY(Server->registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(Server->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &Service,
                                       QDBusConnection::ExportAllSlots));
    }

    void cleanupTestCase() {
        Server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
        Bus.kill();
        Bus.waitForFinished();
    }

    void init() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress);
        Service.Calls.clear();
        Service.Hang = false;
    }

    void cleanup() {
        if (Form && Form->Run().IsConverting()) {
            Dialogs->ConfirmAnswers = {true};
            Form->PngBtnConvertCancelClick();
            QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        }
        Form.reset();
        Dialogs.reset();
    }

    void RunEndingInTheBackgroundIsToldOnce_data() {
        QTest::addColumn<QByteArrayList>("scripts");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("converted")
            << QByteArrayList{"", ""} << false << QStringLiteral("変換が完了しました")
            << QStringLiteral("2件のファイルを変換しました");
        QTest::newRow("with failures") << QByteArrayList{"", "exit:1", "exit:1"} << false
                                       << QStringLiteral("変換が完了しました（失敗あり）")
                                       << QStringLiteral("1件を変換、2件は変換に失敗しました");
        QTest::newRow("cancelled")
            << QByteArrayList{"", "hang", ""} << true << QStringLiteral("変換を中止しました")
            << QStringLiteral("中止までに1件を変換しました");
    }

    // One notification, as the application's own, with the words for how the run ended; the
    // completion box still comes as ever.
    void RunEndingInTheBackgroundIsToldOnce() {
        QFETCH(QByteArrayList, scripts);
        QFETCH(bool, cancel);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        NewForm(false);
        AddJobs(scripts);
        Form->BtnConvertClick();
        if (cancel) {
            QTRY_COMPARE_WITH_TIMEOUT(Form->GetConvertList().GetInfo(1)->Status, csConverting,
                                      RunTimeout);
            Dialogs->ConfirmAnswers = {true};
            Form->PngBtnConvertCancelClick();
        }
        QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(Service.Calls.size(), 1, RunTimeout);
        QTest::qWait(QuietMs);
        QCOMPARE(Service.Calls.size(), 1);
        const TNotifyCall& call = Service.Calls[0];
        QCOMPARE(call.Application, QStringLiteral("テッサロ"));
        QCOMPARE(call.Icon, QStringLiteral("tessaro"));
        QCOMPARE(call.Summary, summary);
        QCOMPARE(call.Body, body);
        QCOMPARE(call.Replaces, 0u);
        QCOMPARE(call.Hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("tessaro"));
        QCOMPARE(call.Timeout, -1);
        QCOMPARE(Dialogs->Texts().contains(Msg::Complete), !cancel);
        QCOMPARE(Dialogs->Texts().contains(Msg::ConfirmCancel), cancel);

        // The next run's notification takes the place of this one.
        if (cancel) return;
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        Form->GetConvertList().DeleteInfos(std::vector<bool>(size_t(scripts.size()), true));
        AddJobs({""});
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Service.Calls.size(), 2, RunTimeout);
        QCOMPARE(Service.Calls[1].Replaces, 41u);
        QCOMPARE(Service.Calls[1].Body, QStringLiteral("1件のファイルを変換しました"));
    }

    // The user watches the window: the box says it, nothing else does.
    void RunEndingInFrontIsNotTold() {
        NewForm(true);
        AddJobs({"", "exit:1"});
        Form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        QTest::qWait(QuietMs);
        QCOMPARE(Service.Calls.size(), 0);
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::Complete});
    }

    void NoAnswerFreezesNothing_data() {
        QTest::addColumn<int>("bus");
        QTest::newRow("bus that never answers") << int(TFakeSessionBus::Silent);
        QTest::newRow("bus that stalls after its first answer")
            << int(TFakeSessionBus::AuthThenSilent);
        QTest::newRow("service that never answers") << -1;
    }

    // The run ends, its box comes and the window closes at once, whatever the bus does; a later
    // run is told again.
    void NoAnswerFreezesNothing() {
        QFETCH(int, bus);
        std::optional<TFakeSessionBus> fake;
        if (bus >= 0) {
            const QByteArray socket =
                QFile::encodeName(Work.filePath(QStringLiteral("bus-%1").arg(bus)));
            QFile::remove(QFile::decodeName(socket));
            fake.emplace(socket, [bus](int) {
                return TFakeSessionBus::TAnswer{TFakeSessionBus::TKind(bus), {}};
            });
            QVERIFY(fake->Listening);
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
        } else {
            Service.Hang = true;
        }
        NewForm(false);
        AddJobs({""});
        {
            const TFreezeWatch watch("the run", 30);
            Form->BtnConvertClick();
            QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        }
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::Complete});
        if (fake)
            QTRY_VERIFY(fake->Accepted >= 1);
        else
            QTRY_COMPARE(Service.Calls.size(), 1);
        {
            const TFreezeWatch watch("closing the window", 10);
            QVERIFY(Form->close());
            Form.reset();
        }
    }
};

QTEST_MAIN(TestDesktopNotificationLinux)
#include "tst_desktopnotification_linux.moc"
