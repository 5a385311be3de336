/*
 * Checks a lock that one process at a time can hold on a folder. A helper program is started on a
 * temporary folder and the line it prints, such as "Acquired" or "HeldByOther", is compared with
 * the expected outcome. THolder owns the helper's process, so a lock lasts until the holder leaves
 * its scope or Kill is called. Where two holders follow each other, the first one's line is read
 * before the second starts, because only that line proves the lock is taken.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "system/SingleInstanceLock.h"

// One run of the helper that takes the lock in a folder and keeps it until killed.
class THolder {
  public:
    explicit THolder(const QString& dir, const QStringList& extra = {}) {
        Process.setProgram(QStringLiteral(TESSARO_LOCK_HOLDER));
        Process.setArguments(QStringList{dir} + extra);
        Process.start();
    }
    ~THolder() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
    }
    // The next line the helper prints, or "" when none comes.
    QString ReadLine() {
        // Asks the buffer first: one read may have brought several lines, and waiting for more
        // would then time out after 20 seconds with a line at hand.
        while (!Process.canReadLine()) {
            if (!Process.waitForReadyRead(20000)) return QString();
        }
        return QString::fromLocal8Bit(Process.readLine()).trimmed();
    }
    // Ends it the hard way: no chance to give anything back.
    void Kill() {
        Process.kill();
        Process.waitForFinished();
    }

    QProcess Process;
};

class TestSingleInstanceLock : public QObject {
    Q_OBJECT
  private slots:
    void SecondHolderIsRefusedUntilTheFirstIsKilled();
    void ChildOfTheHolderDoesNotKeepTheLock();
    void FolderThatCannotHoldTheLockIsUnavailable_data();
    void FolderThatCannotHoldTheLockIsUnavailable();
    void LockIsPerFolder();
};

void TestSingleInstanceLock::SecondHolderIsRefusedUntilTheFirstIsKilled() {
    // Declared before the holders and so destroyed after them: the helpers have ended before their
    // folder is removed.
    QTemporaryDir dir;
    THolder first(dir.path());
    QCOMPARE(first.ReadLine(), QStringLiteral("Acquired"));
    {
        THolder second(dir.path());
        QCOMPARE(second.ReadLine(), QStringLiteral("HeldByOther"));
        // This process is another instance too.
        TSingleInstanceLock own(dir.path());
        QCOMPARE(own.TryAcquire(), TSingleInstanceLock::HeldByOther);
    }
    // Kill waits for the process to end, so the third holder does not race with a dying one.
    first.Kill();
    THolder third(dir.path());
    QCOMPARE(third.ReadLine(), QStringLiteral("Acquired"));
}

void TestSingleInstanceLock::ChildOfTheHolderDoesNotKeepTheLock() {
#ifndef Q_OS_UNIX
    QSKIP("the child's process id is ended with a Unix signal");
#else
    QTemporaryDir dir;
    THolder holder(dir.path(), {"--spawn-child"});
    QCOMPARE(holder.ReadLine(), QStringLiteral("Acquired"));
    const QString childLine = holder.ReadLine();
    QVERIFY2(childLine.startsWith("child "), qPrintable(childLine));
    // "child 4711" gives 4711. Text that is no number gives 0, which must be refused: kill with 0
    // would signal the test's own process group.
    const pid_t child = childLine.mid(6).toInt();
    QVERIFY(child > 0);
    // A shared_ptr runs its deleter even for a null pointer, so this ends the child also when a
    // check below returns early.
    const auto killChild =
        std::shared_ptr<void>(nullptr, [child](void*) { ::kill(child, SIGKILL); });

    holder.Kill();
    // Signal 0 sends nothing and only asks whether the process exists.
    QCOMPARE(::kill(child, 0), 0);  // the child lives on
    THolder next(dir.path());
    QCOMPARE(next.ReadLine(), QStringLiteral("Acquired"));
#endif
}

void TestSingleInstanceLock::FolderThatCannotHoldTheLockIsUnavailable_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("path through a file") << "file/sub";
    QTest::newRow("lock name taken by a folder") << "taken";
    QTest::newRow("read-only folder") << "readonly";
}

void TestSingleInstanceLock::FolderThatCannotHoldTheLockIsUnavailable() {
    QFETCH(QString, folder);
    QTemporaryDir base;
    QFile file(base.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(base.path()).mkpath("taken/TESSARO_RUNNING"));
    QVERIFY(QDir(base.path()).mkdir("readonly"));
#ifdef Q_OS_UNIX
    if (folder == "readonly") {
        if (::geteuid() == 0) QSKIP("root writes into read-only folders");
        // 0500 leaves the owner reading and searching, but not creating files.
        QVERIFY(::chmod(QFile::encodeName(base.filePath("readonly")).constData(), 0500) == 0);
    }
#endif
    THolder holder(base.filePath(folder));
    QCOMPARE(holder.ReadLine(), QStringLiteral("Unavailable"));
}

void TestSingleInstanceLock::LockIsPerFolder() {
    QTemporaryDir one;
    QTemporaryDir two;
    THolder first(one.path());
    QCOMPARE(first.ReadLine(), QStringLiteral("Acquired"));
    THolder second(two.path());
    QCOMPARE(second.ReadLine(), QStringLiteral("Acquired"));
}

QTEST_GUILESS_MAIN(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"
