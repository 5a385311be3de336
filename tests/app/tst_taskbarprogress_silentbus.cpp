// A session bus that takes the connection and never answers (a hung daemon, a stale socket that
// something else listens on) must not freeze the window: pressing 音声変換 returns at once, the
// run converts, nothing is sent, and the window closes. A process of its own: Qt connects to the
// session bus once per process.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "tests/support/FreezeWatch.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

namespace {

// A "bus" at PATH that accepts every connection on a thread of its own and reads what comes,
// answering nothing, until it is destroyed.
class TSilentBus {
  public:
    explicit TSilentBus(const QByteArray& path) {
        Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        Listening = Listener >= 0 &&
                    ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(Listener, 8) == 0;
        Thread = std::thread([this] {
            int client;
            while ((client = ::accept(Listener, nullptr, nullptr)) >= 0) {
                ++Accepted;
                char buffer[256];
                while (::recv(client, buffer, sizeof buffer, 0) > 0) ++Reads;
                ::close(client);
            }
        });
    }
    ~TSilentBus() {
        ::shutdown(Listener, SHUT_RDWR);
        ::close(Listener);
        Thread.join();
    }

    bool Listening = false;
    std::atomic<int> Accepted = 0;
    std::atomic<int> Reads = 0;

  private:
    int Listener = -1;
    std::thread Thread;
};

}  // namespace

class TestTaskbarProgressSilentBus : public QObject {
    Q_OBJECT
  private slots:
    void SilentBusFreezesNothing() {
        QTemporaryDir docs, work;
        QVERIFY(docs.isValid() && work.isValid());
        const QByteArray socket = QFile::encodeName(work.filePath(QStringLiteral("bus")));
        TSilentBus bus(socket);
        QVERIFY(bus.Listening);
        // Before anything in this process looks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);

        TScriptedDialogs dialogs;
        auto owned = std::make_unique<TFormMain>(docs.path());
        TFormMain& form = *owned;
        const QString source = work.filePath(QStringLiteral("tone.wav"));
        QVERIFY(MakeToneFile(source, 1.0));
        form.Run().ConverterProgram = FfmpegProgram();
        form.GetConvertList().SaveDir = work.path() + "/";
        form.GetConvertList().OpenDir = false;
        form.AddConvertFile(source);
        {
            // The first report of the run reaches for the bus.
            const TFreezeWatch watch("音声変換", 10);
            form.BtnConvertClick();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Control<TPNGButton>(form, "PngBtnConvertMovie")->isEnabled(),
                                 20000);
        QCOMPARE(form.GetConvertList().GetInfo(0)->Status, csConverted);
        QVERIFY(QFile::exists(work.filePath(QStringLiteral("tone.3GP"))));
        QCOMPARE(dialogs.Texts(), QStringList{Msg::Complete});
        // The bus was asked, and it never answered.
        QTRY_VERIFY(bus.Accepted >= 1 && bus.Reads >= 1);
        {
            const TFreezeWatch watch("closing the window", 10);
            owned.reset();
        }
    }
};

QTEST_MAIN(TestTaskbarProgressSilentBus)
#include "tst_taskbarprogress_silentbus.moc"
