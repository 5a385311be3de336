// The settings dialog as the user works it: real widgets offscreen, a real config.ini in a
// temporary documents folder, clicks and keys through Qt's input path.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "assets/UserMessages.h"
#include "conversion/ConvertPresets.h"
#include "conversion/ThConvertInfo.h"
#include "settings/TSettingsStore.h"
#include "settings/UnitConfig.h"
#include "tests/support/TestSupport.h"
#include "widgets/TPNGButton.h"

namespace {

// The ten entries of the quality list in display order. Positions 0 to 4 are the 3GPP entries with
// the codes 1 to 5, positions 5 to 9 the 3GPP2 entries with the codes 7 to 11; no entry has the
// code 0, 6 or 12. Tests take `mid(0, 5)` for the docomo list and `mid(0, 10)` for the au list, so
// the order matters.
const QStringList QualityTexts = {
    QStringLiteral("[ 3GPP ]最高音質"), QStringLiteral("[ 3GPP ]高音質"),
    QStringLiteral("[ 3GPP ]標準音質"), QStringLiteral("[ 3GPP ]低音質"),
    QStringLiteral("[ 3GPP ]最低音質"), QStringLiteral("[ 3GPP2 ]最高音質"),
    QStringLiteral("[ 3GPP2 ]高音質"),  QStringLiteral("[ 3GPP2 ]標準音質"),
    QStringLiteral("[ 3GPP2 ]低音質"),  QStringLiteral("[ 3GPP2 ]最低音質"),
};

QStringList ItemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Builds the [CONF] section with the four described keys. It ends in a line feed, so a test can
// append a further key and still have it in the same section. The arguments go in one after
// another, so `saveDir` must hold no `%` followed by a digit: the last `arg` would fill that in
// instead.
QByteArray ConfigText(int carrier, int quality, const QString& saveDir, bool openDir) {
    return QStringLiteral("[CONF]\nCARRIER=%1\nQUALITY=%2\nSAVEDIR=%3\nOPENDIR=%4\n")
        .arg(carrier)
        .arg(quality)
        .arg(saveDir)
        .arg(openDir ? 1 : 0)
        .toUtf8();
}

// These lookups name each control once, by the object name the form gives it. They take the form
// rather than keep pointers, as every test builds its own dialog.
QComboBox* Carrier(const QWidget& form) {
    return Control<QComboBox>(form, "CBCarrierType");
}
QComboBox* Quality(const QWidget& form) {
    return Control<QComboBox>(form, "CBConvertQuality");
}
QLineEdit* SaveDir(const QWidget& form) {
    return Control<QLineEdit>(form, "EditSaveDir");
}
QCheckBox* OpenDirBox(const QWidget& form) {
    return Control<QCheckBox>(form, "CBOpenDir");
}
QLabel* OpenDirLabel(const QWidget& form) {
    return Control<QLabel>(form, "LblOpenDir");
}
QCheckBox* ParallelBox(const QWidget& form) {
    return Control<QCheckBox>(form, "CBParallel");
}
QCheckBox* LoudnessBox(const QWidget& form) {
    return Control<QCheckBox>(form, "CBLoudness");
}
QCheckBox* KeyboardBox(const QWidget& form) {
    return Control<QCheckBox>(form, "CBKeyboard");
}
QComboBox* Existing(const QWidget& form) {
    return Control<QComboBox>(form, "CBExisting");
}

// The client size of the dialog, grown downward from the described 470 × 273 for the rows of
// loudness, the keyboard and a taken output name.
const QSize ConfigClientSize(470, 364);

// What the open dialog shows.
struct TShown {
    // -2 is a value no combo box reports, since its lowest index is -1. A reading that was never
    // taken can't pass for "no entry selected".
    int Carrier = -2;
    int Quality = -2;  // -1: no entry selected
    QStringList QualityTexts;
    QString SaveDir;
    bool OpenDir = false;
};
TShown ShownBy(const QWidget& form) {
    // The values go in by position, so they must follow the order of the members in TShown. The
    // calls reach the lookups above, not the members of the same names, because this function is
    // outside the struct.
    return {Carrier(form)->currentIndex(), Quality(form)->currentIndex(), ItemTexts(Quality(form)),
            SaveDir(form)->text(), OpenDirBox(form)->isChecked()};
}

}  // namespace

// Each test, and each row of a test with a `_data` function, gets its own documents folder and
// store from `init`. The usual course is to write config.ini, load it as a starting application
// would, work the dialog from inside its modal loop, and then compare what was shown, what the
// list holds in memory and what a second load reads from disk.
class TestUnitConfig : public QObject {
    Q_OBJECT

  private:
    // Held by pointer so that `init` can put a new folder in place for each run and `cleanup` can
    // delete it; QTemporaryDir removes its folder from disk when it is destroyed.
    std::unique_ptr<QTemporaryDir> Documents;
    // The store the dialog saves through. Tests read back with another one, so a value seen after
    // OK has really passed through the file.
    TSettingsStore Store;

    QString DocumentsPath() const { return Documents->path() + QStringLiteral("/"); }
    // The bytes go out untranslated, as the file isn't opened in text mode, and the file is closed
    // on return, so a load right after sees all of them. A failed QVERIFY leaves only this helper:
    // the test is marked as failed but runs on.
    void WriteConfig(const QByteArray& bytes) {
        QFile file(Store.ConfigPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A missing file and an empty one both give an empty array. Where the difference counts, the
    // test also asks `QFile::exists`.
    QByteArray ReadConfig() const {
        QFile file(Store.ConfigPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the next start of the application would have in memory.
    ThConvertInfoObjectList LoadAsAtStart() const {
        // A store of its own, set up from the same documents folder, keeps anything `Store` holds
        // in memory out of the result.
        ThConvertInfoObjectList list;
        TSettingsStore store;
        store.InitDirectories(Documents->path());
        store.LoadConfig(list);
        return list;
    }
    // Shows the dialog modally the way the settings button does; `whileOpen` runs inside the
    // modal loop and must close it. Should it not, the dialog is closed here so no test hangs.
    bool RunWhileOpen(TFormConfig& form, ThConvertInfoObjectList& list,
                      const std::function<void()>& whileOpen) {
        // Tells a dialog that `whileOpen` closed from one that had to be closed here; it becomes
        // the return value, so a test wraps the call in QVERIFY.
        bool leftOpen = false;
        // The timer has to be set before the dialog is run, since that call blocks until the
        // dialog closes. With a delay of 0 it fires once the modal loop handles events. Capturing
        // locals by reference works because this function is still on the stack then. A QVERIFY
        // within `whileOpen` would leave only the lambda, which is why tests copy readings to
        // locals and compare them afterwards.
        QTimer::singleShot(0, &form, [&] {
            whileOpen();
            if (form.isVisible()) {
                leftOpen = true;
                // Ends the modal loop without going through either button, so neither OK nor
                // Cancel is simulated.
                form.done(QDialog::Rejected);
            }
        });
        RunConfigDialog(form, list, Store);
        return !leftOpen;
    }
    // Shows the dialog, notes what it shows and cancels.
    TShown ShowAndCancel(TFormConfig& form, ThConvertInfoObjectList& list) {
        // Filled inside the modal loop, before the click on Cancel, so it describes the open
        // dialog.
        TShown shown;
        const bool closed = RunWhileOpen(form, list, [&] {
            shown = ShownBy(form);
            ClickButton(form, "PngBtnCancel");
        });
        // Only a warning, as the return value is taken by the readings; these are still valid when
        // Cancel fails to close the dialog.
        if (!closed) qWarning("the dialog did not close on Cancel");
        return shown;
    }

  private slots:
    void init() {
        // Runs before every test function and every data row, so no row sees a config.ini left by
        // another.
        Documents = std::make_unique<QTemporaryDir>();
        QVERIFY(Documents->isValid());
        // A fresh store drops what the previous row set. It must be given its directories before
        // `ConfigPath` or `DataDir` is used.
        Store = TSettingsStore();
        Store.InitDirectories(Documents->path());
    }

    void cleanup() {
        // One test leaves config.ini read-only, and some platforms refuse to delete such a file,
        // which would leave the temporary folder behind. This has to come before the folder is
        // released. Where there is no file the call fails, and that is ignored.
        QFile::setPermissions(Store.ConfigPath(), QFile::ReadOwner | QFile::WriteOwner);
        Documents.reset();
    }

    // What a config.ini shows at the first showing, and what OK without any change writes back.
    void OkStoresWhatIsShown_data() {
        QTest::addColumn<QByteArray>("config");  // empty: no config.ini
        QTest::addColumn<int>("shownCarrier");
        QTest::addColumn<int>("shownCount");
        QTest::addColumn<int>("shownQuality");  // -1: no entry selected
        QTest::addColumn<int>("storedCarrier");
        QTest::addColumn<int>("storedQuality");

        // Without a file the carrier is 0 and the code 2, the second entry, so position 1 is
        // shown. OK then creates the file with these values.
        QTest::newRow("no file: defaults") << QByteArray() << 0 << 5 << 1 << 0 << 2;
        // Code 8 belongs to position 6, which the five docomo entries don't reach, so nothing is
        // selected. OK with no selection leaves the code at 8 rather than replacing it.
        QTest::newRow("docomo with a 3GPP2 code")
            << ConfigText(0, 8, "/x/", true) << 0 << 5 << -1 << 0 << 8;
        // For 3GPP the position is the code less 1: 3 gives 2.
        QTest::newRow("au, standard 3GPP")
            << ConfigText(1, 3, "/x/", true) << 1 << 10 << 2 << 1 << 3;
        // For 3GPP2 the position is the code less 2, because 6 is skipped: 11 gives 9, the last
        // entry.
        QTest::newRow("au, lowest 3GPP2")
            << ConfigText(1, 11, "/x/", true) << 1 << 10 << 9 << 1 << 11;
        // Carrier 2 is no entry and code 0 is no quality. A new dialog falls back to the first of
        // each, and OK stores what it shows: carrier 0 and code 1. The next rows do the same with
        // the gap at 6, the first code past the end and the largest value of a byte.
        QTest::newRow("odd carrier, code 0")
            << ConfigText(2, 0, "/x/", true) << 0 << 5 << 0 << 0 << 1;
        QTest::newRow("odd carrier, code 6")
            << ConfigText(2, 6, "/x/", true) << 0 << 5 << 0 << 0 << 1;
        QTest::newRow("odd carrier, code 12")
            << ConfigText(2, 12, "/x/", true) << 0 << 5 << 0 << 0 << 1;
        QTest::newRow("carrier 255, code 255")
            << ConfigText(255, 255, "/x/", false) << 0 << 5 << 0 << 0 << 1;
    }

    void OkStoresWhatIsShown() {
        QFETCH(QByteArray, config);
        QFETCH(int, shownCarrier);
        QFETCH(int, shownCount);
        QFETCH(int, shownQuality);
        QFETCH(int, storedCarrier);
        QFETCH(int, storedQuality);
        // The "no file" row must really have no file; writing an empty one would test something
        // else.
        if (!config.isEmpty()) WriteConfig(config);
        ThConvertInfoObjectList list = LoadAsAtStart();
        // Copied before the dialog runs, because OK writes into `list` and comparing with the list
        // itself afterwards would prove nothing.
        const QString saveDir = list.SaveDir;
        const bool openDir = list.OpenDir;

        // Takes the place of message boxes and folder choosers and records each in `Shown`; this
        // test expects none.
        TScriptedDialogs dialogs;
        TFormConfig form;
        int carrier = -2, quality = -2;
        QStringList texts;
        QString folderText;
        // Starts as the opposite of the expected state, so the comparison fails if the box was
        // never read.
        bool boxTicked = !openDir;
        QVERIFY(RunWhileOpen(form, list, [&] {
            carrier = Carrier(form)->currentIndex();
            quality = Quality(form)->currentIndex();
            texts = ItemTexts(Quality(form));
            folderText = SaveDir(form)->text();
            boxTicked = OpenDirBox(form)->isChecked();
            ClickButton(form, "PngBtnOK");
        }));

        QCOMPARE(carrier, shownCarrier);
        QCOMPARE(texts, QualityTexts.mid(0, shownCount));
        QCOMPARE(quality, shownQuality);
        QCOMPARE(folderText, saveDir);
        QCOMPARE(boxTicked, openDir);
        QVERIFY(form.Selected());
        QCOMPARE(dialogs.Shown.size(), 0);
        QVERIFY(QFile::exists(Store.ConfigPath()));
        // Both the file and the list in memory are checked: OK must change the running application
        // as well as the next start.
        const ThConvertInfoObjectList saved = LoadAsAtStart();
        QCOMPARE(int(saved.CarrierType), storedCarrier);
        QCOMPARE(int(saved.ConvertQuality), storedQuality);
        QCOMPARE(saved.SaveDir, saveDir);
        QCOMPARE(saved.OpenDir, openDir);
        QCOMPARE(int(list.CarrierType), storedCarrier);
        QCOMPARE(int(list.ConvertQuality), storedQuality);
    }

    // Looks at a dialog that has not been shown, so these are the texts and states the constructor
    // sets, before any settings are applied.
    void CarrierTexts() {
        TFormConfig form;
        QCOMPARE(ItemTexts(Carrier(form)),
                 QStringList({QStringLiteral("docomo / SoftBank"), QStringLiteral("au")}));
        QCOMPARE(Carrier(form)->currentIndex(), 0);
        QVERIFY(!Carrier(form)->isEditable());
        QVERIFY(!Quality(form)->isEditable());
        QVERIFY(SaveDir(form)->isReadOnly());
        QCOMPARE(form.windowTitle(), QStringLiteral("設定"));
        // Equal minimum and maximum sizes mean the user can't resize the dialog.
        QCOMPARE(form.minimumSize(), ConfigClientSize);
        QCOMPARE(form.maximumSize(), ConfigClientSize);
        // In the order of the setting's values 0, 1 and 2.
        QCOMPARE(ItemTexts(Existing(form)),
                 QStringList({QStringLiteral("別の名前で保存する"), QStringLiteral("変換しない"),
                              QStringLiteral("置き換える")}));
        QCOMPARE(Existing(form)->currentIndex(), 0);
        QVERIFY(!Existing(form)->isEditable());
    }

    // The described controls keep their places; OK and キャンセル moved down with the bottom
    // edge, keeping their sizes and their distance to the bottom and the right edge.
    void DescribedControlsKeepTheirPlaces() {
        TFormConfig form;
        const QList<std::pair<const char*, QRect>> places = {
            {"CBCarrierType", {120, 29, 137, 20}}, {"CBConvertQuality", {120, 91, 201, 20}},
            {"EditSaveDir", {105, 160, 251, 20}},  {"PngBtnSelectDir", {365, 155, 65, 32}},
            {"CBOpenDir", {105, 188, 16, 17}},     {"LblOpenDir", {121, 189, 151, 15}},
            {"CBParallel", {105, 205, 210, 17}},
        };
        for (const auto& [name, place] : places)
            QCOMPARE(Control<QWidget>(form, name)->geometry(), place);
        // The rows added below make the form 364 - 273 = 91 pixels taller. OK and キャンセル therefore
        // start at 231 + 91 = 322 and end at 360, 4 pixels above the bottom edge.
        const int grown = ConfigClientSize.height() - 273;
        QCOMPARE(Control<QWidget>(form, "PngBtnOK")->geometry(), QRect(289, 231 + grown, 65, 38));
        QCOMPARE(Control<QWidget>(form, "PngBtnCancel")->geometry(),
                 QRect(372, 231 + grown, 86, 38));
        // The background is larger than the client area by as much as before.
        QCOMPARE(Control<QWidget>(form, "ImageBG")->geometry(),
                 QRect(0, 0, ConfigClientSize.width() + 4, ConfigClientSize.height() + 4));
    }

    // Odd settings leave the lists as the last closing left them.
    void LaterShowingKeepsLastState_data() {
        QTest::addColumn<int>("firstCarrier");
        QTest::addColumn<int>("firstCode");
        QTest::addColumn<int>("carrier");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("shownCarrier");
        QTest::addColumn<int>("shownQuality");

        // Code 9 puts the first showing at position 7 of the au list. Carrier 2 and code 0 then
        // select nothing of their own, so au and position 7 stay.
        QTest::newRow("odd carrier and code keep au and its 3GPP2 entry")
            << 1 << 9 << 2 << 0 << 1 << 7;
        // Position 7 is remembered, but carrier 0 cuts the list to five entries and code 6 names
        // none, so the first entry is selected instead.
        QTest::newRow("remembered position beyond the docomo list gives the first")
            << 1 << 9 << 0 << 6 << 0 << 0;
        // Code 8 has no docomo entry, so the first showing ends with -1. Code 12 gives no position
        // either, and -1 is kept although the au list is longer.
        QTest::newRow("remembered none stays none") << 0 << 8 << 1 << 12 << 1 << -1;
        // Code 4 has an entry at position 3, so the remembered 7 plays no part.
        QTest::newRow("valid code overrides the remembered position") << 1 << 9 << 1 << 4 << 1 << 3;
    }

    void LaterShowingKeepsLastState() {
        QFETCH(int, firstCarrier);
        QFETCH(int, firstCode);
        QFETCH(int, carrier);
        QFETCH(int, code);
        QFETCH(int, shownCarrier);
        QFETCH(int, shownQuality);
        // The settings go straight into the list, so no config.ini is needed; Cancel doesn't write
        // one.
        ThConvertInfoObjectList list;
        list.CarrierType = static_cast<std::uint8_t>(firstCarrier);
        list.ConvertQuality = static_cast<std::uint8_t>(firstCode);
        // The same form must serve both showings, since what is remembered lives in its combo
        // boxes. A second form would behave as at a first showing.
        TFormConfig form;
        // Cancel is enough here: the state of the lists is kept however the dialog closes, while
        // the settings stay untouched.
        QVERIFY(RunWhileOpen(form, list, [&] { ClickButton(form, "PngBtnCancel"); }));
        QVERIFY(!form.Selected());

        list.CarrierType = static_cast<std::uint8_t>(carrier);
        list.ConvertQuality = static_cast<std::uint8_t>(code);
        const TShown shown = ShowAndCancel(form, list);
        QCOMPARE(shown.Carrier, shownCarrier);
        QCOMPARE(shown.Quality, shownQuality);
        QCOMPARE(int(list.CarrierType), carrier);  // showing changes nothing
        QCOMPARE(int(list.ConvertQuality), code);
    }

    // The user's pick of a carrier rebuilds the quality list; the keyboard's arrow keys are
    // such a pick.
    void PickingCarrier_data() {
        QTest::addColumn<int>("carrier");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("pickedCount");
        QTest::addColumn<int>("pickedQuality");

        // What carries over is the selected position, not the stored code: code 8 would have an
        // entry at position 6 of the au list, yet the selection stays at none.
        QTest::newRow("docomo, none selected, pick au: still none") << 0 << 8 << 10 << -1;
        QTest::newRow("docomo, low 3GPP, pick au: same entry") << 0 << 4 << 10 << 3;
        // Code 9 is position 7, which the docomo list lacks, so the selection moves to position 0.
        QTest::newRow("au, 3GPP2 entry, pick docomo: highest 3GPP") << 1 << 9 << 5 << 0;
        // Code 5 is position 4, the last one that both lists have.
        QTest::newRow("au, 3GPP entry, pick docomo: same entry") << 1 << 5 << 5 << 4;
    }

    void PickingCarrier() {
        QFETCH(int, carrier);
        QFETCH(int, code);
        QFETCH(int, pickedCount);
        QFETCH(int, pickedQuality);
        ThConvertInfoObjectList list;
        list.CarrierType = static_cast<std::uint8_t>(carrier);
        list.ConvertQuality = static_cast<std::uint8_t>(code);
        TFormConfig form;
        TShown picked;
        int carrierBeforeOK = -1;
        QVERIFY(RunWhileOpen(form, list, [&] {
            // Key input is needed because it makes the combo box emit `activated`, which
            // `setCurrentIndex` doesn't. Down goes from docomo at 0 to au at 1, Up the other way.
            QTest::keyClick(Carrier(form), carrier == 0 ? Qt::Key_Down : Qt::Key_Up);
            picked = ShownBy(form);
            // Read while the dialog is still open, to show that picking a carrier alone doesn't
            // reach the list.
            carrierBeforeOK = list.CarrierType;
            // Selects the last entry of the rebuilt list: position 9, code 11, for au, or position
            // 4, code 5, for docomo.
            Quality(form)->setCurrentIndex(pickedCount - 1);
            ClickButton(form, "PngBtnOK");
        }));

        QCOMPARE(picked.Carrier, 1 - carrier);
        QCOMPARE(picked.QualityTexts, QualityTexts.mid(0, pickedCount));
        QCOMPARE(picked.Quality, pickedQuality);
        // Nothing is stored before OK; then a quality picked by the user sets the code.
        QCOMPARE(carrierBeforeOK, carrier);
        QCOMPARE(int(list.CarrierType), 1 - carrier);
        QCOMPARE(int(list.ConvertQuality), pickedCount == 10 ? 11 : 5);
    }

    // Cancel after changes stores and writes nothing, and the next showing shows the stored
    // settings again.
    void CancelWritesNothing_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("config.ini present") << true;
        QTest::newRow("no config.ini") << false;
    }

    // The file holds a comment line and a section of its own beside [CONF]. The comparison is byte
    // for byte, so even a rewrite with the same values would show if it dropped or moved either.
    void CancelWritesNothing() {
        QFETCH(bool, withFile);
        const QByteArray before =
            withFile ? QByteArray(
                           "; mine\n[CONF]\nCARRIER=0\nQUALITY=4\nSAVEDIR=/music/\n"
                           "OPENDIR=1\n[OTHER]\nA=1\n")
                     : QByteArray();
        if (withFile) WriteConfig(before);
        ThConvertInfoObjectList list = LoadAsAtStart();
        // Loaded separately as the reference, since `list` is the one the dialog could change.
        const ThConvertInfoObjectList loaded = LoadAsAtStart();

        TScriptedDialogs dialogs;
        dialogs.FolderAnswers << QStringLiteral("/elsewhere");
        TFormConfig form;
        QVERIFY(RunWhileOpen(form, list, [&] {
            // The carrier has to change first: position 8 exists only in the ten entries of au,
            // and `setCurrentIndex(8)` on the docomo list would select nothing.
            QTest::keyClick(Carrier(form), Qt::Key_Down);
            Quality(form)->setCurrentIndex(8);
            ClickButton(form, "PngBtnSelectDir");
            QTest::mouseClick(OpenDirBox(form), Qt::LeftButton);
            ClickButton(form, "PngBtnCancel");
        }));

        QVERIFY(!form.Selected());
        QCOMPARE(int(list.CarrierType), loaded.CarrierType);
        QCOMPARE(int(list.ConvertQuality), loaded.ConvertQuality);
        QCOMPARE(list.SaveDir, loaded.SaveDir);
        QCOMPARE(list.OpenDir, loaded.OpenDir);
        // Needed beside the next comparison, which can't tell a missing config.ini from an empty
        // one.
        QCOMPARE(QFile::exists(Store.ConfigPath()), withFile);
        QCOMPARE(ReadConfig(), before);

        // The same form is shown again, so its controls still hold the cancelled changes until the
        // showing sets them anew. Code 4 must come back as position 3, and the default code 2 as
        // position 1.
        const TShown again = ShowAndCancel(form, list);
        QCOMPARE(again.Carrier, 0);
        QCOMPARE(again.Quality, PositionOfCode(loaded.ConvertQuality));
        QCOMPARE(again.SaveDir, loaded.SaveDir);
        QCOMPARE(again.OpenDir, loaded.OpenDir);
    }

    void OkThenNextStartShowsWhatWasSaved() {
        // [KEEP] stands for entries the settings don't know; saving has to carry them over.
        WriteConfig("[CONF]\nCARRIER=0\nQUALITY=2\nSAVEDIR=/music/\nOPENDIR=1\n[KEEP]\nK=v\n");
        ThConvertInfoObjectList list = LoadAsAtStart();
        TScriptedDialogs dialogs;
        dialogs.FolderAnswers << QStringLiteral("/home/ユーザー/音楽");
        {
            // The inner block destroys this form before the second one is built, so the later
            // showing can depend only on the file and not on remembered list positions.
            TFormConfig form;
            QVERIFY(RunWhileOpen(form, list, [&] {
                QTest::keyClick(Carrier(form), Qt::Key_Down);
                Quality(form)->setCurrentIndex(8);
                ClickButton(form, "PngBtnSelectDir");
                // The file has OPENDIR=1, so one click on the label turns the box off, and 0 is
                // what should be saved.
                QTest::mouseClick(OpenDirLabel(form), Qt::LeftButton);
                ClickButton(form, "PngBtnOK");
            }));
            QVERIFY(form.Selected());
        }
        QVERIFY(ReadConfig().contains("[KEEP]\nK=v"));

        ThConvertInfoObjectList next = LoadAsAtStart();
        QCOMPARE(int(next.CarrierType), 1);
        // Position 8 is a 3GPP2 entry, so its code is 8 + 2 = 10.
        QCOMPARE(int(next.ConvertQuality), 10);
        QCOMPARE(next.SaveDir, Native(QStringLiteral("/home/ユーザー/音楽/")));
        QCOMPARE(next.OpenDir, false);
        TFormConfig form;
        const TShown shown = ShowAndCancel(form, next);
        QCOMPARE(shown.Carrier, 1);
        // `value` returns an empty string for -1, so a missing selection fails the comparison
        // instead of reading outside the list.
        QCOMPARE(shown.QualityTexts.value(shown.Quality), QStringLiteral("[ 3GPP2 ]低音質"));
        QCOMPARE(shown.SaveDir, Native(QStringLiteral("/home/ユーザー/音楽/")));
        QVERIFY(!shown.OpenDir);
    }

    void SaveFailureShowsErrorAndKeepsSettings_data() {
        QTest::addColumn<bool>("readOnlyFile");  // else the data folder is missing
        QTest::newRow("read-only config.ini") << true;
        QTest::newRow("data folder missing") << false;
    }

    void SaveFailureShowsErrorAndKeepsSettings() {
        QFETCH(bool, readOnlyFile);
        const QByteArray before = ConfigText(0, 2, "/music/", true);
        if (readOnlyFile) {
            WriteConfig(before);
            // Leaves read bits only, so the file can still be loaded but not opened for writing;
            // `cleanup` gives the write bit back.
            QVERIFY(QFile::setPermissions(Store.ConfigPath(), QFile::ReadOwner | QFile::ReadUser |
                                                                  QFile::ReadGroup |
                                                                  QFile::ReadOther));
        }
        // The settings are loaded before the data folder is removed, so the missing folder affects
        // only the saving.
        ThConvertInfoObjectList list = LoadAsAtStart();
        if (!readOnlyFile) QVERIFY(QDir(Store.DataDir).removeRecursively());

        TScriptedDialogs dialogs;
        TFormConfig form;
        QVERIFY(RunWhileOpen(form, list, [&] {
            QTest::keyClick(Carrier(form), Qt::Key_Down);
            Quality(form)->setCurrentIndex(6);
            ClickButton(form, "PngBtnOK");
        }));

        // Exactly one box: the failure is reported once and nothing else is asked.
        QCOMPARE(dialogs.Shown.size(), 1);
        QCOMPARE(dialogs.Shown[0].Kind, TScriptedDialogs::Error);
        QCOMPARE(dialogs.Shown[0].Caption, QStringLiteral("テッサロ"));
        QCOMPARE(dialogs.Shown[0].Text,
                 Msg::CannotWrite.arg(Native(DocumentsPath() + "TESSARO/config.ini")));
        // The new settings stay in the list for the current run although they could not be
        // written: carrier 1, and position 6, which is code 8.
        QCOMPARE(int(list.CarrierType), 1);
        QCOMPARE(int(list.ConvertQuality), 8);
        // The failed save leaves the read-only file as it was, byte for byte, and creates no file
        // where the folder is gone.
        QCOMPARE(ReadConfig(), readOnlyFile ? before : QByteArray());
    }

    void FolderChooser_data() {
        QTest::addColumn<QString>("answer");   // empty: the user cancels
        QTest::addColumn<QString>("shown");    // the chosen folder is shown the platform's way
        QTest::addColumn<QString>("refusal");  // the box that refuses the folder, if any
        QTest::newRow("folder gets a delimiter")
            << "/home/u/music" << Native("/home/u/music/") << "";
        // In Shift_JIS the second byte of 表 is 0x5C, the code of the backslash. A test for a
        // closing delimiter made on such bytes would take this name as already ended.
        QTest::newRow("ending in 表") << "/data/一覧表" << Native("/data/一覧表/") << "";
        // The root already ends in a delimiter, so none is added.
        QTest::newRow("root keeps one delimiter") << "/" << Native("/") << "";
        QTest::newRow("cancel changes nothing") << ""
                                                << "/old/"
                                                << "";
        // config.ini keeps the folder on one line, and a path handed to the system ends at a
        // NUL: such a folder would be read back or used cut short.
        QTest::newRow("line feed in the name") << "/home/u/a\nb"
                                               << "/old/" << Msg::SaveDirUnusableName;
        QTest::newRow("carriage return in the name") << "/home/u/a\r"
                                                     << "/old/" << Msg::SaveDirUnusableName;
        // Put together from pieces because a plain string literal would be cut at the NUL when it
        // is converted.
        QTest::newRow("NUL in the name") << QString("/tmp/x") + QChar(u'\0') + "y"
                                         << "/old/" << Msg::SaveDirUnusableName;
    }

    void FolderChooser() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        ThConvertInfoObjectList list;
        list.SaveDir = QStringLiteral("/old/");
        TScriptedDialogs dialogs;
        // An empty row queues no answer, and the chooser then acts as if the user had cancelled.
        if (!answer.isEmpty()) dialogs.FolderAnswers << answer;
        TFormConfig form;
        QString shownAfterChoice, storedBeforeOK;
        QVERIFY(RunWhileOpen(form, list, [&] {
            ClickButton(form, "PngBtnSelectDir");
            shownAfterChoice = SaveDir(form)->text();
            // Taken after the choice but before the dialog closes: the new folder may be in the
            // edit field by now, but not yet in the settings.
            storedBeforeOK = list.SaveDir;
            ClickButton(form, "PngBtnCancel");
        }));

        // The chooser itself is recorded as the first entry. A refused folder adds a second, the
        // message box.
        QCOMPARE(dialogs.Shown.size(), refusal.isEmpty() ? 1 : 2);
        QCOMPARE(dialogs.Shown[0].Kind, TScriptedDialogs::Folder);
        QCOMPARE(dialogs.Shown[0].Caption, Msg::ChooseSaveDir);
        if (!refusal.isEmpty()) {
            QCOMPARE(dialogs.Shown[1].Kind, TScriptedDialogs::Info);
            QCOMPARE(dialogs.Shown[1].Caption, Msg::InfoCaption);
            QCOMPARE(dialogs.Shown[1].Text, refusal);
        }
        QCOMPARE(shownAfterChoice, shown);
        QCOMPARE(storedBeforeOK, QStringLiteral("/old/"));  // only OK stores it
    }

    // config.ini gives a value back cut to 2047 bytes of the system's encoding: a longer folder
    // would come back as another one, which does not exist. It is refused, and the old one stays.
    void FolderIsTakenOnlyWhereItSavesWhole_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("taken");
        // The slash and 2,045 letters make 2,046 bytes, and the delimiter added on choosing makes
        // 2,047. One more letter gives 2,048 and is refused. The 1,100 characters of the last row
        // take three bytes each in UTF-8, 3,300 in all, so a limit counted in characters would let
        // them through.
        const QString longest = "/" + QString(2045, 'd');  // 2047 bytes with its delimiter
        QTest::newRow("2,047 bytes with its delimiter") << longest << true;
        QTest::newRow("2,048 bytes with its delimiter") << longest + "e" << false;
        // Fewer characters than the limit, but two bytes or more each.
        QTest::newRow("1,100 Japanese characters") << "/" + QString(1100, QChar(u'曲')) << false;
    }

    void FolderIsTakenOnlyWhereItSavesWhole() {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        WriteConfig(ConfigText(0, 2, "/old/", true));
        // Loaded from the file so that "/old/" is both the shown and the stored folder when the
        // choice is refused.
        ThConvertInfoObjectList list = LoadAsAtStart();
        TScriptedDialogs dialogs;
        dialogs.FolderAnswers << answer;
        TFormConfig form;
        QVERIFY(RunWhileOpen(form, list, [&] {
            ClickButton(form, "PngBtnSelectDir");
            // OK is clicked in both cases. After a refusal it stores the folder still shown, which
            // is the old one.
            ClickButton(form, "PngBtnOK");
        }));

        QCOMPARE(dialogs.Shown.size(), taken ? 1 : 2);
        if (!taken) {
            QCOMPARE(dialogs.Shown[1].Kind, TScriptedDialogs::Info);
            QCOMPARE(dialogs.Shown[1].Text, Msg::SaveDirTooLong);
        }
        QCOMPARE(list.SaveDir, taken ? Native(answer + "/") : QStringLiteral("/old/"));
        // The next start has the folder back whole.
        QCOMPARE(LoadAsAtStart().SaveDir, list.SaveDir);
    }

    void LabelTogglesBox() {
        ThConvertInfoObjectList list;
        list.OpenDir = true;
        TFormConfig form;
        // Ticked after: showing, a left click, a left click at the label's far end, a right
        // click, a click on the box itself.
        QList<bool> ticked;
        // Each click is followed by a reading, so a click that toggles twice or not at all shows
        // up at its own place in the list.
        QVERIFY(RunWhileOpen(form, list, [&] {
            ticked << OpenDirBox(form)->isChecked();
            QTest::mouseClick(OpenDirLabel(form), Qt::LeftButton);
            ticked << OpenDirBox(form)->isChecked();
            // The label is 151 by 15 pixels, so this point is near its right edge at half height:
            // the whole label must react, not just its start.
            QTest::mouseClick(OpenDirLabel(form), Qt::LeftButton, {}, QPoint(148, 7));
            ticked << OpenDirBox(form)->isChecked();
            QTest::mouseClick(OpenDirLabel(form), Qt::RightButton);
            ticked << OpenDirBox(form)->isChecked();
            QTest::mouseClick(OpenDirBox(form), Qt::LeftButton);
            ticked << OpenDirBox(form)->isChecked();
            ClickButton(form, "PngBtnCancel");
        }));
        // On at first, off by the left click, on by the click at the far end, still on after the
        // right click, off by the click on the box.
        QCOMPARE(ticked, (QList<bool>{true, false, true, true, false}));
        // The box ended up off, but Cancel was clicked, so the setting keeps its value.
        QCOMPARE(list.OpenDir, true);
    }

    // The settings added to the described ones, from config.ini through the dialog and back: a
    // click on a box or on its text toggles it, a pick in the list changes it, OK keeps the
    // change for the run and the next start, キャンセル drops it.
    void AddedSettingsKeptOnOkDroppedOnCancel_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("before");      // the value in config.ini
        QTest::addColumn<QString>("change");  // "box", "text", "down", "up" or empty
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("after");
        // The three check box settings share the same five cases, and the key in the row name
        // tells them apart in the test output.
        for (const char* key : {"PARALLEL", "LOUDNESS", "KEYBOARD"}) {
            const auto row = [key](const char* name, int before, const char* change, bool ok,
                                   int after) {
                QTest::addRow("%s: %s", key, name)
                    << QByteArray(key) << before << QString::fromLatin1(change) << ok << after;
            };
            row("off, box clicked, OK: on", 0, "box", true, 1);
            row("on, text clicked, OK: off", 1, "text", true, 0);
            row("on, unchanged, OK: on", 1, "", true, 1);
            row("off, box clicked, Cancel: off", 0, "box", false, 0);
            row("on, text clicked, Cancel: on", 1, "text", false, 1);
        }
        // The list setting has three values instead of two, so its rows move one step up or down
        // rather than toggle. The position in the list is the stored value.
        const auto existing = [](const char* name, int before, const char* change, bool ok,
                                 int after) {
            QTest::addRow("EXISTING: %s", name)
                << QByteArray("EXISTING") << before << QString::fromLatin1(change) << ok << after;
        };
        existing("new name, down, OK: not converted", 0, "down", true, 1);
        existing("not converted, down, OK: replaced", 1, "down", true, 2);
        existing("replaced, up, OK: not converted", 2, "up", true, 1);
        existing("replaced, unchanged, OK: replaced", 2, "", true, 2);
        existing("new name, down, Cancel: new name", 0, "down", false, 0);
        existing("replaced, up, Cancel: replaced", 2, "up", false, 2);
    }

    void AddedSettingsKeptOnOkDroppedOnCancel() {
        QFETCH(QByteArray, key);
        QFETCH(int, before);
        QFETCH(QString, change);
        QFETCH(bool, ok);
        QFETCH(int, after);
        // What each of them holds in the list.
        const auto held = [&key](const ThConvertInfoObjectList& list) {
            if (key == "PARALLEL") return int(list.Parallel);
            if (key == "LOUDNESS") return int(list.Loudness);
            if (key == "KEYBOARD") return int(list.Keyboard);
            return int(list.Existing);
        };
        // The tested key directly follows the described ones and so falls in [CONF]; for example
        // "PARALLEL=0" comes after "OPENDIR=1" and before [KEEP].
        const QByteArray config = ConfigText(1, 9, "/music/", true) + key + "=" +
                                  QByteArray::number(before) + "\n[KEEP]\nK=v\n";
        WriteConfig(config);
        ThConvertInfoObjectList list = LoadAsAtStart();
        QCOMPARE(held(list), before);

        TFormConfig form;
        // Null stands for EXISTING, which has a combo box instead. The rows use "box" and "text"
        // only with the three check box keys, so the clicks below always have a box.
        QCheckBox* box = key == "PARALLEL"   ? ParallelBox(form)
                         : key == "LOUDNESS" ? LoudnessBox(form)
                         : key == "KEYBOARD" ? KeyboardBox(form)
                                             : nullptr;
        int shown = -1, changed = -1;
        // Reads the control, not the setting: 0 or 1 for a box, the position for the list.
        const auto value = [&] {
            return box ? int(box->isChecked()) : Existing(form)->currentIndex();
        };
        QVERIFY(RunWhileOpen(form, list, [&] {
            shown = value();
            // A point near the left edge, on the tick mark. The "text" click goes 12 pixels short
            // of the width the box needs, and so lands on the caption.
            if (change == "box") QTest::mouseClick(box, Qt::LeftButton, {}, {8, 8});
            // On the last character of the text.
            if (change == "text")
                QTest::mouseClick(box, Qt::LeftButton, {}, {box->sizeHint().width() - 12, 8});
            if (change == "down") QTest::keyClick(Existing(form), Qt::Key_Down);
            if (change == "up") QTest::keyClick(Existing(form), Qt::Key_Up);
            changed = value();
            ClickButton(form, ok ? "PngBtnOK" : "PngBtnCancel");
        }));

        QCOMPARE(shown, before);
        // Used only for the boxes, where `before` is 0 or 1; EXISTING can be 2, but its rows never
        // toggle.
        const int toggled = 1 - before;
        QCOMPARE(changed, change == "box" || change == "text" ? toggled
                          : change == "down"                  ? before + 1
                          : change == "up"                    ? before - 1
                                                              : before);
        // After OK this is the changed value, after Cancel the old one; the load in the next line
        // has to agree with it.
        QCOMPARE(held(list), after);
        QCOMPARE(held(LoadAsAtStart()), after);
        // After Cancel the whole file must be unchanged, not just the tested key.
        if (!ok) QCOMPARE(ReadConfig(), config);
        // The described keys are saved as ever.
        const ThConvertInfoObjectList next = LoadAsAtStart();
        QCOMPARE(int(next.CarrierType), 1);
        QCOMPARE(int(next.ConvertQuality), 9);
        QCOMPARE(next.SaveDir, QStringLiteral("/music/"));
        QVERIFY(next.OpenDir);
        // Holds after Cancel and also after OK, when the file has been rewritten.
        QVERIFY(ReadConfig().contains("[KEEP]\nK=v\n"));
    }

    // A screen reader names each added check box by its own text, and reads it as a check box.
    void AddedBoxesAreNamedToAssistiveTechnology_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("several at once") << "CBParallel" << Msg::ParallelCaption;
        QTest::newRow("loudness") << "CBLoudness" << Msg::LoudnessCaption;
        QTest::newRow("keyboard") << "CBKeyboard" << Msg::KeyboardCaption;
    }
    void AddedBoxesAreNamedToAssistiveTechnology() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        TFormConfig form;
        // The temporary behind `qPrintable` lives until the end of this statement, which is enough
        // as the name is needed only for the lookup.
        auto* box = Control<QCheckBox>(form, qPrintable(name));
        QCOMPARE(box->text(), caption);
        // Qt owns the returned interface, so it isn't deleted here. It can be null, hence the
        // check before its use.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QCOMPARE(accessible->text(QAccessible::Name), caption);
    }

    // Every control and caption label lies inside the form and over no other (a click there
    // would reach the wrong one), and each check box has room for its whole text.
    void NoControlCoversAnother() {
        TFormConfig form;
        QList<QWidget*> controls;
        // Only direct children count: the inner parts of a combo box lie within it and would be
        // reported as overlaps. The background is left out because it covers the whole form.
        for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control->objectName() != "ImageBG") controls << control;
        // Makes sure the search found the added controls. If one were placed inside another
        // widget, it would drop out of the list and its overlaps would go unnoticed.
        for (QWidget* added :
             {static_cast<QWidget*>(LoudnessBox(form)), static_cast<QWidget*>(KeyboardBox(form)),
              static_cast<QWidget*>(Existing(form)), Control<QWidget>(form, "LblExisting")})
            QVERIFY(controls.contains(added));
        for (int i = 0; i < controls.size(); ++i) {
            const QRect place = controls[i]->geometry();
            QVERIFY2(form.rect().contains(place), qPrintable(controls[i]->objectName()));
            // The size hint is the width Qt needs for the tick mark and the full caption in the
            // current font. Boxes without a text are passed over.
            if (auto* box = qobject_cast<QCheckBox*>(controls[i]); box && !box->text().isEmpty())
                QVERIFY2(place.width() >= box->sizeHint().width(), qPrintable(box->objectName()));
            // Each pair is compared once. Controls that merely touch don't count: CBOpenDir covers
            // the columns 105 to 120 and LblOpenDir starts at 121, so their rectangles don't
            // intersect.
            for (int k = i + 1; k < controls.size(); ++k)
                QVERIFY2(!controls[k]->geometry().intersects(place),
                         qPrintable(controls[i]->objectName() + " / " + controls[k]->objectName()));
        }
    }

    // Neither Escape nor Enter presses OK or Cancel; a close from the window manager closes
    // without storing and leaves Selected as the last OK or Cancel set it.
    void KeysDoNothingAndWindowCloseStoresNothing() {
        ThConvertInfoObjectList list;
        list.CarrierType = 0;
        list.ConvertQuality = 2;
        TFormConfig form;
        // A first showing closed with OK sets `Selected` to true and writes the file, so the
        // second one can show that a plain close changes neither the flag nor the settings.
        QVERIFY(RunWhileOpen(form, list, [&] { ClickButton(form, "PngBtnOK"); }));
        QVERIFY(form.Selected());
        const QByteArray written = ReadConfig();
        QVERIFY(!written.isEmpty());

        bool openAfterKeys = false;
        QVERIFY(RunWhileOpen(form, list, [&] {
            // An unsaved change to position 4, code 5. If a key or the close were to store it, the
            // code would no longer be 2 at the end.
            Quality(form)->setCurrentIndex(4);
            // The keys go to a text field, to a list and to the form itself, as each may handle or
            // pass on a key differently. The casts give the initialiser list a single type.
            for (QWidget* target :
                 {static_cast<QWidget*>(SaveDir(form)), static_cast<QWidget*>(Quality(form)),
                  static_cast<QWidget*>(&form)}) {
                QTest::keyClick(target, Qt::Key_Escape);
                QTest::keyClick(target, Qt::Key_Return);
                QTest::keyClick(target, Qt::Key_Enter);
            }
            // Noted before `close`, because afterwards the dialog is hidden either way and a key
            // that had closed it would go unnoticed.
            openAfterKeys = form.isVisible();
            form.close();
        }));
        QVERIFY(openAfterKeys);
        QVERIFY(!form.isVisible());
        QVERIFY(form.Selected());
        QCOMPARE(int(list.ConvertQuality), 2);
    }

    void FocusOrderSkipsButtonsAndLabel() {
        ThConvertInfoObjectList list;
        TFormConfig form;
        bool active = false;
        QWidget* first = nullptr;
        QList<QWidget*> order;
        QVERIFY(RunWhileOpen(form, list, [&] {
            // Tab moves the focus only in an active window, so the dialog is activated and waited
            // for first.
            QApplication::setActiveWindow(&form);
            active = QTest::qWaitForWindowActive(&form);
            first = QApplication::focusWidget();
            // Eight steps visit the seven other inputs and come back to the first, which proves
            // that the order is closed. Without activation the loop is skipped, since there may be
            // no focus widget to send a key to.
            for (int i = 0; active && i < 8; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                order << QApplication::focusWidget();
            }
            ClickButton(form, "PngBtnCancel");
        }));
        // X without a window manager never activates it; the offscreen platform does.
        if (!active) QSKIP("the platform does not activate windows");
        // The focus starts on the quality list, not on the carrier above it.
        QCOMPARE(first, Quality(form));
        // The inputs added to the described ones come after them, top to bottom.
        QCOMPARE(order, (QList<QWidget*>{SaveDir(form), OpenDirBox(form), Carrier(form),
                                         ParallelBox(form), LoudnessBox(form), KeyboardBox(form),
                                         Existing(form), Quality(form)}));
    }

    // Centred over the owner the first time; after that where it was left.
    void CentredOnceThenLastPlace() {
        // The owner is shown and waited for, so that its frame geometry is final before the dialog
        // is centred on it.
        QWidget owner;
        owner.setGeometry(200, 150, 640, 480);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        ThConvertInfoObjectList list;
        TFormConfig form(&owner);

        QPoint first, second;
        QVERIFY(RunWhileOpen(form, list, [&] {
            first = form.frameGeometry().center();
            // Moves the dialog well away from the centre, so that a second centring couldn't give
            // the same place.
            form.move(30, 40);
            ClickButton(form, "PngBtnCancel");
        }));
        QVERIFY(RunWhileOpen(form, list, [&] {
            second = form.pos();
            ClickButton(form, "PngBtnCancel");
        }));
        // Two pixels in all are allowed, as halving odd widths and heights in whole numbers can
        // shift either centre.
        QVERIFY2((first - owner.frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2").arg(first.x()).arg(first.y())));
        QCOMPARE(second, QPoint(30, 40));
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestUnitConfig)
#include "tst_unitconfig.moc"
