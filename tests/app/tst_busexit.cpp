// The real tessaro on a session bus that stalls in the middle of the handshake: the run converts,
// and once the window is closed the process ends at once and leaves the single-instance lock
// free, so that the next start is not told 「既に起動しています」. The program is worked by the
// test driver plugin (tests/install/driver) on the offscreen platform.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "system/SingleInstanceLock.h"
#include "tests/support/CoreSupport.h"
#include "tests/support/FakeSessionBus.h"

namespace {

// From the close of the window to the end of the process: the exit waits for the bus no more
// than a moment; this leaves room for a slow machine.
constexpr int ExitBoundMs = 10000;
constexpr int RunTimeoutMs = 60000;

}  // namespace

class TestBusExit : public QObject {
    Q_OBJECT

    QTemporaryDir BusDir;
    QProcess Daemon;
    QByteArray DaemonSocket;

  private slots:
    void initTestCase() {
        QVERIFY(BusDir.isValid());
        // A real bus on a socket path, for the connections the fake passes on.
        DaemonSocket = QFile::encodeName(BusDir.filePath(QStringLiteral("real-bus")));
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {"--session", "--nofork", "--nosyslog", "--print-address=1",
                      "--address=unix:path=" + QString::fromLocal8Bit(DaemonSocket)});
        QVERIFY2(Daemon.waitForStarted(), "dbus-daemon cannot be started");
        QTRY_VERIFY_WITH_TIMEOUT(Daemon.canReadLine(), 10000);
    }

    void cleanupTestCase() {
        Daemon.kill();
        Daemon.waitForFinished();
    }

    void ClosedWindowEndsTheProcessAndFreesTheLock_data() {
        QTest::addColumn<int>("passedOn");
        // The first answer, then silence: the bus libdbus would wait on without a limit.
        QTest::newRow("stalls after the first answer") << 0;
        // A bus that answers a whole handshake, then stalls on the next connection.
        QTest::newRow("stalls after one answered connection") << 1;
    }

    void ClosedWindowEndsTheProcessAndFreesTheLock() {
        QFETCH(int, passedOn);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        for (const char* folder : {"home/Documents/TESSARO", "out", "plugins/generic", "run"})
            QVERIFY(QDir().mkpath(root + u'/' + QLatin1String(folder)));
        QVERIFY(QFile::setPermissions(root + "/run",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(QStringLiteral(TESSARO_DRIVER),
                            root + "/plugins/generic/" + QFileInfo(TESSARO_DRIVER).fileName()));
        QVERIFY(WriteAll(root + "/home/Documents/TESSARO/config.ini",
                         "[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=" + QFile::encodeName(root) +
                             "/out/\r\nOPENDIR=0\r\n"));
        const QString source = root + "/tone.wav";
        QVERIFY(MakeToneFile(source, 1.0));
        QVERIFY(WriteAll(root + "/drive.script", "timeout 120\nwait-main\ndrop " +
                                                     QFile::encodeName(source) +
                                                     "\nclick PngBtnConvertMovie\nwait-idle\n"
                                                     "close\n"));

        const QByteArray busPath = QFile::encodeName(root + "/bus");
        TFakeSessionBus bus(busPath, [this, passedOn](int connection) {
            if (connection < passedOn)
                return TFakeSessionBus::TAnswer{TFakeSessionBus::Relay, DaemonSocket};
            return TFakeSessionBus::TAnswer{TFakeSessionBus::AuthThenSilent, {}};
        });
        QVERIFY(bus.Listening);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/home/.config");
        env.insert("XDG_DATA_HOME", root + "/home/.local/share");
        env.insert("XDG_CACHE_HOME", root + "/home/.cache");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/bus");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_PLUGIN_PATH", root + "/plugins");
        env.insert("QT_QPA_GENERIC_PLUGINS", "tessarodriver");
        env.insert("TESSARO_DRIVER_SCRIPT", root + "/drive.script");
        env.insert("TESSARO_DRIVER_LOG", root + "/drive.log");
        QProcess tessaro;
        tessaro.setProcessEnvironment(env);
        tessaro.setProcessChannelMode(QProcess::ForwardedChannels);
        tessaro.start(QStringLiteral(TESSARO_PROGRAM), {});
        QVERIFY(tessaro.waitForStarted());
        const auto log = [&] { return QString::fromUtf8(ReadAll(root + "/drive.log")); };
        const bool closed = QTest::qWaitFor(
            [&] {
                return log().contains(QStringLiteral("\ndone\n")) ||
                       tessaro.state() == QProcess::NotRunning;
            },
            RunTimeoutMs);
        // The lock is free once the window is gone, and the process ends soon after.
        TSingleInstanceLock lock(root + "/run");
        const bool lockFreed =
            closed &&
            QTest::qWaitFor([&] { return lock.TryAcquire() == TSingleInstanceLock::Acquired; },
                            ExitBoundMs);
        const bool ended = closed && tessaro.waitForFinished(ExitBoundMs);
        if (!ended) {
            tessaro.kill();
            tessaro.waitForFinished();
        }
        QVERIFY2(closed, qPrintable(log()));
        QVERIFY2(log().contains(QStringLiteral("box 情報\t変換が完了しました")), qPrintable(log()));
        QVERIFY(QFile::exists(root + "/out/tone.3GP"));
        // The bus was asked, beyond the connections passed on.
        QVERIFY(bus.Accepted > passedOn);
        QVERIFY2(lockFreed, "the single-instance lock is still held after the window closed");
        QVERIFY2(ended, "tessaro still runs after its window was closed");
        QCOMPARE(tessaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessaro.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBusExit)
#include "tst_busexit.moc"
