// Without a session bus (a bare console, a build machine) the task bar shows nothing and the run
// goes on as ever. A process of its own: Qt connects to the session bus once per process.
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

class TestTaskbarProgressNoBus : public QObject {
    Q_OBJECT
  private slots:
    void RunWithoutSessionBusConvertsWithoutBusWarnings() {
        QTemporaryDir docs, work;
        QVERIFY(docs.isValid() && work.isValid());
        // A bus that is not there, set before anything in this process looks for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(work.filePath(QStringLiteral("no-bus"))));
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("bus"), QRegularExpression::CaseInsensitiveOption));

        TScriptedDialogs dialogs;
        TFormMain form(docs.path());
        const QString source = work.filePath(QStringLiteral("tone.wav"));
        QVERIFY(MakeToneFile(source, 1.0));
        form.Run().ConverterProgram = FfmpegProgram();
        form.GetConvertList().SaveDir = work.path() + "/";
        form.GetConvertList().OpenDir = false;
        form.AddConvertFile(source);
        form.BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(Control<TPNGButton>(form, "PngBtnConvertMovie")->isEnabled(),
                                 20000);
        QCOMPARE(form.GetConvertList().GetInfo(0)->Status, csConverted);
        QVERIFY(QFile::exists(work.filePath(QStringLiteral("tone.3GP"))));
        QCOMPARE(dialogs.Texts(), QStringList{Msg::Complete});
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
    }
};

QTEST_MAIN(TestTaskbarProgressNoBus)
#include "tst_taskbarprogress_nobus.moc"
