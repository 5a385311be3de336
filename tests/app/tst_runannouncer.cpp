// What a screen reader is told of a run without asking, on the real main window with the fake
// converter: the notifications shown (the run's start, each job's end with how many of the run
// have ended, a cancel) and the run's share as a progress bar's value, in the order told; and
// that none of it shows to a sighted user.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
// Only to switch accessibility on as a screen reader does: offscreen, nothing else can.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/ConvertPresets.h"
#include "conversion/TConvertRun.h"
#include "tests/support/CoreSupport.h"
#include "tests/support/TestSupport.h"
#include "widgets/TMessageBoxes.h"

namespace {

// While it lives, accessibility is on, and what a screen reader would be told unasked is noted:
// "notice: NAME" when an object of the notification role is shown, "share: N" when a progress
// bar's value changes.
class TToldUnasked {
  public:
    TToldUnasked() {
        Recording = this;
        QAccessible::installUpdateHandler(Record);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~TToldUnasked() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        Recording = nullptr;
    }
    TToldUnasked(const TToldUnasked&) = delete;
    TToldUnasked& operator=(const TToldUnasked&) = delete;

    QStringList Notices() const { return Of(QStringLiteral("notice: ")); }
    int LastShare() const { return Shares().isEmpty() ? -1 : Shares().constLast(); }
    QList<int> Shares() const {
        QList<int> shares;
        for (const QString& share : Of(QStringLiteral("share: "))) shares << share.toInt();
        return shares;
    }

  private:
    QStringList Of(const QString& prefix) const {
        QStringList of;
        for (const QString& told : Told)
            if (told.startsWith(prefix)) of << told.mid(prefix.size());
        return of;
    }

    static void Record(QAccessibleEvent* event) {
        QAccessibleInterface* told = event->accessibleInterface();
        if (!Recording || !told) return;
        if (event->type() == QAccessible::ObjectShow && told->role() == QAccessible::Notification)
            Recording->Told << QStringLiteral("notice: ") + told->text(QAccessible::Name);
        if (event->type() == QAccessible::ValueChanged && told->role() == QAccessible::ProgressBar)
            Recording->Told << QStringLiteral("share: ") +
                                   told->valueInterface()->currentValue().toString();
    }

    static inline TToldUnasked* Recording = nullptr;
    QStringList Told;
};

QImage Pixels(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestRunAnnouncer : public QObject {
    Q_OBJECT

    QTemporaryDir Docs;
    QTemporaryDir Work;

    std::unique_ptr<TFormMain> NewForm(bool parallel) {
        auto form = std::make_unique<TFormMain>(Docs.path());
        form->Run().ConverterProgram = FakeConverterProgram();
        form->GetConvertList().SaveDir = Native(Work.path() + u'/');
        form->GetConvertList().OpenDir = false;
        form->GetConvertList().Parallel = parallel;
        return form;
    }

  private slots:
    void initTestCase() {
        QVERIFY(Docs.isValid());
        QVERIFY(Work.isValid());
    }

    // Each job's end is told with its file name, converted or failed, and how many of the run's
    // jobs have ended; the start with how many the run has. The same with several converters,
    // where the ends come in any order but the counts still count up.
    void RunStartAndEachJobEndAreNotified_data() {
        QTest::addColumn<QStringList>("files");  // name=converter ops
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("one file") << QStringList{"song.mp3="} << false
                                  << QStringList{"1件の変換を開始しました",
                                                 "song.mp3 変換完了 (1/1)"};
        QTest::newRow("three, the second fails")
            << QStringList{"a.mp3=", "b.mp3=exit:3", "c.wav="} << false
            << QStringList{"3件の変換を開始しました", "a.mp3 変換完了 (1/3)",
                           "b.mp3 変換失敗 (2/3)", "c.wav 変換完了 (3/3)"};
        // With an output of that name in the folder and 変換しない chosen: left alone, and told.
        QTest::newRow("one left alone")
            << QStringList{"a.mp3=", "taken.mp3=", "c.wav="} << false
            << QStringList{"3件の変換を開始しました", "a.mp3 変換完了 (1/3)",
                           "taken.mp3 変換せず (2/3)", "c.wav 変換完了 (3/3)"};
        QTest::newRow("several at once")
            << QStringList{"a.mp3=sleep:300", "b.mp3=exit:1", "c.wav=sleep:100", "d.wav="} << true
            << QStringList{"4件の変換を開始しました", "a.mp3 変換完了", "b.mp3 変換失敗",
                           "c.wav 変換完了", "d.wav 変換完了"};
    }

    void RunStartAndEachJobEndAreNotified() {
        QFETCH(QStringList, files);
        QFETCH(bool, parallel);
        QFETCH(QStringList, notices);

        TToldUnasked told;
        TScriptedDialogs dialogs;
        auto form = NewForm(parallel);
        // Outputs of their own, and one name taken there already.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        form->GetConvertList().SaveDir = Native(out.path() + u'/');
        form->GetConvertList().Existing = ThConvertInfoObjectList::eoSkip;
        form->GetConvertList().ConvertQuality = 3;
        QVERIFY(WriteAll(out.filePath(QStringLiteral("taken") + ExtensionForCode(3)), "kept"));
        for (const QString& file : files) {
            const QStringList parts = file.split(u'=');
            form->AddConvertFile(Source(Work, parts[0], parts[1].toUtf8()));
        }
        form->RefreshListView();
        form->show();
        form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Run().IsConverting(), 20000);
        const bool leftOneAlone = files.contains(QStringLiteral("taken.mp3="));
        QCOMPARE(dialogs.Texts(),
                 QStringList{leftOneAlone ? Msg::CompleteLeftAlone.arg(1) : Msg::Complete});

        // A screen reader reads a notice's words when it comes to the event, maybe after the
        // next notice: each shown one still holds its words.
        QStringList holding;
        for (QWidget* notice : form->findChildren<QWidget*>(QStringLiteral("RunNotice")))
            if (notice->isVisible()) holding << notice->accessibleName();
        QStringList lastTold = told.Notices();
        holding.sort();
        lastTold.sort();
        QCOMPARE(holding, lastTold);

        // One step's words come as one notice; told apart here.
        QStringList heard;
        for (const QString& notice : told.Notices()) heard << notice.split(QStringLiteral("。"));
        if (!parallel) {
            QCOMPARE(heard, notices);
        } else {
            QCOMPARE(heard.size(), notices.size());
            QCOMPARE(heard.first(), notices.first());
            // Any order of ends, counted up.
            for (int i = 1; i < heard.size(); ++i) {
                const QString count = QStringLiteral(" (%1/%2)").arg(i).arg(files.size());
                QVERIFY2(heard[i].endsWith(count), qPrintable(heard.join(u'|')));
                heard[i].chop(count.size());
            }
            heard.sort();
            QCOMPARE(heard, notices);
        }
        QTRY_COMPARE_WITH_TIMEOUT(told.LastShare(), 100, 10000);
    }

    // A run cancelled part way says so once it has ended; the job stopped is not told as an end.
    // A job that failed in the run before is one of the new run's jobs again.
    void CancelledRunIsNotified() {
        TToldUnasked told;
        TScriptedDialogs dialogs;
        auto form = NewForm(false);
        form->AddConvertFile(Source(Work, QStringLiteral("broken.mp3"), "exit:1"));
        form->AddConvertFile(Source(Work, QStringLiteral("long.mp3"), "hang"));
        form->RefreshListView();
        form->show();
        form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(told.Notices().size() >= 2, 20000);
        QVERIFY(CancelAndWait(form->Run()));
        QCOMPARE(told.Notices(), (QStringList{"2件の変換を開始しました",
                                              "broken.mp3 変換失敗 (1/2)", "変換を中止しました"}));

        // Queued again with the job that was stopped.
        form->GetConvertList().GetInfo(0)->FileName = Source(Work, QStringLiteral("fixed.mp3"));
        form->GetConvertList().GetInfo(1)->FileName = Source(Work, QStringLiteral("short.mp3"));
        form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Run().IsConverting(), 20000);
        QCOMPARE(told.Notices().mid(3),
                 (QStringList{"2件の変換を開始しました", "fixed.mp3 変換完了 (1/2)",
                              "short.mp3 変換完了 (2/2)"}));
    }

    // The share is the run's, in whole percents, told as it moves: a file held at 45 of 100 s is
    // 45 % of a run of one, and the run's end 100 %. Every value told is a new one, upwards.
    void ShareIsTheRunsProgress() {
        const QString gate = Work.filePath(QStringLiteral("go"));
        const QByteArray banner =
            "Input #0, wav, from 'long.wav':\n  Duration: 00:01:40.00, bitrate: 1411 kb/s\n";
        const QByteArray script = "err:" + banner.toHex() +
                                  " emit:" + QByteArray("out_time=00:00:45.000000\n").toHex() +
                                  " await:" + QFile::encodeName(gate);

        TToldUnasked told;
        TScriptedDialogs dialogs;
        auto form = NewForm(false);
        form->AddConvertFile(Source(Work, QStringLiteral("long.wav"), script));
        form->RefreshListView();
        form->show();
        form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(told.Shares().contains(45), 20000);
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Run().IsConverting(), 20000);
        QFile::remove(gate);
        QTRY_COMPARE_WITH_TIMEOUT(told.LastShare(), 100, 10000);
        const QList<int> shares = told.Shares();
        for (int i = 1; i < shares.size(); ++i) QVERIFY(shares[i] > shares[i - 1]);
    }

    // The two are where a screen reader looks: children of the window, a notification and a
    // progress bar outside any status bar, named; and what the window shows is what it showed
    // without them, during a run too.
    void AnnouncerIsHeardButNotSeen() {
        TToldUnasked told;
        TScriptedDialogs dialogs;
        auto form = NewForm(false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QList<QWidget*> notices = form->findChildren<QWidget*>(QStringLiteral("RunNotice"));
        QVERIFY(!notices.isEmpty());
        QWidget* notice = notices.first();
        auto* share = Control<QProgressBar>(*form, "RunShare");
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QAccessibleInterface* noticeAccessible = QAccessible::queryAccessibleInterface(notice);
        QAccessibleInterface* shareAccessible = QAccessible::queryAccessibleInterface(share);
        QCOMPARE(noticeAccessible->role(), QAccessible::Notification);
        QCOMPARE(shareAccessible->role(), QAccessible::ProgressBar);
        QCOMPARE(shareAccessible->text(QAccessible::Name), Msg::RunShareName);
        QCOMPARE(noticeAccessible->parent(), window);
        QCOMPARE(shareAccessible->parent(), window);
        QVERIFY(!share->isHidden());
        QVERIFY(share->width() > 0 && share->height() > 0);

        const QString gate = Work.filePath(QStringLiteral("go2"));
        form->AddConvertFile(
            Source(Work, QStringLiteral("held.wav"), "await:" + QFile::encodeName(gate)));
        form->RefreshListView();
        form->BtnConvertClick();
        QTRY_VERIFY(std::any_of(notices.cbegin(), notices.cend(),
                                [](const QWidget* each) { return each->isVisible(); }));
        const QImage seen = Pixels(*form);
        for (QWidget* each : notices) each->hide();
        share->hide();
        QCOMPARE(Pixels(*form), seen);
        share->show();
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Run().IsConverting(), 20000);
        QFile::remove(gate);
    }
};

QTEST_MAIN(TestRunAnnouncer)
#include "tst_runannouncer.moc"
