// The application object: an error escaping an event handler becomes an error box captioned
// with the title, and the event loop goes on. And the whole program started on a config.ini
// that is no sound settings file.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <stdexcept>

#include "app/TTessaroApplication.h"
#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/ThConvertInfo.h"
#include "settings/TSettingsStore.h"
#include "settings/UnitConfig.h"
#include "tests/support/FifoWatchdog.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestApplication : public QObject {
    Q_OBJECT
  private slots:
    void ErrorEscapingAHandlerIsShownAndTheLoopGoesOn() {
        TScriptedDialogs dialogs;
        int handled = 0;
        QTimer::singleShot(
            0, qApp, [] { throw TUserError(QStringLiteral("/x/config.ini に書き込めません.")); });
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("plain"); });
        QTimer::singleShot(10, qApp, [&] { ++handled; });
        QTRY_COMPARE(handled, 1);
        QCOMPARE(dialogs.Shown.size(), 2);
        QCOMPARE(dialogs.Shown[0].Kind, TScriptedDialogs::Error);
        QCOMPARE(dialogs.Shown[0].Caption, QStringLiteral("テッサロ"));
        QCOMPARE(dialogs.Shown[0].Text, QStringLiteral("/x/config.ini に書き込めません."));
        QCOMPARE(dialogs.Shown[1].Text, QStringLiteral("plain"));
    }

    void StartsOnABadConfigAndLosesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        // The settings the main window starts with: carrier, quality, open flag; the output
        // folder is always the default data folder here.
        QTest::addColumn<int>("carrier");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("openDir");
        // What OK in the settings dialog leaves in config.ini ("@" stands for the data
        // folder); empty: the save is refused with the error box and the file stays.
        QTest::addColumn<QByteArray>("saved");

        QByteArray random(256 * 1024, '\0');
        QRandomGenerator generator(77);
        for (char& c : random) c = static_cast<char>(generator.bounded(256));
        // No section at all, so the save appends CONF behind it; no "@" either.
        random.replace('[', '(').replace('@', '#');
        random.back() = 'x';
        QTest::newRow("random bytes") << "file" << random << 0 << 2 << true
                                      << random +
                                             "\r\n[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\n"
                                             "SAVEDIR=@\r\nOPENDIR=1\r\nPARALLEL=0\r\n"
                                             "KEYBOARD=0\r\nLOUDNESS=0\r\nEXISTING=0\r\n";
        QTest::newRow("one 10 MB line")
            << "file"
            << "[CONF]\r\nCARRIER=1\r\n" + QByteArray(10 * 1000 * 1000, 'x') << 0 << 2 << true
            << QByteArray();
        const QByteArray nul(
            "[CONF]\r\nCARRIER=1\r\nQUALITY=\0\r\n\0\0\r\nSAVEDIR=/x/\0/\r\n"
            "OPENDIR=0\r\n",
            60);
        QTest::newRow("NUL bytes") << "file" << nul << 1 << 2 << false
                                   << QByteArray(
                                          "[CONF]\r\nCARRIER=1\r\nQUALITY=2\r\n\0\0\r\n"
                                          "SAVEDIR=@\r\nOPENDIR=0\r\nPARALLEL=0\r\n"
                                          "KEYBOARD=0\r\nLOUDNESS=0\r\nEXISTING=0\r\n",
                                          104);
        QTest::newRow("invalid UTF-8")
            << "file"
            << QByteArray(
                   "[CONF]\r\n\xff=1\r\nCARRIER=1\r\nQUALITY=\xe3\x81\r\n[\xfe]\r\n"
                   "OPENDIR=0\r\n")
            << 1 << 2 << true
            << QByteArray(
                   "[CONF]\r\n\xff=1\r\nCARRIER=1\r\nQUALITY=2\r\nSAVEDIR=@\r\n"
                   "OPENDIR=1\r\nPARALLEL=0\r\nKEYBOARD=0\r\nLOUDNESS=0\r\nEXISTING=0\r\n"
                   "[\xfe]\r\nOPENDIR=0\r\n");
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO") << "fifo" << QByteArray() << 0 << 2 << true << QByteArray();
        QTest::newRow("link to /dev/zero")
            << "zero" << QByteArray() << 0 << 2 << true << QByteArray();
#endif
    }

    // The real start-up, single-instance lock and all: the main window comes up with sensible
    // settings, and OK in the settings dialog keeps every byte the user had or refuses to save.
    void StartsOnABadConfigAndLosesNothing() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(int, carrier);
        QFETCH(int, quality);
        QFETCH(bool, openDir);
        QFETCH(QByteArray, saved);

        QTemporaryDir lockDir, docs;
        QVERIFY(lockDir.isValid() && docs.isValid());
        const QString dataDir = Native(docs.filePath(QStringLiteral("TESSARO")) + u'/');
        const QString path = dataDir + QStringLiteral("config.ini");
        QVERIFY(QDir().mkdir(dataDir));
#ifdef Q_OS_UNIX
        std::optional<TFifoWatchdog> watchdog;
#endif
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
#ifdef Q_OS_UNIX
        else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            watchdog.emplace(path);
        } else if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
#endif

        TScriptedDialogs dialogs;
        std::optional<ThConvertInfoObjectList> started;
        bool closed = false;
        QTimer::singleShot(0, qApp, [&] {
            TFormMain* form = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<TFormMain*>(widget)) form = main;
            if (!form) return;
            auto* configButton = Control<TPNGButton>(*form, "PngBtnConfig");
            const ThConvertInfoObjectList& list = form->GetConvertList();
            started.emplace();
            started->CarrierType = list.CarrierType;
            started->ConvertQuality = list.ConvertQuality;
            started->SaveDir = list.SaveDir;
            started->OpenDir = list.OpenDir;
            // OK without a change, as a user would press it, then the window is closed. The
            // settings dialog is built when the button first opens it.
            QTimer::singleShot(0, form, [form] {
                if (auto* config = form->findChild<TFormConfig*>())
                    QTest::mouseClick(Control<TPNGButton>(*config, "PngBtnOK"), Qt::LeftButton);
            });
            QTest::mouseClick(configButton, Qt::LeftButton);
            closed = form->close();
        });
        // Should the window never come up, the loop still ends.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QApplication::exit(1); });
        guard.start(60000);

        TStartupOptions options;
        options.LockDir = lockDir.path();
        options.DocumentsDir = docs.path();
        QCOMPARE(TessaroMain(*qApp, options), 0);
#ifdef Q_OS_UNIX
        if (watchdog) QVERIFY2(!watchdog->Used(), "the start-up waited on a FIFO");
#endif
        QVERIFY(started);
        QVERIFY(closed);
        QCOMPARE(started->CarrierType, carrier);
        QCOMPARE(started->ConvertQuality, quality);
        QCOMPARE(started->SaveDir, dataDir);
        QCOMPARE(started->OpenDir, openDir);

        if (saved.isEmpty()) {
            QCOMPARE(dialogs.Shown.size(), 1);
            QCOMPARE(dialogs.Shown[0].Kind, TScriptedDialogs::Error);
            QCOMPARE(dialogs.Shown[0].Text, Msg::CannotWrite.arg(path));
        } else {
            QCOMPARE(dialogs.Shown.size(), 0);
        }
        if (kind == "file") {
            QCOMPARE(ReadAll(path),
                     saved.isEmpty() ? content : saved.replace('@', dataDir.toLocal8Bit()));
        }
#ifdef Q_OS_UNIX
        else {
            const QFileInfo info(path);
            QCOMPARE(info.isSymLink(), kind == "zero");
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            QVERIFY(kind == "zero" ? S_ISCHR(status.st_mode) : S_ISFIFO(status.st_mode));
        }
#endif
        QCOMPARE(QDir(dataDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"config.ini"});
    }
};

int main(int argc, char** argv) {
    TTessaroApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
