// The application object: an error escaping an event handler becomes an error box captioned
// with the title, and the event loop goes on.
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/TTessaroApplication.h"
#include "settings/TSettingsStore.h"
#include "tests/support/TestSupport.h"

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
};

int main(int argc, char** argv) {
    TTessaroApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
