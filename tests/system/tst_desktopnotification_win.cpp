// The notification on Windows: Show returns at once, and the shell's notification area is asked
// from a thread of its own to show the words; the icon goes again once the balloon's time is up.
#include <QMutex>
#include <QTest>

#include "system/DesktopNotification.h"

class TestDesktopNotificationWin : public QObject {
    Q_OBJECT

    QMutex Mutex;
    QStringList Calls;
    QList<bool> Taken;

    QStringList RecordedCalls() {
        const QMutexLocker lock(&Mutex);
        return Calls;
    }

  private slots:
    void ShellIsAskedWithTheWords() {
        TDesktopNotification::SetRecorder([this](const QString& call, bool taken) {
            const QMutexLocker lock(&Mutex);
            Calls << call;
            Taken << taken;
        });
        {
            TDesktopNotification notification;
            notification.Show({QStringLiteral("変換が完了しました"),
                               QStringLiteral("2件のファイルを変換しました")});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!RecordedCalls().isEmpty(), 10000);
        QCOMPARE(RecordedCalls().first(),
                 QStringLiteral("add 変換が完了しました\t2件のファイルを変換しました"));
        bool shown = false;
        {
            const QMutexLocker lock(&Mutex);
            shown = Taken.first();
        }
        // A shell without a notification area refuses the icon; one that took it gets the
        // icon's removal in the end.
        if (shown) {
            QTRY_COMPARE_WITH_TIMEOUT(RecordedCalls().size(), 2, 30000);
            QCOMPARE(RecordedCalls().last(), QStringLiteral("delete"));
        }
        TDesktopNotification::SetRecorder({});
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotificationWin)
#include "tst_desktopnotification_win.moc"
