// The whole window from the keyboard, as an option: with the setting on, every action of the
// main window and both dialogs by keys alone; with it off, the keys do nothing that the
// described window does not do, and a run's disabled buttons stay disabled for keys too. Keys
// go where a user's keys go: to the active window, through Qt's own delivery and shortcuts.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/ConvertPresets.h"
#include "conversion/TConvertRun.h"
#include "sources/ChapterDiscovery.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/TestSupport.h"
#include "widgets/TFormDialog.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

namespace {

constexpr int RunTimeout = 20000;

// A key pressed and released on the window that has the focus.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A window manager gives the focus back to the main window when a dialog closes; the
    // offscreen platform does not.
    const QWindow* focusWindow = QGuiApplication::focusWindow();
    if ((!focusWindow || !focusWindow->isVisible()) && !QApplication::activeModalWidget())
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<TFormMain*>(window) && window->isVisible()) window->activateWindow();
    const bool focused = QTest::qWaitFor([] {
        const QWindow* window = QGuiApplication::focusWindow();
        return window && window->isVisible();
    });
    if (!focused) qFatal("no window has the focus");
    QWindow* window = QGuiApplication::focusWindow();
    QTest::keyClick(window, Qt::Key(key), modifiers);
}

QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// The window has become the one that keys go to, with its focus widget.
bool ActiveWithFocus(QWidget* window) {
    return QTest::qWaitFor([window] {
        QWidget* focus = QApplication::focusWidget();
        return QGuiApplication::focusWindow() == window->windowHandle() && focus &&
               focus->window() == window;
    });
}

// Runs `then` on the modal dialog once it is open and active, from the dialog's own event loop;
// `opened` tells whether it came. A dialog left open is closed by the mouse, so that a failing
// step cannot hold the test.
void OnDialog(bool& opened, const std::function<void(TFormDialog&)>& then) {
    opened = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, &opened, then] {
        auto* dialog = qobject_cast<TFormDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->deleteLater();
        poll->stop();
        dialog->activateWindow();
        if (ActiveWithFocus(dialog)) {
            opened = true;
            then(*dialog);
        }
        if (dialog->isVisible()) ClickButton(*dialog, "PngBtnCancel");
    });
    poll->start(10);
    // Given up on with the test function, should the dialog never come.
    QTimer::singleShot(RunTimeout, poll, &QObject::deleteLater);
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    QTemporaryDir Docs;
    QTemporaryDir Work;
    TFakeDisc Disc{QStringLiteral("movie")};
    TFakeOpticalDriveProbe Probe;
    std::unique_ptr<TChapterDiscovery> Chapters;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    std::unique_ptr<TFormMain> Form;

    QTableView* List() { return Control<QTableView>(*Form, "ListViewConvertFile"); }
    QStringList Captions() {
        QStringList captions;
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            captions << List()->model()->index(row, 0).data().toString();
        return captions;
    }
    void SetKeyboard(bool on) {
        Form->GetConvertList().Keyboard = on;
        Form->ApplyKeyboardSetting();
    }
    // Moves the focus by Tab until it is on the named control; false when it never gets there.
    bool TabTo(const QString& name) {
        for (int i = 0; i < 10 && FocusName() != name; ++i) Key(Qt::Key_Tab);
        return FocusName() == name;
    }
    // A job that failed, with the converter's last lines.
    void AddFailedJob() {
        const QByteArray script =
            "err:" +
            QByteArray("Input #0, wav\nInvalid data found when processing input\n").toHex() +
            " exit:1";
        Form->AddConvertFile(Source(Work, QStringLiteral("broken.wav"), script));
        Form->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!Form->Run().IsConverting(), RunTimeout);
        QCOMPARE(Form->GetConvertList().GetInfo(0)->StatusToText(), QStringLiteral("変換失敗"));
        Dialogs->Shown.clear();
    }

  private slots:
    void init() {
        QVERIFY(Docs.isValid() && Work.isValid());
        Probe.DriveSet = {{Disc.Root(), QStringLiteral("MOVIE"), true}};
        QVERIFY(Disc.AddFile(QStringLiteral("VIDEO_TS/VTS_01_1.VOB")));
        Chapters = std::make_unique<TChapterDiscovery>(&Probe);
        Chapters->Refresh(false);
        Dialogs = std::make_unique<TScriptedDialogs>();
        Form = std::make_unique<TFormMain>(Docs.path());
        Form->SetChapterDiscovery(Chapters.get());
        Form->Run().ConverterProgram = FakeConverterProgram();
        Form->GetConvertList().SaveDir = Native(Work.path() + u'/');
        Form->GetConvertList().OpenDir = false;
        Form->show();
        Form->activateWindow();
        QVERIFY(ActiveWithFocus(Form.get()));
        QCOMPARE(FocusName(), QStringLiteral("ListViewConvertFile"));
    }

    void cleanup() {
        if (Form) QVERIFY(CancelAndWait(Form->Run()));
        Form.reset();
        Dialogs.reset();
        Chapters.reset();
        QFile::remove(Docs.filePath(QStringLiteral("TESSARO/config.ini")));
    }

    // One user's session with the keys alone, the setting on: Tab round the window, add a file
    // through the file dialog, start, see the busy buttons' keys do nothing, cancel with the
    // question, change a setting and OK it by Enter, drop a change by Escape, OK and Escape in
    // the chapter dialog, delete a row with its question, read why a job failed.
    void WholeWindowByKeys() {
        SetKeyboard(true);
        QStringList order;
        for (int i = 0; i < 7; ++i) {
            Key(Qt::Key_Tab);
            order << FocusName();
        }
        // 変換中止 is disabled while idle, so Tab passes it by.
        QCOMPARE(order,
                 (QStringList{"PngBtnConvertMovie", "PngBtnAddFile", "PngBtnAddDVD", "PngBtnConfig",
                              "PngBtnListDelete", "ListViewConvertFile", "PngBtnConvertMovie"}));

        // Ctrl+O: the file dialog; the chosen file joins the list.
        Dialogs->OpenFileAnswers = {Source(Work, QStringLiteral("slow.wav"), "hang")};
        Key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(Dialogs->Count(TScriptedDialogs::OpenFile), 1);
        QCOMPARE(Captions(), QStringList{"slow.wav"});

        // Space on the focused 音声変換 starts the run.
        QCOMPARE(FocusName(), QStringLiteral("PngBtnConvertMovie"));
        Key(Qt::Key_Space);
        QVERIFY(Form->Run().IsConverting());
        // What the mouse cannot press during a run, no key presses.
        for (const auto& [key, modifiers] :
             std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
                 {Qt::Key_O, Qt::ControlModifier},
                 {Qt::Key_D, Qt::ControlModifier},
                 {Qt::Key_Comma, Qt::ControlModifier},
                 {Qt::Key_Return, Qt::ControlModifier},
                 {Qt::Key_Delete, Qt::NoModifier}})
            Key(key, modifiers);
        QCOMPARE(Dialogs->Shown.size(), 1);
        QVERIFY(!QApplication::activeModalWidget());

        // Escape: 変換中止, with its question; はい cancels.
        Dialogs->ConfirmAnswers = {true};
        Key(Qt::Key_Escape);
        QCOMPARE(Dialogs->Shown.last().Text, Msg::ConfirmCancel);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->Run().IsConverting(), RunTimeout);

        // Ctrl+, opens 設定 with the focus on the quality; Down picks the next, Enter is OK.
        const QString configIni = Form->DataDir() + QStringLiteral("config.ini");
        const std::uint8_t quality = Form->GetConvertList().ConvertQuality;
        bool opened = false;
        OnDialog(opened, [](TFormDialog&) {
            Key(Qt::Key_Down);
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Form->GetConvertList().ConvertQuality, std::uint8_t(quality + 1));
        QVERIFY(QFile::remove(configIni));

        // Again: another quality, then Enter on the focused 選択 presses it (the folder chooser,
        // cancelled), not OK; Escape is キャンセル and changes nothing.
        OnDialog(opened, [this](TFormDialog& dialog) {
            Key(Qt::Key_Down);
            if (!TabTo(QStringLiteral("PngBtnSelectDir"))) return;
            Key(Qt::Key_Return);
            if (!dialog.isVisible()) return;
            Key(Qt::Key_Escape);
        });
        Key(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Folder), 1);
        QCOMPARE(Form->GetConvertList().ConvertQuality, std::uint8_t(quality + 1));
        QVERIFY(!QFile::exists(configIni));

        // Ctrl+D: the chapter dialog; the chapter list by Tab, Space picks the chapter, Enter is
        // OK and adds it. Again, Escape closes it and adds nothing.
        OnDialog(opened, [this](TFormDialog&) {
            if (!TabTo(QStringLiteral("LBChapter"))) return;
            Key(Qt::Key_Space);
            Key(Qt::Key_Enter, Qt::KeypadModifier);
        });
        Key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Captions(), (QStringList{"slow.wav", "VTS_01_1.VOB"}));
        OnDialog(opened, [](TFormDialog&) { Key(Qt::Key_Escape); });
        Key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Captions(), (QStringList{"slow.wav", "VTS_01_1.VOB"}));

        // In the list, Delete is 選択削除 with its question.
        QVERIFY(TabTo(QStringLiteral("ListViewConvertFile")));
        Key(Qt::Key_Down);
        Key(Qt::Key_Up);
        Dialogs->ConfirmAnswers = {true};
        Key(Qt::Key_Delete);
        QCOMPARE(Dialogs->Shown.last().Text, Msg::ConfirmDelete);
        QCOMPARE(Captions(), QStringList{"VTS_01_1.VOB"});
    }

    // The chapter dialog's own keys: F5 reads the disc again, Ctrl+A picks every chapter,
    // Ctrl+Shift+A none, after which OK asks for a chapter and adds nothing.
    void ChapterDialogKeys() {
        SetKeyboard(true);
        bool opened = false;
        OnDialog(opened, [this](TFormDialog&) {
            if (!Disc.AddFile(QStringLiteral("VIDEO_TS/VTS_02_1.VOB"))) return;
            Key(Qt::Key_F5);
            Key(Qt::Key_A, Qt::ControlModifier);
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Captions(), (QStringList{"VTS_01_1.VOB", "VTS_02_1.VOB"}));

        OnDialog(opened, [](TFormDialog&) {
            Key(Qt::Key_A, Qt::ControlModifier);
            Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(Dialogs->Shown.last().Text, Msg::SelectChapter);
        QCOMPARE(Captions(), (QStringList{"VTS_01_1.VOB", "VTS_02_1.VOB"}));
    }

    // Both keys of 変換中止 ask its question; いいえ goes on, はい stops.
    void CancelKeysAskFirst_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+.") << int(Qt::Key_Period)
                                << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void CancelKeysAskFirst() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SetKeyboard(true);
        Form->AddConvertFile(Source(Work, QStringLiteral("slow.wav"), "hang"));
        Form->BtnConvertClick();
        QVERIFY(Form->Run().IsConverting());
        Dialogs->ConfirmAnswers = {false, true};
        Key(key, modifiers);
        QCOMPARE(Dialogs->Shown.last().Text, Msg::ConfirmCancel);
        QVERIFY(Form->Run().IsConverting());
        Key(key, modifiers);
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Confirm), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->Run().IsConverting(), RunTimeout);
        QCOMPARE(Form->GetConvertList().GetInfo(0)->StatusToText(), QStringLiteral("変換待ち"));
    }

    // On a failed row the context key, or Shift+F10, shows why it failed; on another row
    // nothing.
    void ContextKeyTellsWhyARowFailed_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("leftOut");  // else failed
        QTest::newRow("context key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << false;
        QTest::newRow("Shift+F10")
            << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::newRow("left out, context key")
            << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << true;
    }
    void ContextKeyTellsWhyARowFailed() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, leftOut);
        SetKeyboard(true);
        QString why = QStringLiteral("Input #0, wav\nInvalid data found when processing input");
        if (leftOut) {
            // Its output's name is taken, and 変換しない is chosen.
            Form->GetConvertList().Existing = ThConvertInfoObjectList::eoSkip;
            Form->GetConvertList().ConvertQuality = 3;
            const QString taken = Work.filePath(QStringLiteral("taken") + ExtensionForCode(3));
            QVERIFY(WriteAll(taken, "kept"));
            const auto removeTaken = qScopeGuard([&] { QFile::remove(taken); });
            Form->AddConvertFile(Source(Work, QStringLiteral("taken.wav"), ""));
            Form->BtnConvertClick();
            QTRY_VERIFY_WITH_TIMEOUT(!Form->Run().IsConverting(), RunTimeout);
            QCOMPARE(Form->GetConvertList().GetInfo(0)->StatusToText(), QStringLiteral("変換せず"));
            Dialogs->Shown.clear();
            why = Msg::LeftAlone + u'\n' + QDir::toNativeSeparators(taken);
        } else {
            AddFailedJob();
        }
        Form->AddConvertFile(Work.filePath(QStringLiteral("waiting.mp3")));
        Form->RefreshListView();
        Key(Qt::Key_Home);
        Key(key, modifiers);
        QCOMPARE(Dialogs->Shown.size(), 1);
        QCOMPARE(Dialogs->Shown.first().Caption, Msg::InfoCaption);
        QCOMPARE(Dialogs->Shown.first().Text, why);
        Key(Qt::Key_Down);
        Key(key, modifiers);
        QCOMPARE(Dialogs->Shown.size(), 1);
    }

    // With the setting off, as described: no key reaches a picture button, Enter and Escape
    // press nothing in the dialogs, and the window has no shortcut. With it on, a run's disabled
    // buttons take no key either. Each key in its window; nothing may come of it.
    void KeysPressNothingThatTheWindowDoesNotAllow_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QByteArray>("opener");  // empty: the main window
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::KeyboardModifiers none, ctrl(Qt::ControlModifier);
        const QByteArray main;
        const struct {
            const char* Name;
            int Key;
            Qt::KeyboardModifiers Modifiers;
        } mainKeys[] = {{"Tab", Qt::Key_Tab, none},           {"Ctrl+O", Qt::Key_O, ctrl},
                        {"Ctrl+D", Qt::Key_D, ctrl},          {"Ctrl+,", Qt::Key_Comma, ctrl},
                        {"Ctrl+Enter", Qt::Key_Return, ctrl}, {"Delete", Qt::Key_Delete, none},
                        {"context key", Qt::Key_Menu, none}};
        for (const auto& key : mainKeys)
            QTest::newRow(QByteArray("off: ") + key.Name)
                << false << false << main << key.Key << key.Modifiers;
        QTest::newRow("off, running: Escape")
            << false << true << main << int(Qt::Key_Escape) << none;
        QTest::newRow("off, running: Ctrl+.")
            << false << true << main << int(Qt::Key_Period) << ctrl;
        for (const auto& key : mainKeys)
            if (key.Key != Qt::Key_Tab && key.Key != Qt::Key_Menu)
                QTest::newRow(QByteArray("on, running: ") + key.Name)
                    << true << true << main << key.Key << key.Modifiers;
        for (const char* opener : {"PngBtnConfig", "PngBtnAddDVD"}) {
            QTest::newRow(QByteArray("off: Enter in ") + opener)
                << false << false << QByteArray(opener) << int(Qt::Key_Return) << none;
            QTest::newRow(QByteArray("off: Escape in ") + opener)
                << false << false << QByteArray(opener) << int(Qt::Key_Escape) << none;
        }
    }
    void KeysPressNothingThatTheWindowDoesNotAllow() {
        QFETCH(bool, keyboard);
        QFETCH(bool, running);
        QFETCH(QByteArray, opener);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SetKeyboard(keyboard);
        AddFailedJob();
        if (running) {
            Form->AddConvertFile(Source(Work, QStringLiteral("slow.wav"), "hang"));
            Form->BtnConvertClick();
            QVERIFY(Form->Run().IsConverting());
            Dialogs->Shown.clear();
        }
        List()->selectRow(0);
        const QStringList captions = Captions();
        const std::uint8_t quality = Form->GetConvertList().ConvertQuality;

        // Whatever opens now is noted and closed by the mouse.
        QStringList opened;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&opened, &opener] {
            auto* dialog = qobject_cast<TFormDialog*>(QApplication::activeModalWidget());
            if (!dialog || !opener.isEmpty()) return;
            opened << dialog->metaObject()->className();
            ClickButton(*dialog, "PngBtnCancel");
        });
        watcher.start(10);

        if (opener.isEmpty()) {
            Key(key, modifiers);
            QTest::qWait(50);
            QCOMPARE(FocusName(), QStringLiteral("ListViewConvertFile"));
        } else {
            bool shown = false;
            bool stillOpen = false;
            OnDialog(shown, [&](TFormDialog& dialog) {
                Key(key, modifiers);
                QTest::qWait(50);
                stillOpen = dialog.isVisible();
                ClickButton(dialog, "PngBtnCancel");
            });
            ClickButton(*Form, opener.constData());
            QVERIFY(shown);
            QVERIFY(stillOpen);
        }
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(' ')));
        QVERIFY2(Dialogs->Shown.isEmpty(), qPrintable(Dialogs->Texts().join(' ')));
        QCOMPARE(Captions(), captions);
        QCOMPARE(Form->Run().IsConverting(), running);
        QCOMPARE(Form->GetConvertList().ConvertQuality, quality);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
