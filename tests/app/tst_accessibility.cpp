// The three windows as assistive technology sees them, through QAccessible on the real windows:
// the main window is a window and the dialogs are dialogs, titled by their captions; every
// picture button is a named push button whose press action does what a click does; every input
// is named by the caption painted beside it; the status line reads its text and the list its
// rows, and each change of either is told.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Only to switch accessibility on as a screen reader does: offscreen, nothing else can.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/TConvertRun.h"
#include "settings/UnitConfig.h"
#include "sources/ChapterDiscovery.h"
#include "sources/UnitSelectDVD.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/TestSupport.h"
#include "widgets/TFormDialog.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible) qFatal("no accessible interface for %s", qPrintable(widget->objectName()));
    return accessible;
}

// While it lives, accessibility is on, as when a screen reader runs, and the name changes of the
// status line, of the list's cells and of combo boxes are noted with the name that was then read:
// "status: TEXT", "cell ROW,COLUMN: TEXT" and "combo NAME: TEXT", and a combo box's value changes
// as "combo NAME value: N" (NAME: its object name), in the order they were told.
class TToldNameChanges {
  public:
    TToldNameChanges() {
        Recording = this;
        QAccessible::installUpdateHandler(Record);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~TToldNameChanges() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        Recording = nullptr;
    }
    TToldNameChanges(const TToldNameChanges&) = delete;
    TToldNameChanges& operator=(const TToldNameChanges&) = delete;

    QStringList Of(const QString& prefix) const {
        QStringList of;
        for (const QString& told : Told)
            if (told.startsWith(prefix)) of << told;
        return of;
    }

  private:
    static void Record(QAccessibleEvent* event) {
        QAccessibleInterface* told = event->accessibleInterface();
        if (!Recording || !told) return;
        const QString name = told->text(QAccessible::Name);
        if (told->role() == QAccessible::ComboBox) {
            const QString box = QStringLiteral("combo ") + told->object()->objectName();
            if (event->type() == QAccessible::NameChanged)
                Recording->Told << box + QStringLiteral(": ") + name;
            if (event->type() == QAccessible::ValueChanged && told->valueInterface())
                Recording->Told << box + QStringLiteral(" value: ") +
                                       told->valueInterface()->currentValue().toString();
            return;
        }
        if (event->type() != QAccessible::NameChanged) return;
        if (told->role() == QAccessible::StatusBar) {
            Recording->Told << QStringLiteral("status: ") + name;
        } else if (QAccessibleTableCellInterface* cell = told->tableCellInterface()) {
            Recording->Told << QStringLiteral("cell %1,%2: %3")
                                   .arg(cell->rowIndex())
                                   .arg(cell->columnIndex())
                                   .arg(name);
        }
    }

    static inline TToldNameChanges* Recording = nullptr;
    QStringList Told;
};

// The pixels of the window in that rectangle as the user sees them.
QImage Pixels(QWidget& window, const QRect& place) {
    return window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels dark enough to be the ink of painted words on the light backgrounds.
int InkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
    return ink;
}

// What a user can see of a window that a press could change: the chapter dialog's drive
// entries (their labels) and chosen chapters, and whether a dialog is still open.
QStringList Look(QWidget& window) {
    QStringList look;
    if (auto* chapters = qobject_cast<TFormSelectDVD*>(&window)) {
        QStringList labels;
        for (const TDriveEntry& drive : chapters->Discovery().DriveList())
            labels << drive.Text.mid(drive.Root.size());
        QStringList chosen;
        for (const TChapterEntry& chapter : chapters->Discovery().ChapterList())
            if (chapter.Selected) chosen << chapter.Name;
        chosen.sort();
        look << "drives: " + labels.join(u' ') << "chosen: " + chosen.join(u' ');
    }
    if (auto* dialog = qobject_cast<TFormDialog*>(&window))
        look << (dialog->isVisible()  ? QStringLiteral("open")
                 : dialog->Selected() ? QStringLiteral("closed with OK")
                                      : QStringLiteral("closed"));
    return look;
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    QTemporaryDir Docs;
    // One drive with a disc of two chapters.
    TFakeDisc Disc{QStringLiteral("movie")};
    TFakeOpticalDriveProbe Probe;

    // The button, as assistive technology finds it: a push button with its caption as name,
    // unavailable exactly when disabled, never focusable, with a press action and no key.
    void CheckButton(QWidget& window, const char* name, const QString& caption, bool enabled) {
        QAccessibleInterface* button = Accessible(Control<TPNGButton>(window, name));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), caption);
        QCOMPARE(bool(button->state().disabled), !enabled);
        QVERIFY(!button->state().focusable);
        QVERIFY(button->actionInterface());
        QCOMPARE(button->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        QVERIFY(button->actionInterface()
                    ->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                    .isEmpty());
    }

    // Presses the button through its action and notes what came of it: boxes and choosers,
    // a dialog that the press opened (closed again here), and what changed in the window.
    QStringList PressAndNote(QWidget& window, const char* name, TScriptedDialogs& dialogs) {
        QStringList noted;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&noted, &window] {
            auto* dialog = qobject_cast<TFormDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog != &window) {
                noted << QStringLiteral("opened ") + dialog->metaObject()->className();
                ClickButton(*dialog, "PngBtnCancel");
            }
        });
        closer.start(5);
        const int shownBefore = dialogs.Shown.size();
        const QStringList before = Look(window);

        Accessible(Control<TPNGButton>(window, name))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // The press comes as a queued click, as from a screen reader waiting for its answer.
        QCoreApplication::processEvents();

        for (const TScriptedDialogs::TShown& shown : dialogs.Shown.mid(shownBefore)) {
            switch (shown.Kind) {
                case TScriptedDialogs::OpenFile:
                    noted << QStringLiteral("file chooser");
                    break;
                case TScriptedDialogs::Folder:
                    noted << QStringLiteral("folder chooser");
                    break;
                default:
                    noted << QStringLiteral("box: ") + shown.Text;
            }
        }
        const QStringList after = Look(window);
        for (int i = 0; i < after.size(); ++i)
            if (after[i] != before.value(i)) noted << after[i];
        return noted;
    }

  private slots:
    void init() {
        QVERIFY(Docs.isValid());
        Probe.DriveSet = {{Disc.Root(), QStringLiteral("MOVIE"), true}};
        for (const char* file : {"VIDEO_TS/VTS_01_1.VOB", "VIDEO_TS/VTS_01_2.VOB"})
            QVERIFY(Disc.AddFile(QString::fromLatin1(file)));
    }

    void ButtonsArePushButtonsThatTheirActionPresses_data() {
        // Empty for the main window's buttons, else the main window's button that opens the
        // dialog they are on.
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("effect");

        const QByteArray main;
        QTest::newRow("add file") << main << QByteArray("PngBtnAddFile") << "ファイル追加" << true
                                  << QStringList{"file chooser"};
        QTest::newRow("from DVD") << main << QByteArray("PngBtnAddDVD") << "DVDから変換" << true
                                  << QStringList{"opened TFormSelectDVD"};
        QTest::newRow("settings") << main << QByteArray("PngBtnConfig") << "設定" << true
                                  << QStringList{"opened TFormConfig"};
        QTest::newRow("delete selected") << main << QByteArray("PngBtnListDelete") << "選択削除"
                                         << true << QStringList{"box: " + Msg::SelectToDelete};
        QTest::newRow("stop converting, disabled when idle")
            << main << QByteArray("PngBtnConvertCancel") << "変換中止" << false << QStringList{};
        QTest::newRow("convert") << main << QByteArray("PngBtnConvertMovie") << "音声変換" << true
                                 << QStringList{"box: " + Msg::AddFiles};

        const QByteArray config("PngBtnConfig");
        QTest::newRow("settings: choose folder") << config << QByteArray("PngBtnSelectDir")
                                                 << "選択" << true << QStringList{"folder chooser"};
        QTest::newRow("settings: OK")
            << config << QByteArray("PngBtnOK") << "OK" << true << QStringList{"closed with OK"};
        QTest::newRow("settings: cancel") << config << QByteArray("PngBtnCancel") << "キャンセル"
                                          << true << QStringList{"closed"};

        // The chapter dialog is opened with its first chapter chosen.
        const QByteArray dvd("PngBtnAddDVD");
        QTest::newRow("chapters: refresh")
            << dvd << QByteArray("PngBtnRefreshChapterList") << "更新" << true
            << QStringList{"drives: [NEW]", "chosen: "};
        QTest::newRow("chapters: select all") << dvd << QByteArray("PngBtnSelectAll") << "全選択"
                                              << true << QStringList{"chosen: VTS_01_1 VTS_01_2"};
        QTest::newRow("chapters: clear selection")
            << dvd << QByteArray("PngBtnAnSelectAll") << "全選択解除" << true
            << QStringList{"chosen: "};
        QTest::newRow("chapters: OK")
            << dvd << QByteArray("PngBtnOK") << "OK" << true << QStringList{"closed with OK"};
        QTest::newRow("chapters: cancel")
            << dvd << QByteArray("PngBtnCancel") << "キャンセル" << true << QStringList{"closed"};
    }

    void ButtonsArePushButtonsThatTheirActionPresses() {
        QFETCH(QByteArray, opener);
        QFETCH(QByteArray, button);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QStringList, effect);

        TScriptedDialogs dialogs;
        TChapterDiscovery chapters(&Probe);
        chapters.Refresh(false);
        TFormMain form(Docs.path());
        form.SetChapterDiscovery(&chapters);
        form.show();
        // The refresh button finds a new disc in the drive.
        Probe.DriveSet[0].Label = QStringLiteral("NEW");

        QStringList noted;
        if (opener.isEmpty()) {
            CheckButton(form, button.constData(), caption, enabled);
            noted = PressAndNote(form, button.constData(), dialogs);
        } else {
            // Opened by the main window's button; the press comes while it is open.
            bool reached = false;
            QTimer::singleShot(0, &form, [&] {
                auto* dialog = qobject_cast<TFormDialog*>(QApplication::activeModalWidget());
                if (!dialog) return;
                reached = true;
                if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("LBChapter")))
                    list->item(0)->setSelected(true);
                CheckButton(*dialog, button.constData(), caption, enabled);
                noted = PressAndNote(*dialog, button.constData(), dialogs);
                if (dialog->isVisible()) ClickButton(*dialog, "PngBtnCancel");
            });
            ClickButton(form, opener.constData());
            QVERIFY(reached);
        }
        QCOMPARE(noted, effect);
    }

    // A disabled button's action does nothing, also when it comes after the button was
    // disabled and before the queued click arrives.
    void DisabledButtonIgnoresItsAction() {
        TScriptedDialogs dialogs;
        TFormMain form(Docs.path());
        TPNGButton* convert = Control<TPNGButton>(form, "PngBtnConvertMovie");
        Accessible(convert)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        convert->setEnabled(false);
        QCoreApplication::processEvents();
        QVERIFY(dialogs.Shown.isEmpty());
        QVERIFY(Accessible(convert)->state().disabled);
    }

    // A press through assistive technology does what a click can do at that moment and nothing
    // more: while a modal box or dialog is open, the buttons of the window behind it do nothing.
    // Here 音声変換 is pressed behind 選択削除's question (which is then answered はい), the file
    // chooser, the settings dialog and the chapter dialog, each the real window, with two jobs
    // waiting: no run starts, and the question's はい takes the rows off an idle list.
    void PressBehindAModalWindowDoesNothing_data() {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QByteArray>("modalClass");
        QTest::addColumn<int>("jobsAfter");
        QTest::newRow("選択削除's question")
            << QByteArray("PngBtnListDelete") << QByteArray("QMessageBox") << 0;
        QTest::newRow("file chooser")
            << QByteArray("PngBtnAddFile") << QByteArray("QFileDialog") << 2;
        QTest::newRow("settings") << QByteArray("PngBtnConfig") << QByteArray("TFormConfig") << 2;
        QTest::newRow("chapters") << QByteArray("PngBtnAddDVD") << QByteArray("TFormSelectDVD")
                                  << 2;
    }
    void PressBehindAModalWindowDoesNothing() {
        QFETCH(QByteArray, opener);
        QFETCH(QByteArray, modalClass);
        QFETCH(int, jobsAfter);
        QTemporaryDir work;
        TChapterDiscovery chapters(&Probe);
        chapters.Refresh(false);
        TFormMain form(Docs.path());
        form.SetChapterDiscovery(&chapters);
        form.Run().ConverterProgram = FakeConverterProgram();
        form.GetConvertList().SaveDir = Native(work.path() + u'/');
        form.GetConvertList().OpenDir = false;
        form.AddConvertFile(Source(work, QStringLiteral("a.wav"), "hang"));
        form.AddConvertFile(Source(work, QStringLiteral("b.wav"), "hang"));
        form.RefreshListView();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* list = Control<QTableView>(form, "ListViewConvertFile");
        list->selectAll();

        QByteArray shown;
        bool started = false;
        QTimer::singleShot(0, &form, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            shown = modal->metaObject()->className();
            Accessible(Control<TPNGButton>(form, "PngBtnConvertMovie"))
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents();
            started = form.Run().IsConverting();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QStringLiteral("はい")) button->click();
            } else if (auto* dialog = qobject_cast<TFormDialog*>(modal)) {
                ClickButton(*dialog, "PngBtnCancel");
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        ClickButton(form, opener.constData());
        QCOMPARE(shown, modalClass);
        QVERIFY(!started);
        QVERIFY(!form.Run().IsConverting());
        QCOMPARE(form.GetConvertList().Count(), jobsAfter);
        QVERIFY(CancelAndWait(form.Run()));
    }

    // Each window and control by its role and the name a screen reader reads, found where it
    // shows. A control whose caption the background picture paints has that caption as its name,
    // and a label over the painted words, which draws nothing of its own, is tied to it by a label
    // relation: from the label, and from the control too where Qt gives it one (not for item
    // views).
    void ControlsAreNamedAsTheWindowsShowThem_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QByteArray>("control");  // empty: the window itself
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("captionLabel");  // empty: no painted caption
        QTest::addColumn<bool>("controlTellsLabel");

        const QByteArray none;
        QTest::newRow("main window")
            << "main" << none << int(QAccessible::Window) << "テッサロ" << none << false;
        QTest::newRow("list") << "main" << QByteArray("ListViewConvertFile")
                              << int(QAccessible::Table) << "変換リスト" << none << false;
        QTest::newRow("status line") << "main" << QByteArray("LblSituation")
                                     << int(QAccessible::StatusBar) << "" << none << false;

        QTest::newRow("settings") << "config" << none << int(QAccessible::Dialog) << "設定" << none
                                  << false;
        QTest::newRow("settings: carrier")
            << "config" << QByteArray("CBCarrierType") << int(QAccessible::ComboBox) << "キャリア："
            << QByteArray("LblCarrierType") << true;
        QTest::newRow("settings: quality")
            << "config" << QByteArray("CBConvertQuality") << int(QAccessible::ComboBox)
            << "音質設定：" << QByteArray("LblConvertQuality") << true;
        QTest::newRow("settings: folder")
            << "config" << QByteArray("EditSaveDir") << int(QAccessible::EditableText) << "保存先："
            << QByteArray("LblSaveDir") << true;
        QTest::newRow("settings: open folder")
            << "config" << QByteArray("CBOpenDir") << int(QAccessible::CheckBox)
            << "変換後に保存先を開く" << QByteArray("LblOpenDir") << true;
        // Its text is its own, drawn by the check box.
        QTest::newRow("settings: several at once")
            << "config" << QByteArray("CBParallel") << int(QAccessible::CheckBox)
            << "複数のファイルを同時に変換する" << none << false;
        QTest::newRow("settings: loudness")
            << "config" << QByteArray("CBLoudness") << int(QAccessible::CheckBox)
            << "音量をそろえる" << none << false;
        QTest::newRow("settings: keyboard")
            << "config" << QByteArray("CBKeyboard") << int(QAccessible::CheckBox)
            << "ボタンをキーボードでも操作する" << none << false;
        QTest::newRow("settings: taken name")
            << "config" << QByteArray("CBExisting") << int(QAccessible::ComboBox)
            << "同じ名前のファイルがあるとき：" << QByteArray("LblExisting") << true;

        QTest::newRow("chapters") << "dvd" << none << int(QAccessible::Dialog)
                                  << "チャプター選択画面" << none << false;
        QTest::newRow("chapters: drive")
            << "dvd" << QByteArray("CBDriveList") << int(QAccessible::ComboBox) << "ドライブ"
            << QByteArray("LblDriveList") << true;
        QTest::newRow("chapters: chapters")
            << "dvd" << QByteArray("LBChapter") << int(QAccessible::List) << "チャプター"
            << QByteArray("LblChapter") << false;
    }

    void ControlsAreNamedAsTheWindowsShowThem() {
        QFETCH(QString, window);
        QFETCH(QByteArray, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QByteArray, captionLabel);
        QFETCH(bool, controlTellsLabel);

        TChapterDiscovery chapters(&Probe);
        chapters.Refresh(false);
        TFormMain form(Docs.path());
        TFormConfig config(&form);
        TFormSelectDVD dvd(chapters, &form);
        QWidget* shown = window == "main"     ? static_cast<QWidget*>(&form)
                         : window == "config" ? static_cast<QWidget*>(&config)
                                              : static_cast<QWidget*>(&dvd);
        // Shown, as the user sees it: the background pictures come in when a window is shown.
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QWidget* widget = control.isEmpty() ? shown : Control<QWidget>(*shown, control.constData());
        QAccessibleInterface* accessible = Accessible(widget);
        QCOMPARE(accessible->role(), QAccessible::Role(role));
        QString read = name;
#ifdef Q_OS_UNIX
        // On Linux a combo box says its caption and its value in its name: Orca reads a label
        // relation instead of the name and finds no value of a Qt combo box, so the box does
        // not tell the label.
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            QVERIFY(!box->currentText().isEmpty());
            read = name + u' ' + box->currentText();
            controlTellsLabel = false;
        }
#endif
        QCOMPARE(accessible->text(QAccessible::Name), read);
        // Where a screen reader walking the window's children finds it.
        if (!widget->isWindow()) QVERIFY(Accessible(shown)->indexOfChild(accessible) >= 0);

        const auto labels = accessible->relations(QAccessible::Label);
        if (captionLabel.isEmpty()) {
            QVERIFY(labels.isEmpty());
            return;
        }
        auto* label = Control<QLabel>(*shown, captionLabel.constData());
        QAccessibleInterface* labelAccessible = Accessible(label);
        QCOMPARE(labelAccessible->role(), QAccessible::StaticText);
        QCOMPARE(labelAccessible->text(QAccessible::Name), name);
        const auto labelled = labelAccessible->relations(QAccessible::Labelled);
        QCOMPARE(labelled.size(), 1);
        QCOMPARE(labelled.first().first, accessible);
        if (controlTellsLabel) {
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first, labelAccessible);
        } else {
            QVERIFY(labels.isEmpty());
        }

        // The label lies over the painted words and draws nothing over them.
        const QImage withLabel = Pixels(*shown, label->geometry());
        QVERIFY2(InkPixels(withLabel) >= 20, "no painted words under the caption's label");
        label->hide();
        QCOMPARE(Pixels(*shown, label->geometry()), withLabel);
    }

    // On Linux a combo box tells each change of its entry as a new name, caption and value,
    // before Qt tells the value change (the entry's position), so that a screen reader reading
    // the box then reads the new entry; and it tells its name again when it takes the focus, for
    // an entry the window chose while the box's signals were blocked.
    void ComboBoxTellsCaptionAndValueOnEachChange_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QStringList>("toldOnDown");

        QTest::newRow("carrier") << "config" << QByteArray("CBCarrierType")
                                 << QStringList{": キャリア： au", " value: 1"};
        QTest::newRow("quality") << "config" << QByteArray("CBConvertQuality")
                                 << QStringList{": 音質設定： [ 3GPP ]高音質", " value: 1"};
        QTest::newRow("drive") << "dvd" << QByteArray("CBDriveList")
                               << QStringList{": ドライブ " + Native(Docs.path()) + "/[ドライブ2]",
                                              " value: 1"};
    }

    void ComboBoxTellsCaptionAndValueOnEachChange() {
#ifndef Q_OS_UNIX
        QSKIP("Qt's own combo box, whose caption and value screen readers read apart");
#else
        QFETCH(QString, window);
        QFETCH(QByteArray, control);
        QFETCH(QStringList, toldOnDown);

        // A second drive, without a disc: its entry is its root.
        Probe.DriveSet << TFakeOpticalDriveProbe::TDrive{Native(Docs.path()) + QStringLiteral("/"),
                                                         QStringLiteral("ドライブ2"), false};
        TScriptedDialogs dialogs;
        TChapterDiscovery chapters(&Probe);
        chapters.Refresh(false);
        TFormMain form(Docs.path());
        TFormConfig config(&form);
        TFormSelectDVD dvd(chapters, &form);
        QWidget* shown = window == "config" ? static_cast<QWidget*>(&config) : &dvd;
        auto* box = Control<QComboBox>(*shown, control.constData());
        TToldNameChanges told;
        shown->show();
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        box->setCurrentIndex(0);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // What this box told: "combo NAME: TEXT" and "combo NAME value: N" without "combo NAME".
        const QString prefix = QStringLiteral("combo ") + QLatin1String(control);
        const auto toldOfBox = [&] {
            QStringList of = told.Of(prefix);
            for (QString& each : of) each.remove(0, prefix.size());
            return of;
        };
        QVERIFY(
            toldOfBox().contains(QStringLiteral(": ") + Accessible(box)->text(QAccessible::Name)));

        const qsizetype before = toldOfBox().size();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(toldOfBox().mid(before), toldOnDown);
        QCOMPARE(Accessible(box)->text(QAccessible::Value), box->currentText());
        QCOMPARE(Accessible(box)->valueInterface()->currentValue().toInt(), 1);
#endif
    }

    // The chapter list, when the focus comes, reads as its caption and the chosen chapter: the
    // first chosen one is the list's current entry, which a screen reader reads with the list.
    void ChapterListSaysItsCaptionAndTheChosenChapter() {
        TScriptedDialogs dialogs;
        TChapterDiscovery chapters(&Probe);
        chapters.Refresh(false);
        // The second of the list, which is not always the first in the folder.
        chapters.SetAllChaptersSelected(false);
        QCOMPARE(chapters.ChapterList().size(), 2);
        chapters.SetChapterSelected(1, true);
        const QString chosen = chapters.ChapterList()[1].Name;
        TFormMain form(Docs.path());
        TFormSelectDVD dvd(chapters, &form);
        auto* list = Control<QListWidget>(dvd, "LBChapter");
        TToldNameChanges told;
        dvd.show();
        dvd.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dvd));
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QAccessibleInterface* accessible = Accessible(list);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("チャプター"));
        // As Orca finds the entry it reads with the list: the child in the focused state.
        QAccessibleInterface* current = nullptr;
        for (int i = 0; i < accessible->childCount(); ++i)
            if (accessible->child(i)->state().focused) current = accessible->child(i);
        QVERIFY(current);
        QCOMPARE(current->text(QAccessible::Name), chosen);
        QVERIFY(current->state().selected);
    }

    // The status line reads the text it shows, with what it is as its description; each change
    // of the text is told once. A row's status cell reads its status, with the share while it
    // converts, and each change is told on that cell. The converter stops at a known share until
    // the test lets it go on.
    void StatusLineAndRowsTellTheirChanges() {
        QTemporaryDir work;
        const QString gate = work.filePath(QStringLiteral("go"));
        const QByteArray banner =
            "Input #0, wav, from 'long.wav':\n  Duration: 00:01:40.00, bitrate: 1411 kb/s\n";
        const QByteArray script = "err:" + banner.toHex() +
                                  " emit:" + QByteArray("out_time=00:00:45.000000\n").toHex() +
                                  " await:" + QFile::encodeName(gate);
        const QString source = Source(work, QStringLiteral("long.wav"), script);

        TToldNameChanges told;
        TScriptedDialogs dialogs;
        TFormMain form(Docs.path());
        form.Run().ConverterProgram = FakeConverterProgram();
        form.GetConvertList().SaveDir = Native(work.path() + u'/');
        form.GetConvertList().OpenDir = false;
        form.AddConvertFile(source);
        form.RefreshListView();
        auto* label = Control<QLabel>(form, "LblSituation");
        QAccessibleInterface* situation = Accessible(label);
        QAccessibleInterface* status = Accessible(Control<QTableView>(form, "ListViewConvertFile"))
                                           ->tableInterface()
                                           ->cellAt(0, 1);
        QCOMPARE(situation->text(QAccessible::Description), QStringLiteral("変換状況"));
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("変換待ち"));

        Accessible(Control<TPNGButton>(form, "PngBtnConvertMovie"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        const QString position = QStringLiteral("00時間00分45秒までのファイルを変換完了 (45%)");
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), position, 20000);
        QCOMPARE(situation->text(QAccessible::Name), position);
        QCOMPARE(situation->text(QAccessible::Description), QStringLiteral("変換状況"));
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("変換中 45%"));

        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(!form.Run().IsConverting(), 20000);
        QCOMPARE(dialogs.Texts(), QStringList{Msg::Complete});
        QCOMPARE(label->text(), QString());
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("変換完了"));

        // Joined, so that a failure shows what was told.
        QCOMPARE(told.Of(QStringLiteral("cell")).join(u'|'),
                 QStringLiteral("cell 0,1: 変換中|cell 0,1: 変換中 45%|cell 0,1: 変換完了"));
        // Every text the line showed was told, and nothing was told that did not change it.
        const QStringList lines = told.Of(QStringLiteral("status"));
        QVERIFY2(lines.contains(QStringLiteral("status: ") + position),
                 qPrintable(lines.join('|')));
        QCOMPARE(lines.constLast(), QStringLiteral("status: "));
        for (int i = 1; i < lines.size(); ++i) QVERIFY(lines[i] != lines[i - 1]);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
