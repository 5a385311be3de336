// The task bar button on Windows: the shell's own ITaskbarList3 on a real window, and what the
// main window tells it during a run with a failed job (the fake converter exits 1).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/UnitMain.h"
#include "conversion/TConvertRun.h"
#include "system/TaskbarProgress.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Every call the task bar piece makes while it lives, with the system's answers.
struct TRecordedCalls {
    QStringList Calls;
    QList<long> Results;

    TRecordedCalls() {
        TTaskbarProgress::SetRecorder([this](const QString& call, long result) {
            Calls << call;
            Results << result;
        });
    }
    ~TRecordedCalls() { TTaskbarProgress::SetRecorder({}); }
    TRecordedCalls(const TRecordedCalls&) = delete;
    TRecordedCalls& operator=(const TRecordedCalls&) = delete;
};

}  // namespace

class TestTaskbarProgressWin : public QObject {
    Q_OBJECT
  private slots:
    // The shell's object is made and takes every call for a window of the system's own (the
    // offscreen platform makes none); the state is set only when it changes.
    void ShellTakesEveryCallForARealWindow() {
        const HWND window =
            CreateWindowExW(0, L"STATIC", L"Tessaro", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        QVERIFY2(window, qPrintable(QString::number(GetLastError())));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        TRecordedCalls recorded;
        {
            TTaskbarProgress taskbar([window] { return reinterpret_cast<quintptr>(window); });
            taskbar.Show(0.25, 3, false);
            taskbar.Show(0.5, 2, false);
            taskbar.Show(0.75, 1, true);
            taskbar.Hide();
            taskbar.Hide();
        }
        DestroyWindow(window);
        QCOMPARE(recorded.Calls,
                 (QStringList{"create", "init", "state normal", "value 250/1000", "value 500/1000",
                              "state error", "value 750/1000", "state none"}));
        QCOMPARE(recorded.Results, QList<long>(recorded.Calls.size(), S_OK));
    }

    // A run of three jobs whose second fails: the bar is normal and rises, turns red once the
    // job has failed, and goes at the end. Nothing is asked of the shell before the run.
    void RunShowsNormalThenErrorThenNone() {
        QTemporaryDir docs, work;
        QVERIFY(docs.isValid() && work.isValid());
        TRecordedCalls recorded;
        TScriptedDialogs dialogs;
        TFormMain form(docs.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(recorded.Calls.isEmpty());

        form.Run().ConverterProgram = FakeConverterProgram();
        form.GetConvertList().SaveDir = QDir::toNativeSeparators(work.path() + "/");
        form.GetConvertList().OpenDir = false;
        for (const auto& [name, script] :
             {std::pair{"a.wav", ""}, std::pair{"b.wav", "exit:1"}, std::pair{"c.wav", ""}}) {
            QFile source(work.filePath(QLatin1String(name)));
            QVERIFY(source.open(QIODevice::WriteOnly));
            source.write(script);
            source.close();
            form.AddConvertFile(QDir::toNativeSeparators(source.fileName()));
        }
        form.BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(Control<TPNGButton>(form, "PngBtnConvertMovie")->isEnabled(),
                                 20000);
        QCOMPARE(form.GetConvertList().GetInfo(1)->Status, csFailed);

        QStringList states;
        QList<int> values;
        for (const QString& call : recorded.Calls) {
            if (call.startsWith(QLatin1String("state ")))
                states << call.mid(6);
            else if (call.startsWith(QLatin1String("value ")))
                values << call.mid(6).section(QLatin1Char('/'), 0, 0).toInt();
        }
        QCOMPARE(states, (QStringList{"normal", "error", "none"}));
        QCOMPARE(recorded.Calls.last(), QStringLiteral("state none"));
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.first(), 0);
        QCOMPARE(values.last(), 1000);
        for (qsizetype i = 1; i < values.size(); ++i) QVERIFY(values[i] >= values[i - 1]);
        // Red from the report after the failed job on: two of three jobs had ended by then.
        const qsizetype error = recorded.Calls.indexOf(QStringLiteral("state error"));
        QCOMPARE(recorded.Calls.value(error + 1), QStringLiteral("value 667/1000"));
    }
};

QTEST_MAIN(TestTaskbarProgressWin)
#include "tst_taskbarprogress_win.moc"
