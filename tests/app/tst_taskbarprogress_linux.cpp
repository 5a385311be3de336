// The run's progress as a dock sees it: the launcher entry's Update signals on a session bus of
// the test's own (dbus-daemon), recorded from a real run through the main window with the real
// FFmpeg, and from a cancelled one with the fake converter.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "system/TDosCommand.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

namespace {

constexpr int RunTimeout = 20000;

struct TUpdate {
    QString Signature;
    QString Application;
    QVariantMap Properties;

    bool Visible() const { return Properties.value(QStringLiteral("progress-visible")).toBool(); }
    double Progress() const { return Properties.value(QStringLiteral("progress")).toDouble(); }
    qlonglong Count() const { return Properties.value(QStringLiteral("count")).toLongLong(); }
};

}  // namespace

// Takes every launcher entry update on the bus, from any sender and path, as a dock does.
class TLauncherEntryListener : public QObject {
    Q_OBJECT
  public:
    QList<TUpdate> Updates;

    bool Hidden() const { return !Updates.isEmpty() && !Updates.last().Visible(); }

  public slots:
    void Record(const QDBusMessage& message) {
        TUpdate update;
        update.Signature = message.signature();
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2) {
            update.Application = arguments[0].toString();
            update.Properties = qdbus_cast<QVariantMap>(arguments[1]);
        }
        Updates << update;
    }
};

class TestTaskbarProgressLinux : public QObject {
    Q_OBJECT

    QProcess Bus;
    std::optional<QDBusConnection> Listener;
    TLauncherEntryListener Entry;
    QTemporaryDir Docs;
    QTemporaryDir Work;
    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TScriptedDialogs> Dialogs;

    QStringList BusClients() const {
        QStringList clients = Listener->interface()->registeredServiceNames().value();
        clients.removeAll(QStringLiteral("org.freedesktop.DBus"));
        return clients;
    }

    bool IsIdle() const { return Control<TPNGButton>(*Form, "PngBtnConvertMovie")->isEnabled(); }

    // What a run showed: every update but the last is shown and comes from our entry, the last
    // hides both the bar and the count.
    void CheckShownThenHidden(const QList<TUpdate>& updates) {
        QVERIFY(updates.size() >= 2);
        for (const TUpdate& update : updates) {
            QCOMPARE(update.Signature, QStringLiteral("sa{sv}"));
            QCOMPARE(update.Application, QStringLiteral("application://tessaro.desktop"));
        }
        for (qsizetype i = 0; i + 1 < updates.size(); ++i) {
            const QVariantMap& shown = updates[i].Properties;
            QVERIFY(shown.value(QStringLiteral("progress-visible")).toBool());
            QVERIFY(shown.value(QStringLiteral("count-visible")).toBool());
            QCOMPARE(shown.value(QStringLiteral("progress")).metaType(),
                     QMetaType::fromType<double>());
            // Docks read the count as a 64-bit integer only.
            QCOMPARE(shown.value(QStringLiteral("count")).metaType(),
                     QMetaType::fromType<qlonglong>());
        }
        const QVariantMap& hidden = updates.last().Properties;
        QCOMPARE(hidden.value(QStringLiteral("progress-visible")), QVariant(false));
        QCOMPARE(hidden.value(QStringLiteral("count-visible")), QVariant(false));
    }

  private slots:
    void initTestCase() {
        QVERIFY(Docs.isValid() && Work.isValid());
        Bus.start(QStringLiteral("dbus-daemon"),
                  {"--session", "--nofork", "--nosyslog", "--print-address=1"});
        QVERIFY2(Bus.waitForStarted(), "dbus-daemon cannot be started");
        QTRY_VERIFY_WITH_TIMEOUT(Bus.canReadLine(), 10000);
        const QString address = QString::fromUtf8(Bus.readLine()).trimmed();
        // Before anything in this process uses the session bus: Qt connects to it once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        Listener = QDBusConnection::connectToBus(address, QStringLiteral("listener"));
        QVERIFY(Listener->isConnected());
        QVERIFY(Listener->connect(QString(), QString(),
                                  QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                  QStringLiteral("Update"), &Entry, SLOT(Record(QDBusMessage))));
    }

    void cleanupTestCase() {
        Listener.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        Bus.kill();
        Bus.waitForFinished();
    }

    void init() {
        Dialogs = std::make_unique<TScriptedDialogs>();
        Form = std::make_unique<TFormMain>(Docs.path());
        const QString out = Work.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        Form->GetConvertList().SaveDir = out + "/";
        Form->GetConvertList().OpenDir = false;
        Entry.Updates.clear();
    }

    void cleanup() {
        if (Form && Form->Run().ConvertersRunning() > 0) {
            Dialogs->ConfirmAnswers = {true};
            Form->PngBtnConvertCancelClick();
            QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        }
        Form.reset();
        Dialogs.reset();
    }

    // Two files: the bar starts empty with both jobs to go, stands half full with one to go when
    // the first has ended, full with none at the end, and is hidden once the run has ended. The
    // window reaches the bus only with the run's first report, never at start-up.
    void RealRunShowsTheShareAndTheJobsLeftThenHides() {
        const QStringList clientsAtStart = BusClients();
        QCOMPARE(clientsAtStart, QStringList{Listener->baseService()});

        const QString first = Work.filePath(QStringLiteral("first.wav"));
        const QString second = Work.filePath(QStringLiteral("second.wav"));
        QVERIFY(MakeToneFile(first, 3.0));
        QVERIFY(MakeToneFile(second, 1.0));
        Form->Run().ConverterProgram = FfmpegProgram();
        Form->AddConvertFile(first);
        Form->AddConvertFile(second);
        Form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Entry.Hidden(), RunTimeout);
        QCOMPARE(Form->GetConvertList().GetInfo(0)->Status, csConverted);
        QCOMPARE(Form->GetConvertList().GetInfo(1)->Status, csConverted);
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::Complete});
        QCOMPARE(BusClients().size(), 2);

        const QList<TUpdate> updates = Entry.Updates;
        CheckShownThenHidden(updates);
        QList<std::pair<double, qlonglong>> shown;
        for (qsizetype i = 0; i + 1 < updates.size(); ++i) {
            const std::pair<double, qlonglong> point{updates[i].Progress(), updates[i].Count()};
            if (shown.isEmpty() || shown.last() != point) shown << point;
        }
        // The share only rises and the count only falls, from the start to the end of the run.
        for (qsizetype i = 1; i < shown.size(); ++i) {
            QVERIFY2(shown[i].first >= shown[i - 1].first, qPrintable(QString::number(i)));
            QVERIFY2(shown[i].second <= shown[i - 1].second, qPrintable(QString::number(i)));
        }
        QCOMPARE(shown.first(), (std::pair<double, qlonglong>{0.0, 2}));
        // The file in hand counts with its share before it ends (FFmpeg's position lines).
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const auto& point) {
            return point.first > 0.0 && point.first < 0.5 && point.second == 2;
        }));
        QVERIFY(shown.contains(std::pair<double, qlonglong>{0.5, 1}));
        QCOMPARE(shown.last(), (std::pair<double, qlonglong>{1.0, 0}));
    }

    // A cancel hides the bar too, and the next run shows it again.
    void CancelHidesAndTheNextRunShowsAgain() {
        const QString source = Work.filePath(QStringLiteral("slow.wav"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hang");
        file.close();
        Form->Run().ConverterProgram = FakeConverterProgram();
        Form->AddConvertFile(source);
        Form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!Entry.Updates.isEmpty(), RunTimeout);
        QVERIFY(Entry.Updates.last().Visible());
        QCOMPARE(Entry.Updates.last().Count(), 1);
        QCOMPARE(Entry.Updates.last().Progress(), 0.0);

        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Entry.Hidden(), RunTimeout);
        CheckShownThenHidden(Entry.Updates);
        QVERIFY(!Dialogs->Texts().contains(Msg::Complete));

        // The job waits again; emptied, the fake converts it at once.
        QVERIFY(file.resize(0));
        Entry.Updates.clear();
        Form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(IsIdle(), RunTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Entry.Hidden(), RunTimeout);
        CheckShownThenHidden(Entry.Updates);
        QCOMPARE(Entry.Updates[Entry.Updates.size() - 2].Progress(), 1.0);
    }
};

QTEST_MAIN(TestTaskbarProgressLinux)
#include "tst_taskbarprogress_linux.moc"
