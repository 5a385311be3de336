// The main window on the offscreen platform: list editing, file intake, the conversion run with
// its messages, cancelling and progress, with real files, the real FFmpeg, and a fake converter
// only for what FFmpeg cannot do on demand (a chosen exit code, a run that waits to be cancelled).
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/TConvertListModel.h"
#include "app/TTessaroApplication.h"
#include "app/UnitMain.h"
#include "assets/UserMessages.h"
#include "conversion/FileNameRules.h"
#include "conversion/TConvertRun.h"
#include "sources/ChapterDiscovery.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/TestSupport.h"
#include "widgets/TFormDialog.h"
#include "widgets/TMessageBoxes.h"
#include "widgets/TPNGButton.h"

namespace {

constexpr int RunTimeout = 20000;

TPNGButton* Button(TFormMain& form, const char* name) {
    return Control<TPNGButton>(form, name);
}
QTableView* ListView(TFormMain& form) {
    return Control<QTableView>(form, "ListViewConvertFile");
}
QLabel* Situation(TFormMain& form) {
    return Control<QLabel>(form, "LblSituation");
}

QStringList Statuses(TFormMain& form) {
    QStringList statuses;
    for (int i = 0; i < form.GetConvertList().Count(); ++i)
        statuses << form.GetConvertList().GetInfo(i)->StatusToText();
    return statuses;
}

QStringList Captions(TFormMain& form) {
    QStringList captions;
    QAbstractItemModel* model = ListView(form)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        captions << model->index(row, 0).data().toString();
    return captions;
}

bool IsIdle(TFormMain& form) {
    return Button(form, "PngBtnConvertMovie")->isEnabled() &&
           Button(form, "PngBtnAddFile")->isEnabled() &&
           Button(form, "PngBtnAddDVD")->isEnabled() && Button(form, "PngBtnConfig")->isEnabled() &&
           Button(form, "PngBtnListDelete")->isEnabled() &&
           !Button(form, "PngBtnConvertCancel")->isEnabled() && form.AcceptsDrops();
}

// A cancel under way: every button off, the cancel button too, and no drops.
bool IsCanceling(TFormMain& form) {
    for (const char* name : {"PngBtnConvertMovie", "PngBtnAddFile", "PngBtnAddDVD", "PngBtnConfig",
                             "PngBtnListDelete", "PngBtnConvertCancel"})
        if (Button(form, name)->isEnabled()) return false;
    return !form.AcceptsDrops();
}

bool IsConverting(TFormMain& form) {
    return !Button(form, "PngBtnConvertMovie")->isEnabled() &&
           !Button(form, "PngBtnAddFile")->isEnabled() &&
           !Button(form, "PngBtnAddDVD")->isEnabled() &&
           !Button(form, "PngBtnConfig")->isEnabled() &&
           !Button(form, "PngBtnListDelete")->isEnabled() &&
           Button(form, "PngBtnConvertCancel")->isEnabled() && !form.AcceptsDrops();
}

void SelectRows(TFormMain& form, const QList<int>& rows) {
    QAbstractItemModel* model = ListView(form)->model();
    for (int row : rows)
        ListView(form)->selectionModel()->select(
            model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// takeIn: let the window take the files in, as it does just after the drop; false leaves that
// for the test's next turn of the event loop.
bool SendDrop(TFormMain& form, const QList<QUrl>& urls, bool takeIn = true);
bool SendDrop(TFormMain& form, const QStringList& paths, bool takeIn = true) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    return SendDrop(form, urls, takeIn);
}

bool SendDrop(TFormMain& form, const QList<QUrl>& urls, bool takeIn) {
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* viewport = ListView(form)->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The files are taken in just after the drop has been accepted.
    if (takeIn) QCoreApplication::sendPostedEvents(&form);
    return drop.isAccepted();
}

// Where the window waits for the user while a run may start.
enum TMeanwhile { DeleteQuestion, FileChooser, DropBox, DropTakenIn, ChapterDialog, Settings };

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir Docs;
    QTemporaryDir Work;
    QString OutDir;
    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    QStringList Events;  // boxes and folder openings in the order they happened

    QString Source(const QString& name, const QByteArray& script = QByteArray()) {
        return ::Source(Work, name, script);
    }

    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(IsIdle(*Form), RunTimeout); }

  private slots:
    void init() {
        QVERIFY(Docs.isValid() && Work.isValid());
        Dialogs = std::make_unique<TScriptedDialogs>();
        Events.clear();
        Dialogs->WhileOpen = [this](const TScriptedDialogs::TShown& shown) {
            Events << "box:" + shown.Text;
        };
        Form = std::make_unique<TFormMain>(Docs.path());
        // Every test also checks the list's model against Qt's rules for models.
        new QAbstractItemModelTester(ListView(*Form)->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     Form.get());
        Form->Run().ConverterProgram = FakeConverterProgram();
        OutDir = Work.filePath(QStringLiteral("out/"));
        QDir().mkpath(OutDir);
        Form->GetConvertList().SaveDir = OutDir;
        // The folder is recorded instead of opened on the test machine's desktop.
        disconnect(&Form->Run(), &TConvertRun::OpenFolderRequested, Form.get(), nullptr);
        connect(&Form->Run(), &TConvertRun::OpenFolderRequested, this,
                [this](const QString& folder) { Events << "open:" + folder; });
    }

    void cleanup() {
        if (Form) QVERIFY(CancelAndWait(Form->Run()));
        Form.reset();
        Dialogs.reset();
        QDir(Work.path()).removeRecursively();
        QDir().mkpath(Work.path());
    }

    void StartsIdleWithDefaultsAndEmptyList() {
        QVERIFY(IsIdle(*Form));
        QVERIFY(Situation(*Form)->text().isEmpty());
        QCOMPARE(ListView(*Form)->model()->rowCount(), 0);
        const QString dataDir = Native(QDir(Docs.path()).filePath(QStringLiteral("TESSARO")) + "/");
        QCOMPARE(Form->DataDir(), dataDir);
        QVERIFY(QFileInfo(dataDir).isDir());
        QVERIFY(!QFile::exists(dataDir + "config.ini"));
        QCOMPARE(Form->GetConvertList().ConvertQuality, std::uint8_t(2));
        QCOMPARE(Form->GetConvertList().CarrierType, std::uint8_t(0));
        QVERIFY(Form->GetConvertList().OpenDir);
        // The list view's columns: file name 180 (never narrower), status fixed 110.
        QHeaderView* header = ListView(*Form)->horizontalHeader();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("ファイル名"));
        QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("状態"));
        QCOMPARE(header->sectionSize(0), 180);
        QCOMPARE(header->sectionSize(1), 110);
        header->resizeSection(0, 120);
        QCOMPARE(header->sectionSize(0), 180);
        header->resizeSection(0, 250);
        QCOMPARE(header->sectionSize(0), 250);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Fixed);
        QVERIFY(!header->sectionsClickable());
        QCOMPARE(Form->size(), QSize(607, 224));
        QCOMPARE(Form->windowTitle(), QStringLiteral("テッサロ"));
    }

    // The background as described, at the edges of its panels, divider, bands and lines.
    void BackgroundShowsThePanelsAndBands_data() {
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QColor>("colour");
        const QColor grey(0x80, 0x80, 0x80), white(Qt::white);
        QTest::newRow("top line") << QPoint(300, 0) << grey;
        QTest::newRow("white under it") << QPoint(300, 1) << white;
        QTest::newRow("pale cyan, first row") << QPoint(0, 2) << QColor(0xF5, 0xFF, 0xFF);
        QTest::newRow("pale cyan, last row") << QPoint(140, 100) << QColor(0xF5, 0xFF, 0xFF);
        QTest::newRow("turquoise, first row") << QPoint(0, 101) << QColor(0xCF, 0xF5, 0xF0);
        QTest::newRow("turquoise, last row") << QPoint(140, 186) << QColor(0xCF, 0xF5, 0xF0);
        QTest::newRow("divider, white") << QPoint(141, 50) << white;
        QTest::newRow("divider, grey") << QPoint(142, 186) << grey;
        QTest::newRow("right part, top") << QPoint(143, 2) << QColor(0xF7, 0xF6, 0xF1);
        QTest::newRow("right part, halfway") << QPoint(400, 94) << QColor(0xF5, 0xF3, 0xEC);
        QTest::newRow("right part, bottom") << QPoint(606, 186) << QColor(0xF2, 0xF0, 0xE6);
        QTest::newRow("line above the band") << QPoint(0, 187) << grey;
        QTest::newRow("band, light") << QPoint(606, 201) << QColor(0xF7, 0xF6, 0xF1);
        QTest::newRow("band, darker") << QPoint(0, 202) << QColor(0xEF, 0xEB, 0xDE);
        QTest::newRow("thin line") << QPoint(300, 216) << QColor(0x9F, 0x9F, 0x9F);
        QTest::newRow("white under the thin line") << QPoint(300, 217) << white;
        QTest::newRow("band, bottom") << QPoint(606, 223) << QColor(0xEF, 0xEB, 0xDE);
    }
    void BackgroundShowsThePanelsAndBands() {
        QFETCH(QPoint, pixel);
        QFETCH(QColor, colour);
        const QImage background = Control<QWidget>(*Form, "ImageBG")->grab().toImage();
        QCOMPARE(background.pixelColor(pixel), colour);
    }

    void DeletesSelectedRowsFromTheEnd() {
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
            Form->AddConvertFile(Work.filePath(name));
        Form->RefreshListView();
        Form->GetConvertList().GetInfo(2)->Status = csFailed;

        // No selection: a hint and nothing else.
        Form->PngBtnListDeleteClick();
        QCOMPARE(Dialogs->Texts(),
                 {QStringLiteral("変換リストから除外するファイルを選択してください")});

        // No keeps the list and the selection.
        SelectRows(*Form, {0, 2, 3});
        Dialogs->ConfirmAnswers = {false};
        Form->PngBtnListDeleteClick();
        QCOMPARE(Form->GetConvertList().Count(), 5);
        QCOMPARE(ListView(*Form)->selectionModel()->selectedRows().size(), 3);

        // Yes removes rows 0, 2 and 3 whatever their status; the rest keep their order.
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnListDeleteClick();
        QCOMPARE(Captions(*Form), (QStringList{"b.mp3", "e.mp3"}));
        QVERIFY(!ListView(*Form)->selectionModel()->hasSelection());
        QCOMPARE(Dialogs->Shown.last().Text,
                 QStringLiteral("選択したファイルを変換リストから除外しますか？"));
    }

    void ShowsTheFileNamePartAndStatus() {
        Form->AddConvertFile(QStringLiteral("/x/one/曲 表.mp3"));
        Form->AddConvertFile(QStringLiteral("/x/two/曲 表.mp3"));
        Form->RefreshListView();
        QCOMPARE(Captions(*Form), (QStringList{"曲 表.mp3", "曲 表.mp3"}));
        QCOMPARE(ListView(*Form)->model()->index(0, 1).data().toString(),
                 QStringLiteral("変換待ち"));
    }

    void DropTakesAcceptedFilesAndWarnsOnce() {
        const QStringList dropped{Work.filePath("a.mp3"), Work.filePath("b.txt"),
                                  Work.filePath("c.AVI"), Work.filePath("d.doc"),
                                  Work.filePath("x.Mp3"), Work.filePath("y.mpeg"),
                                  Work.filePath("noext"), Work.filePath("e.VOB")};
        int rowsWhenWarned = -1;
        int jobsWhenWarned = -1;
        Dialogs->WhileOpen = [&](const TScriptedDialogs::TShown&) {
            rowsWhenWarned = ListView(*Form)->model()->rowCount();
            jobsWhenWarned = Form->GetConvertList().Count();
        };
        QVERIFY(SendDrop(*Form, dropped));
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::UnsupportedDrop});
        // The warning came when b.txt was met; the view was rebuilt only after the drop.
        QCOMPARE(jobsWhenWarned, 1);
        QCOMPARE(rowsWhenWarned, 0);
        QCOMPARE(Captions(*Form), (QStringList{"a.mp3", "c.AVI", "x.Mp3", "y.mpeg", "e.VOB"}));
        QCOMPARE(Statuses(*Form).count(QStringLiteral("変換待ち")), 5);
    }

    // A name with a byte 0 would reach the converter cut short; a name that is not UTF-8 could
    // never be opened under the name Qt decodes it to.
    void DropRefusesNamesNoFileCanHave() {
        const QByteArray folder = QUrl::fromLocalFile(Work.path()).toEncoded();
        const QList<QUrl> urls{
            QUrl::fromEncoded(folder + "/good.mp3"), QUrl::fromEncoded(folder + "/song.wav%00.mp3"),
            QUrl::fromEncoded(folder + "/%8B%C8.mp3"), QUrl::fromEncoded(folder + "/other.wav")};
        QVERIFY(SendDrop(*Form, urls));
        QCOMPARE(Captions(*Form), (QStringList{"good.mp3", "other.wav"}));
        QCOMPARE(Dialogs->Texts().size(), 2);
        QCOMPARE(Dialogs->Texts().first(), Msg::UnsupportedDrop);
        QVERIFY(Dialogs->Texts().last().startsWith(Msg::UnreadableNames.section('\n', 0, 0)));
    }

    void AddFileDialogAppendsTypedNameAndCancelChangesNothing() {
        const QString typed = Work.filePath(QStringLiteral("まだない.wav"));
        Dialogs->OpenFileAnswers = {typed, std::nullopt};
        Form->PngBtnAddFileClick();
        Form->PngBtnAddFileClick();
        QCOMPARE(Form->GetConvertList().Count(), 1);
        QCOMPARE(Form->GetConvertList().GetInfo(0)->FileName, typed);
        QCOMPARE(Dialogs->Shown.first().Caption, Form->MyDocumentsDir());
        QVERIFY(Dialogs->Shown.first().Text.startsWith(QStringLiteral("変換元ファイル")));
    }

    void ButtonsRunTheirHandlersWhenClicked() {
        QTest::mouseClick(Button(*Form, "PngBtnConvertMovie"), Qt::LeftButton);
        QTest::mouseClick(Button(*Form, "PngBtnListDelete"), Qt::LeftButton);
        QTest::mouseClick(Button(*Form, "PngBtnAddFile"), Qt::LeftButton);
        QCOMPARE(Dialogs->Texts().mid(0, 2),
                 (QStringList{Msg::AddFiles,
                              QStringLiteral("変換リストから除外するファイルを選択してください")}));
        QCOMPARE(Dialogs->Count(TScriptedDialogs::OpenFile), 1);
        // The faded cancel button ignores the mouse while idle.
        QTest::mouseClick(Button(*Form, "PngBtnConvertCancel"), Qt::LeftButton);
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Confirm), 0);
    }

    // The run's scenarios are the engine's tests; here, how the window tells a run: the rows,
    // the boxes in their order, the controls idle only once the completion box is closed, then
    // the output folder.
    void RunIsToldInBoxesThenIdleThenTheFolder() {
        Form->AddConvertFile(Source("one.wav"));
        Form->AddConvertFile(Source("two.wav", "exit:1"));
        Form->RefreshListView();
        bool convertingWhileTold = false;
        Dialogs->WhileOpen = [&](const TScriptedDialogs::TShown& shown) {
            Events << "box:" + shown.Text;
            // The controls go idle only after the completion message has been closed.
            if (shown.Text == Msg::Complete) convertingWhileTold = IsConverting(*Form);
        };
        Form->BtnConvertClick();
        QVERIFY(IsConverting(*Form));
        QCOMPARE(Statuses(*Form), (QStringList{"変換中", "変換待ち"}));
        WaitIdle();
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換失敗"}));
        QCOMPARE(Events, (QStringList{"box:" + Msg::Complete, "open:" + OutDir}));
        QVERIFY(convertingWhileTold);
        QVERIFY(QFile::exists(OutDir + "one.3GP"));
        QVERIFY(Situation(*Form)->text().isEmpty());

        // The next run drops the converted job and converts the failed one again.
        QFile::resize(Work.filePath("two.wav"), 0);
        Events.clear();
        Form->GetConvertList().OpenDir = false;
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Events, (QStringList{"box:" + Msg::FinishedRemoved, "box:" + Msg::Complete}));
        QCOMPARE(Captions(*Form), QStringList{"two.wav"});
        QCOMPARE(Statuses(*Form), QStringList{"変換完了"});
    }

    // A converter that cannot start is told in an error box captioned with the title.
    void ConverterNotStartedIsAnErrorBox() {
        Form->Run().ConverterProgram = Work.filePath(QStringLiteral("lib/ffmpeg"));
        Form->AddConvertFile(Source("a.wav"));
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(*Form), QStringList{"変換失敗"});
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Error), 1);
        const TScriptedDialogs::TShown first = Dialogs->Shown.first();
        QCOMPARE(first.Caption, QStringLiteral("テッサロ"));
        // The command line as the system writes paths, whatever their separators in the list.
        QVERIFY(first.Text.startsWith(
            QDir::toNativeSeparators(Form->Run().ConverterProgram) + " -bitexact -y -i \"" +
            QDir::toNativeSeparators(Work.filePath("a.wav")) + "\" -vn  -acodec aac"));
        QVERIFY(first.Text.endsWith("\"" + Msg::DoesNotExist));
        QCOMPARE(Dialogs->Shown.last().Text, Msg::Complete);
    }

    // The cancel button asks first: No changes nothing; after Yes the window stays busy until
    // the cancel is done.
    void CancelAsksThenTheWindowStaysBusyUntilDone() {
        Form->AddConvertFile(Source("a.wav"));
        Form->AddConvertFile(Source("b.wav", "write-output hang"));
        Form->AddConvertFile(Source("c.wav"));
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Statuses(*Form), (QStringList{"変換完了", "変換中", "変換待ち"}),
                                  RunTimeout);
        const QString partial = OutDir + "b.3GP";
        QTRY_VERIFY(QFile::exists(partial));
        Dialogs->ConfirmAnswers = {false};
        Form->PngBtnConvertCancelClick();
        QCOMPARE(Dialogs->Shown.last().Text, Msg::ConfirmCancel);
        QCOMPARE(Form->Run().ConvertersRunning(), 1);
        QVERIFY(IsConverting(*Form));
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        // While the cancel finishes, the window stays busy, refuses to close, and the cancel
        // button cannot ask again.
        QVERIFY(IsCanceling(*Form));
        QVERIFY(!Form->close());
        const int asked = Dialogs->Count(TScriptedDialogs::Confirm);
        ClickButton(*Form, "PngBtnConvertCancel");
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Confirm), asked);
        WaitIdle();
        QVERIFY(!QFile::exists(partial));
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換待ち", "変換待ち"}));
        QVERIFY(IsIdle(*Form));
        QVERIFY(Situation(*Form)->text().isEmpty());
        QVERIFY(!Dialogs->Texts().contains(Msg::Complete));
        QVERIFY(!Events.contains("open:" + OutDir));
        QVERIFY(!Form->Run().IsCanceling());
    }

    // What changes the list or the settings looks at the run again once its question, chooser
    // or dialog has been answered, and a drop when it is taken in, a moment after it arrived:
    // a run that started meanwhile keeps its jobs and its settings, and takes no new file.
    void ARunStartedMeanwhileKeepsItsListAndSettings_data() {
        QTest::addColumn<int>("path");
        QTest::addColumn<QStringList>("captions");  // the list afterwards
        const QStringList untouched{"running.wav", "waiting.wav"};
        QTest::newRow("選択削除's question, はい") << int(DeleteQuestion) << untouched;
        QTest::newRow("file chooser") << int(FileChooser) << untouched;
        // The file before the box came in while the window was idle.
        QTest::newRow("drop, at its box")
            << int(DropBox) << QStringList{"running.wav", "waiting.wav", "a.mp3"};
        QTest::newRow("drop, taken in after 音声変換") << int(DropTakenIn) << untouched;
        QTest::newRow("chapter dialog, OK") << int(ChapterDialog) << untouched;
        QTest::newRow("settings dialog, OK") << int(Settings) << untouched;
    }
    void ARunStartedMeanwhileKeepsItsListAndSettings() {
        QFETCH(int, path);
        QFETCH(QStringList, captions);
        TFakeDisc disc(QStringLiteral("movie"));
        QVERIFY(disc.AddFile(QStringLiteral("VIDEO_TS/VTS_01_1.VOB")));
        TFakeOpticalDriveProbe probe;
        probe.DriveSet = {{disc.Root(), QStringLiteral("MOVIE"), true}};
        TChapterDiscovery chapters(&probe);
        chapters.Refresh(false);
        Form->SetChapterDiscovery(&chapters);
        Form->AddConvertFile(Source("running.wav", "hang"));
        Form->AddConvertFile(Source("waiting.wav"));
        Form->RefreshListView();
        const std::uint8_t quality = Form->GetConvertList().ConvertQuality;
        const QString configIni = Form->DataDir() + "config.ini";

        // 音声変換's handler, as whatever starts a run while the window waits for an answer.
        Dialogs->WhileOpen = [this](const TScriptedDialogs::TShown&) { Form->BtnConvertClick(); };
        const auto inDialog = [this](const std::function<void(QWidget&)>& then) {
            QTimer::singleShot(0, Form.get(), [this, then] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (!dialog) return;
                Form->BtnConvertClick();
                then(*dialog);
            });
        };
        switch (path) {
            case DeleteQuestion:
                SelectRows(*Form, {0, 1});
                Dialogs->ConfirmAnswers = {true};
                Form->PngBtnListDeleteClick();
                break;
            case FileChooser:
                Dialogs->OpenFileAnswers = {Work.filePath("new.mp3")};
                Form->PngBtnAddFileClick();
                break;
            case DropBox:
                QVERIFY(SendDrop(*Form, QStringList{Work.filePath("a.mp3"), Work.filePath("b.txt"),
                                                    Work.filePath("c.mp3")}));
                break;
            case DropTakenIn:
                Dialogs->WhileOpen = nullptr;
                QVERIFY(SendDrop(*Form, QStringList{Work.filePath("new.mp3")}, false));
                Form->BtnConvertClick();
                QCoreApplication::sendPostedEvents(Form.get());
                break;
            case ChapterDialog:
                inDialog([](QWidget& dialog) {
                    Control<QListWidget>(dialog, "LBChapter")->item(0)->setSelected(true);
                    ClickButton(dialog, "PngBtnOK");
                });
                Form->PngBtnAddDVDClick();
                break;
            case Settings:
                inDialog([](QWidget& dialog) {
                    Control<QComboBox>(dialog, "CBConvertQuality")->setCurrentIndex(4);
                    ClickButton(dialog, "PngBtnOK");
                });
                Form->PngBtnConfigClick();
                break;
        }
        QVERIFY(Form->Run().IsConverting());
        QCOMPARE(Captions(*Form), captions);
        QCOMPARE(Statuses(*Form).first(), QStringLiteral("変換中"));
        QCOMPARE(Form->Run().Progress().JobsLeft, captions.size());
        QCOMPARE(Form->GetConvertList().ConvertQuality, quality);
        QVERIFY(!QFile::exists(configIni));
    }

    void CloseIsRefusedDuringARunEveryTime() {
        Form->AddConvertFile(Source("slow.wav", "hang"));
        Form->BtnConvertClick();
        QVERIFY(!Form->close());
        QVERIFY(!Form->close());
        QCOMPARE(Dialogs->Texts(), (QStringList{Msg::CannotQuit, Msg::CannotQuit}));
        // Drops are refused during the run.
        QVERIFY(!SendDrop(*Form, QStringList{Work.filePath("new.mp3")}));
        QCOMPARE(Form->GetConvertList().Count(), 1);
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        WaitIdle();
        QVERIFY(Form->close());
    }

    void ProgressLinesMoveTheLabel() {
        // Positions from the progress channel, one cut across reads, and lines that must leave
        // the label alone: an unknown position, and a progress line on standard error.
        const QByteArray script =
            "err:" +
            QByteArray("Input #0, wav\r\nsize= 1kB TIME=83.46 bitrate= 1kbits/s\r").toHex() +
            " emit:" + QByteArray("out_time=00:00:0").toHex() +
            " sleep:100 emit:" + QByteArray("5.020000\nout_time=N/A\n").toHex() +
            " err:" + QByteArray("size= 3KiB time=00:00:09.00 bitrate=N/A\r").toHex() + " hang";
        Form->AddConvertFile(Source("p.wav", script));
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Situation(*Form)->text(),
                                  QStringLiteral("00時間00分05秒までのファイルを変換完了"),
                                  RunTimeout);
        QTest::qWait(100);
        QCOMPARE(Situation(*Form)->text(),
                 QStringLiteral("00時間00分05秒までのファイルを変換完了"));
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        WaitIdle();
        QVERIFY(Situation(*Form)->text().isEmpty());
    }

    // For a file of known length the label adds its share and, once the pace is known, the time
    // left; the row shows a bar behind its status, which still reads "変換中", and to assistive
    // technology the status with the share in words.
    void LabelAndRowShowTheShareOfAFileOfKnownLength() {
        const QByteArray banner =
            "Input #0, wav, from 'long.wav':\n  Duration: 00:01:40.00, bitrate: 1411 kb/s\n";
        const QByteArray script =
            "err:" + banner.toHex() + " emit:" + QByteArray("out_time=00:00:45.000000\n").toHex() +
            " sleep:3300 emit:" + QByteArray("out_time=00:01:00.000000\n").toHex() + " hang";
        Form->AddConvertFile(Source("long.wav", script));
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Situation(*Form)->text(),
                                  QStringLiteral("00時間00分45秒までのファイルを変換完了 (45%)"),
                                  RunTimeout);
        const QModelIndex status = ListView(*Form)->model()->index(0, 1);
        QCOMPARE(status.data(TConvertListModel::ProgressRole).toInt(), 45);
        QCOMPARE(status.data().toString(), QStringLiteral("変換中"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(ListView(*Form));
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("変換中 45%"));
        // 60 s of 100 after a little over three: the 40 s left take about two more.
        QTRY_VERIFY_WITH_TIMEOUT(
            QRegularExpression(QStringLiteral("^00時間01分00秒までのファイルを変換完了 "
                                              "\\(60%・残り 00分0[1-3]秒\\)$"))
                .match(Situation(*Form)->text())
                .hasMatch(),
            RunTimeout);
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        WaitIdle();
        QVERIFY(Situation(*Form)->text().isEmpty());
        QVERIFY(!status.data(TConvertListModel::ProgressRole).isValid());
    }

    // Several files at once: every converting row shows its own bar behind 変換中, and the label
    // tells the run as a whole; the run ends in the window as one converter's does.
    void RowsConvertingTogetherEachShowTheirBar() {
        const QByteArray banner =
            "Input #0, wav, from 'long.wav':\n  Duration: 00:01:40.00, bitrate: 1411 kb/s\n";
        const int converters = TConvertRun::ParallelConverters();
        Form->GetConvertList().Parallel = true;
        for (int i = 0; i < converters; ++i) {
            const QByteArray position = QStringLiteral("out_time=00:00:%1.000000\n")
                                            .arg(10 * (i + 1), 2, 10, QLatin1Char('0'))
                                            .toLatin1();
            Form->AddConvertFile(
                Source(QStringLiteral("s%1.wav").arg(i),
                       "err:" + banner.toHex() + " emit:" + position.toHex() + " hang"));
        }
        Form->AddConvertFile(Source("next.wav"));
        Form->BtnConvertClick();
        QAbstractItemModel* model = ListView(*Form)->model();
        for (int i = 0; i < converters; ++i) {
            const QModelIndex status = model->index(i, 1);
            QTRY_COMPARE_WITH_TIMEOUT(status.data(TConvertListModel::ProgressRole).toInt(),
                                      10 * (i + 1), RunTimeout);
            QCOMPARE(status.data().toString(), QStringLiteral("変換中"));
        }
        QVERIFY(!model->index(converters, 1).data(TConvertListModel::ProgressRole).isValid());
        QVERIFY(Situation(*Form)->text().startsWith(
            QStringLiteral("%1件中 0件を変換完了 (").arg(converters + 1)));
        QVERIFY(IsConverting(*Form));
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        WaitIdle();
        QVERIFY(Situation(*Form)->text().isEmpty());
        for (int i = 0; i <= converters; ++i) {
            QCOMPARE(model->index(i, 1).data().toString(), QStringLiteral("変換待ち"));
            QVERIFY(!model->index(i, 1).data(TConvertListModel::ProgressRole).isValid());
        }
    }

    // A failed row tells why in its tooltip and to assistive technology, on both columns;
    // nothing else on screen changes.
    void FailedRowTellsWhyInItsTooltip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing source") << "missing"
                                        << "No such file or directory";
        // FFmpeg 5.1 reads noise named .mp3 as a broken MP3 ("Invalid argument"); others say
        // "Invalid data found when processing input".
        QTest::newRow("random bytes") << "random"
                                      << "Invalid";
#ifndef Q_OS_WIN
        // Linux only: Windows has no folder like /sys that refuses every user, root included
        // (a folder's read-only attribute does not keep new files out).
        QTest::newRow("output folder not writable") << "readonly"
                                                    << "Permission denied";
#endif
        QTest::newRow("converter cannot start") << "nostart" << QString(Msg::DoesNotExist);
    }
    void FailedRowTellsWhyInItsTooltip() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ThConvertInfoObjectList& list = Form->GetConvertList();
        Form->Run().ConverterProgram = FfmpegProgram();
        list.OpenDir = false;
        const QString good = Work.filePath("good.wav");
        QVERIFY(MakeToneFile(good, 0.5));
        const QString source = Work.filePath("song.mp3");
        if (kind == "random") {
            QByteArray noise(4096, 0);
            QRandomGenerator random(42);
            random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(noise);
        } else if (kind == "readonly") {
            QVERIFY(MakeToneFile(source, 0.5));
            list.SaveDir = QStringLiteral("/sys/");  // not writable for anyone, root included
        } else if (kind == "nostart") {
            Form->Run().ConverterProgram = Work.filePath("lib/ffmpeg");
        }
        Form->AddConvertFile(source);
        if (kind == "missing") Form->AddConvertFile(good);
        Form->BtnConvertClick();
        WaitIdle();
        QAbstractItemModel* model = ListView(*Form)->model();
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("変換失敗"));
        // A screen reader moving onto the row reads the same as the cells' description.
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(ListView(*Form))->tableInterface();
        for (int column : {0, 1}) {
            const QString tip = model->index(0, column).data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.contains(reason.toHtmlEscaped()), qPrintable(tip));
            const QString told = table->cellAt(0, column)->text(QAccessible::Description);
            QVERIFY2(told.contains(reason), qPrintable(told));
        }
        if (kind == "missing") {
            // A converted row has no tooltip.
            QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("変換完了"));
            QVERIFY(model->index(1, 0).data(Qt::ToolTipRole).isNull());
            QVERIFY(model->index(1, 1).data(Qt::ToolTipRole).isNull());
            QVERIFY(table->cellAt(1, 1)->text(QAccessible::Description).isEmpty());
        }
        // Queued again, the job forgets why it failed.
        Form->Run().ConverterProgram = FakeConverterProgram();
        Form->GetConvertList().GetInfo(0)->FileName = good;
        Form->BtnConvertClick();
        QVERIFY(ListView(*Form)->model()->index(0, 0).data(Qt::ToolTipRole).isNull());
        WaitIdle();
    }

    void ConvertsRealMediaWithFfmpeg() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        const QString first = Work.filePath(QStringLiteral("曲 one.wav"));
        // Characters that need care on a command line: quotes where the system allows them,
        // else blanks, an apostrophe, an ampersand and 表 (0x5C, "\\", as its second byte in
        // Shift-JIS).
        const QString quoted = QStringLiteral("two \"quoted\"");
        const QString secondName =
            HasForbiddenCharacter(quoted) ? QStringLiteral("two 'odd' & 表 (2)") : quoted;
        const QString second = Work.filePath(secondName + ".wav");
        QVERIFY(MakeToneFile(first, 2.0));
        QVERIFY(MakeToneFile(second, 1.0));
        Form->Run().ConverterProgram = FfmpegProgram();
        Form->GetConvertList().ConvertQuality = 3;
        Form->AddConvertFile(first);
        Form->AddConvertFile(second);
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換完了"}));
        for (const QString& out :
             {OutDir + QStringLiteral("曲 one.3GP"), OutDir + secondName + ".3GP"}) {
            const TProbe probe = ProbeMedia(out);
            QVERIFY2(probe.Ok, qPrintable(out));
            QCOMPARE(probe.Codec, QStringLiteral("aac"));
            QCOMPARE(probe.Channels, 1);
            QCOMPARE(probe.SampleRate, 16000);
            QVERIFY(!probe.HasVideo);
        }
    }

    void SecondInstanceOnlySaysItIsRunning() {
        QTemporaryDir lockDir, docs;
        // The first instance is another process: on Windows the lock is a mutex, which the
        // thread that holds it could take again.
        QProcess first;
        first.start(QStringLiteral(TESSARO_LOCK_HOLDER), {lockDir.path()});
        const auto killFirst = qScopeGuard([&first] {
            first.kill();
            first.waitForFinished();
        });
        QVERIFY(first.waitForReadyRead(RunTimeout));
        QCOMPARE(first.readLine().trimmed(), QByteArray("Acquired"));
        TStartupOptions options;
        options.LockDir = lockDir.path();
        options.DocumentsDir = docs.path();
        options.RunEventLoop = false;
        Dialogs->Shown.clear();
        QCOMPARE(TessaroMain(*qApp, options), 0);
        QCOMPARE(Dialogs->Shown.size(), 1);
        QCOMPARE(Dialogs->Shown.first().Caption, QStringLiteral("情報"));
        QCOMPARE(Dialogs->Shown.first().Text, Msg::AlreadyRunning);
        // It read and wrote nothing.
        QVERIFY(!QFileInfo::exists(docs.filePath(QStringLiteral("TESSARO"))));
    }

    void FirstInstanceCreatesItsWindowsAndDataFolder() {
        QTemporaryDir lockDir, docs;
        TStartupOptions options;
        options.LockDir = lockDir.path();
        options.DocumentsDir = docs.path();
        options.RunEventLoop = false;
        QCOMPARE(TessaroMain(*qApp, options), 0);
        QVERIFY(QFileInfo(docs.filePath(QStringLiteral("TESSARO"))).isDir());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
