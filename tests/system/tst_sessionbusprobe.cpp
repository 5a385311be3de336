// The session bus probe: which addresses it can reach, and what it makes of a bus that answers,
// refuses, stalls or is not there, against small socket servers of the test's own and a real
// dbus-daemon.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

#include "system/SessionBusProbe.h"
#include "tests/support/FakeSessionBus.h"

// Lets the test tables hold the type in a column and QFETCH take it out again.
Q_DECLARE_METATYPE(TBusAnswer)
Q_DECLARE_METATYPE(TBusSocket)

namespace {

// Long enough for a loaded machine; the stalling cases use a short one of their own.
constexpr int AnswerTimeoutMs = 10000;
// Rows that expect a silent bus wait this long before they can pass, so it sets what each of them
// costs.
constexpr int StallTimeoutMs = 300;

TBusSocket Path(const QByteArray& name) {
    return {name, false};
}
// The name goes without the leading zero byte that marks an abstract socket on Linux; the flag
// alone tells it from a path.
TBusSocket Abstract(const QByteArray& name) {
    return {name, true};
}

}  // namespace

// One real dbus-daemon serves the whole class, while each test makes the fake servers it needs on
// sockets in the same temporary folder. Environment variables keep their values from one test to
// the next, so a test must set or unset those it depends on.
class TestSessionBusProbe : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Declared after Dir and so destroyed before it: the folder with the socket outlives the
    // process.
    QProcess Daemon;
    QByteArray DaemonSocket;

    // Keep the names short, since a Linux socket path holds at most 107 bytes and the folder's own
    // path uses up part of them.
    QByteArray SocketPath(const char* name) const {
        return QFile::encodeName(Dir.filePath(QLatin1String(name)));
    }

  private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        DaemonSocket = SocketPath("real-bus");
        // With --nofork the daemon stays the process started here, so that cleanupTestCase can
        // kill it. With --print-address=1 it writes its address to standard output, which the wait
        // below looks for.
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {"--session", "--nofork", "--nosyslog", "--print-address=1",
                      "--address=unix:path=" + QString::fromLocal8Bit(DaemonSocket)});
        QVERIFY2(Daemon.waitForStarted(), "dbus-daemon cannot be started");
        // A started process may not be listening yet. The printed address is the sign that the
        // socket is there to connect to.
        QTRY_VERIFY_WITH_TIMEOUT(Daemon.canReadLine(), 10000);
    }

    void cleanupTestCase() {
        Daemon.kill();
        Daemon.waitForFinished();
    }

    // Rows that are not valid carry an empty socket just to fill the column; the test does not
    // compare it.
    void BusSocketOfAnAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<TBusSocket>("socket");
        QTest::newRow("path") << "unix:path=/run/user/1000/bus" << true
                              << Path("/run/user/1000/bus");
        QTest::newRow("abstract") << "unix:abstract=/tmp/dbus-AbC12,guid=0f1e" << true
                                  << Abstract("/tmp/dbus-AbC12");
        QTest::newRow("guid first") << "unix:guid=0f1e,path=/tmp/b" << true << Path("/tmp/b");
        QTest::newRow("escaped blank and colon")
            << "unix:path=/tmp/a%20b%3ac" << true << Path("/tmp/a b:c");
        // Escapes stand for bytes, not characters: three of them make up each letter here.
        QTest::newRow("escaped UTF-8, either case")
            << "unix:path=/tmp/%E3%81%82%e3%81%84" << true << Path("/tmp/\xe3\x81\x82\xe3\x81\x84");
        QTest::newRow("characters that need no escape")
            << "unix:path=/tmp/A-z_0.9\\*" << true << Path("/tmp/A-z_0.9\\*");
        // The slash and 106 letters make 107 bytes, which with the closing zero byte fill the 108
        // of a Linux socket address.
        QTest::newRow("path of the longest size")
            << "unix:path=/" + QString(106, u'x') << true << Path("/" + QByteArray(106, 'x'));
        QTest::newRow("path one byte too long")
            << "unix:path=/" + QString(107, u'x') << false << TBusSocket{};
        // An abstract name needs no closing zero byte but has a leading one, so 107 bytes are the
        // most here too. Unlike in the path rows, no slash is added to the count.
        QTest::newRow("abstract of the longest size")
            << "unix:abstract=" + QString(107, u'x') << true << Abstract(QByteArray(107, 'x'));
        QTest::newRow("unescaped blank") << "unix:path=/tmp/a b" << false << TBusSocket{};
        QTest::newRow("unescaped non-ASCII") << "unix:path=/tmp/あ" << false << TBusSocket{};
        QTest::newRow("one hex digit") << "unix:path=/tmp/a%2" << false << TBusSocket{};
        QTest::newRow("no hex digit") << "unix:path=/tmp/a%zz" << false << TBusSocket{};
        // The escape is well formed, but a zero byte would end the path early and name /tmp/a
        // instead.
        QTest::newRow("escaped NUL in a path") << "unix:path=/tmp/a%00b" << false << TBusSocket{};
        QTest::newRow("empty path") << "unix:path=" << false << TBusSocket{};
        QTest::newRow("key without value") << "unix:path" << false << TBusSocket{};
        QTest::newRow("empty key") << "unix:=/tmp/a" << false << TBusSocket{};
        QTest::newRow("trailing comma") << "unix:path=/tmp/a," << false << TBusSocket{};
        QTest::newRow("path and abstract")
            << "unix:path=/tmp/a,abstract=/tmp/b" << false << TBusSocket{};
        // With tmpdir a server picks a socket name of its own below the folder, so a client has no
        // name to connect to.
        QTest::newRow("a place to listen") << "unix:tmpdir=/tmp" << false << TBusSocket{};
        QTest::newRow("no socket at all") << "unix:guid=0f1e" << false << TBusSocket{};
        QTest::newRow("runtime other than yes") << "unix:runtime=no" << false << TBusSocket{};
        QTest::newRow("another transport")
            << "tcp:host=localhost,port=4000" << false << TBusSocket{};
        QTest::newRow("autolaunch") << "autolaunch:" << false << TBusSocket{};
        QTest::newRow("no transport") << "path=/tmp/a" << false << TBusSocket{};
        QTest::newRow("garbage") << "\x01\x02;;:,=%" << false << TBusSocket{};
        QTest::newRow("empty") << "" << false << TBusSocket{};
    }

    void BusSocketOfAnAddress() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(TBusSocket, socket);
        const std::optional<TBusSocket> found = BusSocket(address);
        QCOMPARE(found.has_value(), valid);
        // A mismatch in the comparison above has already left the test, so a socket is present
        // whenever this branch is entered.
        if (valid) {
            QCOMPARE(found->Name, socket.Name);
            QCOMPARE(found->Abstract, socket.Abstract);
        }
    }

    void RuntimeFolderSocket() {
        qputenv("XDG_RUNTIME_DIR", "/run/user/1234");
        // If no socket is found, value_or gives an empty name, so the comparison fails instead of
        // reading an empty optional. The variable has to be read anew on each call, as it is gone
        // for the next check.
        QCOMPARE(BusSocket("unix:runtime=yes").value_or(TBusSocket{}).Name,
                 QByteArray("/run/user/1234/bus"));
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(!BusSocket("unix:runtime=yes"));
    }

    void SessionBusAddressesFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<bool>("runtimeBus");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("one") << QByteArray("unix:path=/a") << false << QStringList{"unix:path=/a"};
        // A bus in the runtime folder is present here but not added: the listed addresses take its
        // place. The tcp entry stays, as the list is not filtered by what the probe can reach.
        QTest::newRow("several, in order")
            << QByteArray("unix:path=/a;unix:abstract=b,guid=1;tcp:host=h") << true
            << QStringList{"unix:path=/a", "unix:abstract=b,guid=1", "tcp:host=h"};
        QTest::newRow("empty entries")
            << QByteArray(";unix:path=/a;;") << false << QStringList{"unix:path=/a"};
        // The @ stands for the runtime folder, whose path is known only once the test has created
        // it.
        QTest::newRow("unset, a bus in the runtime folder")
            << QByteArray() << true << QStringList{"unix:path=@/bus"};
        QTest::newRow("unset, none in the runtime folder")
            << QByteArray() << false << QStringList{};
    }

    void SessionBusAddressesFromTheEnvironment() {
        QFETCH(QByteArray, listed);
        QFETCH(bool, runtimeBus);
        QFETCH(QStringList, addresses);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // A plain empty file is enough, as the addresses are only listed here and no connection is
        // made.
        if (runtimeBus) QVERIFY(WriteFile(runtime.filePath(QStringLiteral("bus"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // An empty entry in the table means that the variable is unset, not that it is set to
        // nothing.
        if (listed.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", listed);
        addresses.replaceInStrings(QStringLiteral("@"), runtime.path());
        QCOMPARE(SessionBusAddresses(), addresses);
    }

    // What the handshake makes of each kind of bus, one connection each.
    void ProbeTellsHowTheBusAnswered_data() {
        // Kept as an int and cast back in the test, so the fake server's enum needs no metatype
        // declaration.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<TBusAnswer>("answer");
        QTest::newRow("a real bus")
            << int(TFakeSessionBus::Relay) << QByteArray() << TBusAnswer::Answers;
        QTest::newRow("silent") << int(TFakeSessionBus::Silent) << QByteArray()
                                << TBusAnswer::Silent;
        QTest::newRow("stalls after the first answer")
            << int(TFakeSessionBus::AuthThenSilent) << QByteArray() << TBusAnswer::Silent;
        QTest::newRow("rejected") << int(TFakeSessionBus::Reply)
                                  << QByteArray("REJECTED EXTERNAL\r\n") << TBusAnswer::Refused;
        QTest::newRow("garbage line") << int(TFakeSessionBus::Reply)
                                      << QByteArray("\x7f\x45LF junk\r\n") << TBusAnswer::Refused;
        // The line could still be completed, so the probe has to wait for the rest and ends as
        // Silent, not Refused.
        QTest::newRow("welcome without its line end")
            << int(TFakeSessionBus::Reply) << QByteArray("OK 0123") << TBusAnswer::Silent;
        // Also a line without an end, but far too long for a greeting: the probe must give up on
        // it rather than go on collecting bytes until the deadline.
        QTest::newRow("an endless line")
            << int(TFakeSessionBus::Reply) << QByteArray(100000, 'O') << TBusAnswer::Refused;
        // The size is given because the literal contains zero bytes, at the first of which
        // QByteArray would stop: 9 bytes of greeting and 16 of message header make 25. The l
        // announces little-endian numbers, so ff ff ff 7f claims a body of 2147483647 bytes, far
        // above the 128 MiB that D-Bus allows for a message.
        QTest::newRow("welcome, then a message of absurd size")
            << int(TFakeSessionBus::Reply)
            << QByteArray(
                   "OK 0123\r\nl\x02\x00\x01\xff\xff\xff\x7f\x01\x00\x00\x00\x00\x00\x00\x00", 25)
            << TBusAnswer::Refused;
        // The same header with an empty body and type 3, an error, where a method return has type
        // 2. A completed login is thus not enough for Answers.
        QTest::newRow("welcome, then an error for Hello")
            << int(TFakeSessionBus::Reply)
            << QByteArray(
                   "OK 0123\r\nl\x03\x00\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 25)
            << TBusAnswer::Refused;
    }

    void ProbeTellsHowTheBusAnswered() {
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        QFETCH(TBusAnswer, answer);
        const QByteArray path = SocketPath("fake");
        // All rows use the same path, and a socket file left there by an earlier row would make
        // binding fail.
        QFile::remove(QFile::decodeName(path));
        // For Relay the second field is the socket of the real daemon, for the other kinds it is
        // the row's reply.
        const TFakeSessionBus::TAnswer script{
            TFakeSessionBus::TKind(kind), kind == TFakeSessionBus::Relay ? DaemonSocket : reply};
        TFakeSessionBus bus(path, [script](int) { return script; });
        QVERIFY(bus.Listening);
        // Only a row that expects silence gets the short time. With it, a slow but proper answer
        // on a loaded machine would be taken for Silent.
        const int timeout = answer == TBusAnswer::Silent ? StallTimeoutMs : AnswerTimeoutMs;
        QCOMPARE(ProbeBus("unix:path=" + QFile::decodeName(path), timeout), answer);
        // The probe must settle its answer on a single connection, without a second try.
        QCOMPARE(int(bus.Accepted), 1);
    }

    // The file f is created by the test itself, while none must not be created by any test in this
    // class.
    void ProbeOfNoBus_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("no such socket") << "unix:path=" + Dir.filePath(QStringLiteral("none"));
        QTest::newRow("a file, not a socket") << "unix:path=" + Dir.filePath(QStringLiteral("f"));
        QTest::newRow("an unused abstract name") << QStringLiteral("unix:abstract=tessaro-none-7");
        QTest::newRow("another transport") << QStringLiteral("tcp:host=localhost,port=1");
        QTest::newRow("garbage") << QStringLiteral("%%%");
    }

    void ProbeOfNoBus() {
        QFETCH(QString, address);
        QVERIFY(WriteFile(Dir.filePath(QStringLiteral("f"))));
        // An address that cannot be used gives the same answer as a socket that is not there, so a
        // caller cannot tell the two apart.
        QCOMPARE(ProbeBus(address, AnswerTimeoutMs), TBusAnswer::Unreachable);
    }

    // The first entry that answers is taken; those before it are tried and passed over.
    void FirstAnsweringBusOfSeveral() {
        const QByteArray stalling = SocketPath("stalling");
        TFakeSessionBus bus(stalling, [](int) {
            return TFakeSessionBus::TAnswer{TFakeSessionBus::AuthThenSilent, {}};
        });
        QVERIFY(bus.Listening);
        const QString real = "unix:path=" + QFile::decodeName(DaemonSocket) + ",guid=00";
        const QStringList addresses = {"tcp:host=localhost,port=1",
                                       "unix:path=" + Dir.filePath(QStringLiteral("none")),
                                       "unix:path=" + QFile::decodeName(stalling), real,
                                       "unix:path=" + QFile::decodeName(stalling)};
        // The entry comes back exactly as listed, with its guid part.
        QCOMPARE(FirstAnsweringBus(addresses, StallTimeoutMs * 3), real);
        // The stalling socket is listed before and after the real bus. One connection means that
        // the search stopped at the real one. Checked before the next call, which connects to the
        // stalling socket again.
        QCOMPARE(int(bus.Accepted), 1);
        QCOMPARE(FirstAnsweringBus(addresses.mid(0, 3), StallTimeoutMs), QString());
    }

    // A cancel ends a wait on a silent bus long before its deadline, and stops the list.
    void CancelEndsTheWait() {
        const QByteArray silent = SocketPath("silent");
        TFakeSessionBus bus(silent, [](int) {
            return TFakeSessionBus::TAnswer{TFakeSessionBus::Silent, {}};
        });
        QVERIFY(bus.Listening);
        const QString address = "unix:path=" + QFile::decodeName(silent);
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> cancel = false;
        // Says no for the first 200 ms, so that the probe is already waiting on the silent bus
        // when the answer changes. A probe that asked only before connecting would sit out the
        // hour.
        const auto cancelled = [&] {
            if (clock.elapsed() > 200) cancel = true;
            return bool(cancel);
        };
        const int hour = 3600 * 1000;
        QCOMPARE(FirstAnsweringBus({address, address, address}, hour, cancelled), QString());
        // Of three equal entries just the first was connected to, so the cancel ended the whole
        // list and not only one wait.
        QCOMPARE(int(bus.Accepted), 1);
        // Far below the deadline: the cancel was seen, not the hour.
        QVERIFY(clock.elapsed() < 60000);
        // A cancelled probe reports Silent, as one that ran out of time does; a caller that needs
        // the difference must look at its own cancel state.
        QCOMPARE(ProbeBus(address, hour, [] { return true; }), TBusAnswer::Silent);
    }

  private:
    // Creates an empty file, or empties one that exists, so it can be called again for every row.
    static bool WriteFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
};

// Creates a QCoreApplication, whose event loop the wait in initTestCase runs to receive the
// daemon's output.
QTEST_GUILESS_MAIN(TestSessionBusProbe)
#include "tst_sessionbusprobe.moc"
