// The main window on the offscreen platform: list editing, file intake, the conversion run with
// its messages, cancelling and progress, with real files, the real FFmpeg, and a fake converter
// only for what FFmpeg cannot do on demand (a chosen exit code, a run that waits to be cancelled).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/TConvertListModel.h"
#include "app/TTessaroApplication.h"
#include "app/UnitMain.h"
#include "platform/SingleInstanceLock.h"
#include "platform/TDosCommand.h"
#include "platform/TPNGButton.h"
#include "platform/UserMessages.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int RunTimeout = 20000;

QStringList Statuses(const TFormMain& form) {
    QStringList statuses;
    for (int i = 0; i < form.ConvertList->Count(); ++i)
        statuses << form.ConvertList->GetInfo(i)->StatusToText();
    return statuses;
}

QStringList Captions(const TFormMain& form) {
    QStringList captions;
    QAbstractItemModel* model = form.ListViewConvertFile->model();
    for (int row = 0; row < model->rowCount(); ++row)
        captions << model->index(row, 0).data().toString();
    return captions;
}

bool IsIdle(const TFormMain& form) {
    return form.PngBtnConvertMovie->isEnabled() && form.PngBtnAddFile->isEnabled() &&
           form.PngBtnAddDVD->isEnabled() && form.PngBtnConfig->isEnabled() &&
           form.PngBtnListDelete->isEnabled() && !form.PngBtnConvertCancel->isEnabled() &&
           form.AcceptsDrops();
}

bool IsConverting(const TFormMain& form) {
    return !form.PngBtnConvertMovie->isEnabled() && !form.PngBtnAddFile->isEnabled() &&
           !form.PngBtnAddDVD->isEnabled() && !form.PngBtnConfig->isEnabled() &&
           !form.PngBtnListDelete->isEnabled() && form.PngBtnConvertCancel->isEnabled() &&
           !form.AcceptsDrops();
}

void SelectRows(TFormMain& form, const QList<int>& rows) {
    QAbstractItemModel* model = form.ListViewConvertFile->model();
    for (int row : rows)
        form.ListViewConvertFile->selectionModel()->select(
            model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool SendDrop(TFormMain& form, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    QWidget* viewport = form.ListViewConvertFile->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The files are taken in just after the drop has been accepted.
    QCoreApplication::sendPostedEvents(&form);
    return drop.isAccepted();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir Docs;
    QTemporaryDir Work;
    QString OutDir;
    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    QStringList Events;  // boxes and folder openings in the order they happened

    // A source for the fake converter: its text is the fake's script.
    QString Source(const QString& name, const QByteArray& script = QByteArray()) {
        const QString path = Work.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(script);
        return path;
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
        Form->ConverterProgram = FakeConverterProgram();
        OutDir = Work.filePath(QStringLiteral("out/"));
        QDir().mkpath(OutDir);
        Form->ConvertList->SaveDir = OutDir;
        Form->OpenFolder = [this](const QString& folder) { Events << "open:" + folder; };
    }

    void cleanup() {
        if (Form && Form->DosCommandConvert->IsRunning()) {
            Form->Canceling = true;
            Form->DosCommandConvert->Stop();
            QTRY_VERIFY(!Form->DosCommandConvert->IsRunning());
        }
        Form.reset();
        Dialogs.reset();
        QDir(Work.path()).removeRecursively();
        QDir().mkpath(Work.path());
    }

    void StartsIdleWithDefaultsAndEmptyList() {
        QVERIFY(IsIdle(*Form));
        QVERIFY(Form->LblSituation->text().isEmpty());
        QCOMPARE(Form->ListViewConvertFile->model()->rowCount(), 0);
        const QString dataDir = QDir(Docs.path()).filePath(QStringLiteral("TESSARO")) + "/";
        QCOMPARE(Form->DataDir(), dataDir);
        QVERIFY(QFileInfo(dataDir).isDir());
        QVERIFY(!QFile::exists(dataDir + "config.ini"));
        QCOMPARE(Form->ConvertList->ConvertQuality, std::uint8_t(2));
        QCOMPARE(Form->ConvertList->CarrierType, std::uint8_t(0));
        QVERIFY(Form->ConvertList->OpenDir);
        // The list view's columns: file name 180 (never narrower), status fixed 110.
        QHeaderView* header = Form->ListViewConvertFile->horizontalHeader();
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

    void DeletesSelectedRowsFromTheEnd() {
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
            Form->AddConvertFile(Work.filePath(name));
        Form->RefreshListView();
        Form->ConvertList->GetInfo(2)->Status = csFailed;

        // No selection: a hint and nothing else.
        Form->PngBtnListDeleteClick();
        QCOMPARE(Dialogs->Texts(),
                 {QStringLiteral("変換リストから除外するファイルを選択してください")});

        // No keeps the list and the selection.
        SelectRows(*Form, {0, 2, 3});
        Dialogs->ConfirmAnswers = {false};
        Form->PngBtnListDeleteClick();
        QCOMPARE(Form->ConvertList->Count(), 5);
        QCOMPARE(Form->ListViewConvertFile->selectionModel()->selectedRows().size(), 3);

        // Yes removes rows 0, 2 and 3 whatever their status; the rest keep their order.
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnListDeleteClick();
        QCOMPARE(Captions(*Form), (QStringList{"b.mp3", "e.mp3"}));
        QVERIFY(!Form->ListViewConvertFile->selectionModel()->hasSelection());
        QCOMPARE(Dialogs->Shown.last().Text,
                 QStringLiteral("選択したファイルを変換リストから除外しますか？"));
    }

    void ShowsTheFileNamePartAndStatus() {
        Form->AddConvertFile(QStringLiteral("/x/one/曲 表.mp3"));
        Form->AddConvertFile(QStringLiteral("/x/two/曲 表.mp3"));
        Form->RefreshListView();
        QCOMPARE(Captions(*Form), (QStringList{"曲 表.mp3", "曲 表.mp3"}));
        QCOMPARE(Form->ListViewConvertFile->model()->index(0, 1).data().toString(),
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
            rowsWhenWarned = Form->ListViewConvertFile->model()->rowCount();
            jobsWhenWarned = Form->ConvertList->Count();
        };
        QVERIFY(SendDrop(*Form, dropped));
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::UnsupportedDrop});
        // The warning came when b.txt was met; the view was rebuilt only after the drop.
        QCOMPARE(jobsWhenWarned, 1);
        QCOMPARE(rowsWhenWarned, 0);
        QCOMPARE(Captions(*Form), (QStringList{"a.mp3", "c.AVI", "x.Mp3", "y.mpeg", "e.VOB"}));
        QCOMPARE(Statuses(*Form).count(QStringLiteral("変換待ち")), 5);
    }

    void AddFileDialogAppendsTypedNameAndCancelChangesNothing() {
        const QString typed = Work.filePath(QStringLiteral("まだない.wav"));
        Dialogs->OpenFileAnswers = {typed, std::nullopt};
        Form->PngBtnAddFileClick();
        Form->PngBtnAddFileClick();
        QCOMPARE(Form->ConvertList->Count(), 1);
        QCOMPARE(Form->ConvertList->GetInfo(0)->FileName, typed);
        QCOMPARE(Dialogs->Shown.first().Caption, Form->MyDocumentsDir());
        QVERIFY(Dialogs->Shown.first().Text.startsWith(QStringLiteral("変換元ファイル")));
    }

    void ButtonsRunTheirHandlersWhenClicked() {
        QTest::mouseClick(Form->PngBtnConvertMovie, Qt::LeftButton);
        QTest::mouseClick(Form->PngBtnListDelete, Qt::LeftButton);
        QTest::mouseClick(Form->PngBtnAddFile, Qt::LeftButton);
        QCOMPARE(Dialogs->Texts().mid(0, 2),
                 (QStringList{Msg::AddFiles,
                              QStringLiteral("変換リストから除外するファイルを選択してください")}));
        QCOMPARE(Dialogs->Count(TScriptedDialogs::OpenFile), 1);
        // The faded cancel button ignores the mouse while idle.
        QTest::mouseClick(Form->PngBtnConvertCancel, Qt::LeftButton);
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Confirm), 0);
    }

    void ConvertWithEmptyListOnlyAsksForFiles() {
        Form->BtnConvertClick();
        QCOMPARE(Dialogs->Texts(), QStringList{Msg::AddFiles});
        QVERIFY(IsIdle(*Form));
    }

    void OnlyConvertedJobsAreRemovedThenNoRun() {
        Form->AddConvertFile(Source("a.wav"));
        Form->ConvertList->GetInfo(0)->Status = csConverted;
        Form->BtnConvertClick();
        QCOMPARE(Dialogs->Texts(), (QStringList{Msg::FinishedRemoved, Msg::AddFiles}));
        QCOMPARE(Form->ConvertList->Count(), 0);
        QVERIFY(IsIdle(*Form));
    }

    void JobsEndByExitCodeThenCompletionThenFolderOpens() {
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
        QVERIFY(Form->LblSituation->text().isEmpty());

        // The next run drops the converted job and converts the failed one again.
        QFile::resize(Work.filePath("two.wav"), 0);
        Events.clear();
        Form->ConvertList->OpenDir = false;
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Events, (QStringList{"box:" + Msg::FinishedRemoved, "box:" + Msg::Complete}));
        QCOMPARE(Captions(*Form), QStringList{"two.wav"});
        QCOMPARE(Statuses(*Form), QStringList{"変換完了"});
    }

    void SameBaseNameGetsANumber() {
        Form->AddConvertFile(Source("x/song.wav"));
        Form->AddConvertFile(Source("y/song.wav"));
        Form->ConvertList->ConvertQuality = 9;
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Form->ConvertList->GetInfo(0)->SaveFileName, OutDir + "song.3G2");
        QCOMPARE(Form->ConvertList->GetInfo(1)->SaveFileName, OutDir + "song(1).3G2");
        QVERIFY(QFile::exists(OutDir + "song(1).3G2"));
    }

    void MissingConverterFailsEveryJobWithItsOwnMessage() {
        Form->ConverterProgram = Work.filePath(QStringLiteral("lib/ffmpeg"));
        Form->AddConvertFile(Source("a.wav"));
        Form->AddConvertFile(Source("b.wav"));
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(*Form), (QStringList{"変換失敗", "変換失敗"}));
        QCOMPARE(Dialogs->Count(TScriptedDialogs::Error), 2);
        const TScriptedDialogs::TShown first = Dialogs->Shown.first();
        QCOMPARE(first.Caption, QStringLiteral("テッサロ"));
        QVERIFY(first.Text.startsWith(Form->ConverterProgram + " -bitexact -y -i \"" +
                                      Work.filePath("a.wav") + "\" -vn  -acodec aac"));
        QVERIFY(first.Text.endsWith("\"" + Msg::DoesNotExist));
        QCOMPARE(Dialogs->Shown.last().Text, Msg::Complete);
    }

    void CancelNoLetsTheRunGoOn() {
        Form->AddConvertFile(Source("slow.wav", "hang"));
        Form->BtnConvertClick();
        Dialogs->ConfirmAnswers = {false};
        Form->PngBtnConvertCancelClick();
        QVERIFY(Form->DosCommandConvert->IsRunning());
        QVERIFY(IsConverting(*Form));
        QCOMPARE(Statuses(*Form), QStringList{"変換中"});
    }

    void CancelYesInTheSecondOfThreeJobs() {
        Form->AddConvertFile(Source("a.wav"));
        Form->AddConvertFile(Source("b.wav", "write-output hang"));
        Form->AddConvertFile(Source("c.wav"));
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Statuses(*Form), (QStringList{"変換完了", "変換中", "変換待ち"}),
                                  RunTimeout);
        const QString partial = OutDir + "b.3GP";
        QTRY_VERIFY(QFile::exists(partial));
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        QVERIFY(!QFile::exists(partial));
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換待ち", "変換待ち"}));
        QVERIFY(IsIdle(*Form));
        QVERIFY(Form->LblSituation->text().isEmpty());
        QVERIFY(!Dialogs->Texts().contains(Msg::Complete));
        QVERIFY(!Events.contains("open:" + OutDir));
        QVERIFY(!Form->Canceling);

        // Convert again: the first job goes (with the message), the second starts.
        QFile::resize(Work.filePath("b.wav"), 0);
        Form->ConvertList->OpenDir = false;
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Captions(*Form), (QStringList{"b.wav", "c.wav"}));
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換完了"}));
        QVERIFY(Dialogs->Texts().contains(Msg::FinishedRemoved));
    }

    void CancelConfirmedAfterTheRunEndedDoesNothing() {
        Form->AddConvertFile(Source("a.wav", "sleep:200"));
        Form->ConvertList->OpenDir = false;
        Form->BtnConvertClick();
        Dialogs->ConfirmAnswers = {true};
        Dialogs->WhileOpen = [this](const TScriptedDialogs::TShown& shown) {
            // While the question is open the converter ends and the run completes.
            if (shown.Kind == TScriptedDialogs::Confirm) WaitIdle();
        };
        Form->PngBtnConvertCancelClick();
        QCOMPARE(Statuses(*Form), QStringList{"変換完了"});
        QVERIFY(IsIdle(*Form));
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QVERIFY(Dialogs->Texts().contains(Msg::Complete));
    }

    void CloseIsRefusedDuringARunEveryTime() {
        Form->AddConvertFile(Source("slow.wav", "hang"));
        Form->BtnConvertClick();
        QVERIFY(!Form->close());
        QVERIFY(!Form->close());
        QCOMPARE(Dialogs->Texts(), (QStringList{Msg::CannotQuit, Msg::CannotQuit}));
        // Drops are refused during the run.
        QVERIFY(!SendDrop(*Form, {Work.filePath("new.mp3")}));
        QCOMPARE(Form->ConvertList->Count(), 1);
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        QVERIFY(Form->close());
    }

    void ProgressLinesMoveTheLabel() {
        // "time=" in capitals, the modern H:M:S form, and lines that must leave the label alone.
        const QByteArray script =
            "emit:" +
            QByteArray("Input #0, wav\r\nsize= 1kB TIME=83.46 bitrate= 1kbits/s\r").toHex() +
            " emit:" + QByteArray("size=  2KiB time=00:00:05.02 bitra").toHex() +
            " sleep:100 emit:" +
            QByteArray("te= 1kbits/s\rsize= 3KiB time=N/A bitrate=N/A\r").toHex() + " hang";
        Form->AddConvertFile(Source("p.wav", script));
        Form->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Form->LblSituation->text(),
                                  QStringLiteral("00時間00分05秒までのファイルを変換完了"),
                                  RunTimeout);
        QTest::qWait(100);
        QCOMPARE(Form->LblSituation->text(),
                 QStringLiteral("00時間00分05秒までのファイルを変換完了"));
        Dialogs->ConfirmAnswers = {true};
        Form->PngBtnConvertCancelClick();
        QVERIFY(Form->LblSituation->text().isEmpty());
    }

    void ConvertsRealMediaWithFfmpeg() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        const QString first = Work.filePath(QStringLiteral("曲 one.wav"));
        const QString second = Work.filePath(QStringLiteral("two \"quoted\".wav"));
        QVERIFY(MakeToneFile(first, 2.0));
        QVERIFY(MakeToneFile(second, 1.0));
        Form->ConverterProgram = FfmpegProgram();
        Form->ConvertList->ConvertQuality = 3;
        Form->AddConvertFile(first);
        Form->AddConvertFile(second);
        Form->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(*Form), (QStringList{"変換完了", "変換完了"}));
        for (const QString& out :
             {OutDir + QStringLiteral("曲 one.3GP"), OutDir + "two \"quoted\".3GP"}) {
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
        TSingleInstanceLock first(lockDir.path());
        QCOMPARE(first.TryAcquire(), TSingleInstanceLock::Acquired);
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
