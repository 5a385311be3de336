// How a run names and makes its outputs: a name is chosen and its file created in one step, so
// no two jobs and no other program share an output, also on a memory card that ignores letter
// case; and what the run does with an output name that is already there (a new name, leave it,
// or replace it without ever losing it), with real files, the real FFmpeg and, for a converter
// held part way, the fake one.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "assets/UserMessages.h"
#include "conversion/OutputClaim.h"
#include "conversion/TConvertRun.h"
#include "tests/conversion/CaseInsensitiveFolder.h"
#include "tests/support/CoreSupport.h"

namespace {

constexpr int RunTimeout = 60000;

// ffprobe's length of a media file in seconds; -1 when it cannot be read.
double MediaSeconds(const QString& path) {
    int code = -1;
    const QByteArray out = RunToEnd(FfprobeProgram(),
                                    {"-v", "error", "-show_entries", "format=duration", "-of",
                                     "default=noprint_wrappers=1:nokey=1", "file:" + path},
                                    &code);
    bool ok = false;
    const double seconds = out.trimmed().toDouble(&ok);
    return code == 0 && ok ? seconds : -1;
}

// A tone of its own length and pitch, so that each output can be told by its sound.
bool MakeTone(const QString& path, int seconds, int frequency) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    int code = -1;
    RunToEnd(FfmpegProgram(),
             {"-v", "error", "-y", "-f", "lavfi", "-i",
              QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
              "file:" + path},
             &code);
    return code == 0;
}

bool LastsAbout(const QString& path, double seconds) {
    const double measured = MediaSeconds(path);
    return measured > seconds - 0.25 && measured < seconds + 0.25;
}

constexpr auto NewName = ThConvertInfoObjectList::eoNewName;
constexpr auto Skip = ThConvertInfoObjectList::eoSkip;
constexpr auto Replace = ThConvertInfoObjectList::eoReplace;

const QByteArray OldBytes = "an output of an earlier run";

}  // namespace

class TestOutputNames : public QObject {
    Q_OBJECT

    QTemporaryDir Work;
    QString OutDir;
    std::unique_ptr<ThConvertInfoObjectList> List;
    std::unique_ptr<TConvertRun> Run;
    QStringList Infos;

    void Add(const QString& path) { List->AddConvertFile(path); }
    QStringList Statuses() const {
        QStringList statuses;
        for (int i = 0; i < List->Count(); ++i) statuses << List->GetInfo(i)->StatusToText();
        return statuses;
    }
    QString Saved(int job) const { return List->GetInfo(job)->SaveFileName; }
    void StartAndWait() {
        Run->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout);
    }
    QStringList OutFiles() const {
        return QDir(OutDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

  private slots:
    void initTestCase() {
        if (FfmpegProgram().isEmpty() || FfprobeProgram().isEmpty())
            QSKIP("ffmpeg and ffprobe are needed");
    }

    void init() {
        QVERIFY(Work.isValid());
        OutDir = Work.filePath(QStringLiteral("out/"));
        QDir().mkpath(OutDir);
        List = std::make_unique<ThConvertInfoObjectList>();
        List->SaveDir = OutDir;
        List->ConvertQuality = 2;
        Run = std::make_unique<TConvertRun>(*List);
        Run->ConverterProgram = FfmpegProgram();
        Infos.clear();
        connect(Run.get(), &TConvertRun::Completed, this,
                [this](const QString& text) { Infos << text; });
    }

    void cleanup() {
        if (Run) QVERIFY(CancelAndWait(*Run));
        Run.reset();
        List.reset();
        QDir(Work.path()).removeRecursively();
        QDir().mkpath(Work.path());
    }

    // --- one name, one file --------------------------------------------------------------------

    // On a memory card Song.3GP and song.3GP are one file: two sources whose names differ only
    // in case, started together, still give two outputs, each with its own sound.
    void NamesDifferingInCaseOnACardGiveTwoFiles() {
        QTemporaryDir mountWork;
        TCaseInsensitiveFolder card(mountWork.path());
        if (!card.IsReady())
            QSKIP(qPrintable("no case-insensitive folder can be had here: " + card.Description()));
        qInfo("case-insensitive folder: %s", qPrintable(card.Description()));
        QVERIFY(MakeTone(Work.filePath("g/Song.wav"), 2, 440));
        QVERIFY(MakeTone(Work.filePath("h/song.wav"), 4, 880));
        Add(Work.filePath("g/Song.wav"));
        Add(Work.filePath("h/song.wav"));
        List->SaveDir = card.Path();
        List->Parallel = true;
        Run->BtnConvertClick();
        QCOMPARE(Run->ConvertersRunning(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout);
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了"}));
        QCOMPARE(Saved(0), card.Path() + "Song.3GP");
        QCOMPARE(Saved(1), card.Path() + "song(1).3GP");
        QCOMPARE(QDir(card.Path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Song.3GP", "song(1).3GP"}));
        QVERIFY2(LastsAbout(Saved(0), 2), qPrintable(QString::number(MediaSeconds(Saved(0)))));
        QVERIFY2(LastsAbout(Saved(1), 4), qPrintable(QString::number(MediaSeconds(Saved(1)))));
    }

    // A file that another program makes under the chosen name before the converter opens it
    // is never overwritten: the name is the job's file from the moment the job starts.
    void NameIsTheJobsFileFromItsStart() {
        QVERIFY(MakeTone(Work.filePath("x.wav"), 1, 440));
        Add(Work.filePath("x.wav"));
        Run->BtnConvertClick();
        QFile other(OutDir + "x.3GP");
        const bool made = other.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (made) {
            other.write("another program's file");
            other.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout);
        QVERIFY2(!made, "another program made the file the job had chosen");
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        QCOMPARE(Saved(0), OutDir + "x.3GP");
        QVERIFY(LastsAbout(Saved(0), 1));
    }

    // --- the claim itself ----------------------------------------------------------------------

    // What is in the way at x.3GP (and x(1).3GP) decides the name, by the setting; whatever was
    // there keeps its bytes, and only the claimed file is new.
    void ClaimTakesTheNameByWhatIsThere_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("inTheWay");  // "file", "file+1", "folder", "link", "held"
        QTest::addColumn<QString>("write");     // the name written; "temporary" beside x.3GP
        QTest::addColumn<QString>("final");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("created");
        QTest::newRow("new name, free") << int(NewName) << ""
                                        << "x.3GP"
                                        << "x.3GP" << false << true;
        QTest::newRow("new name, a file") << int(NewName) << "file"
                                          << "x(1).3GP"
                                          << "x(1).3GP" << false << true;
        QTest::newRow("new name, two files") << int(NewName) << "file+1"
                                             << "x(2).3GP"
                                             << "x(2).3GP" << false << true;
        QTest::newRow("new name, a folder does not count") << int(NewName) << "folder"
                                                           << "x.3GP"
                                                           << "x.3GP" << false << false;
        QTest::newRow("new name, a dangling link") << int(NewName) << "link"
                                                   << "x(1).3GP"
                                                   << "x(1).3GP" << false << true;
        QTest::newRow("new name, held by the run") << int(NewName) << "held"
                                                   << "x(1).3GP"
                                                   << "x(1).3GP" << false << true;
        QTest::newRow("skip, free") << int(Skip) << ""
                                    << "x.3GP"
                                    << "x.3GP" << false << true;
        QTest::newRow("skip, a file") << int(Skip) << "file"
                                      << "x.3GP"
                                      << "x.3GP" << true << false;
        QTest::newRow("skip, a dangling link") << int(Skip) << "link"
                                               << "x.3GP"
                                               << "x.3GP" << true << false;
        QTest::newRow("skip, a folder does not count") << int(Skip) << "folder"
                                                       << "x.3GP"
                                                       << "x.3GP" << false << false;
        QTest::newRow("skip, held by the run") << int(Skip) << "held"
                                               << "x(1).3GP"
                                               << "x(1).3GP" << false << true;
        QTest::newRow("replace, free") << int(Replace) << ""
                                       << "x.3GP"
                                       << "x.3GP" << false << true;
        QTest::newRow("replace, a file") << int(Replace) << "file"
                                         << "temporary"
                                         << "x.3GP" << false << true;
        QTest::newRow("replace, held by the run") << int(Replace) << "held"
                                                  << "x(1).3GP"
                                                  << "x(1).3GP" << false << true;
    }
    void ClaimTakesTheNameByWhatIsThere() {
        QFETCH(int, mode);
        QFETCH(QString, inTheWay);
        QFETCH(QString, write);
        QFETCH(QString, final);
        QFETCH(bool, skipped);
        QFETCH(bool, created);
        if (inTheWay.startsWith("file")) QVERIFY(WriteAll(OutDir + "x.3GP", OldBytes));
        if (inTheWay == "file+1") QVERIFY(WriteAll(OutDir + "x(1).3GP", OldBytes));
        if (inTheWay == "folder") QVERIFY(QDir(OutDir).mkdir("x.3GP"));
        if (inTheWay == "link") QVERIFY(QFile::link(OutDir + "gone", OutDir + "x.3GP"));
        const QStringList before = OutFiles();
        const auto held = [&](const QString& name) {
            return inTheWay == "held" && name == OutDir + "x.3GP";
        };
        const TOutputClaim claim =
            ClaimOutput(OutDir + "x.3GP", static_cast<TExistingOutput>(mode), held);
        QCOMPARE(claim.FinalPath, OutDir + final);
        QCOMPARE(claim.Skipped, skipped);
        QCOMPARE(claim.Created, created);
        if (write == "temporary") {
            QCOMPARE(QFileInfo(claim.WritePath).absolutePath() + "/", OutDir);
            QVERIFY2(QFileInfo(claim.WritePath).fileName().startsWith(".x.tessaro-"),
                     qPrintable(claim.WritePath));
            QVERIFY(claim.Replaces());
        } else {
            QCOMPARE(claim.WritePath, OutDir + write);
            QVERIFY(!claim.Replaces());
        }
        // The claimed file is there, empty; nothing else changed.
        QStringList after = OutFiles();
        if (created) {
            QCOMPARE(QFileInfo(claim.WritePath).size(), 0);
            QVERIFY(after.removeOne(QFileInfo(claim.WritePath).fileName()));
        }
        QCOMPARE(after, before);
        if (inTheWay.startsWith("file")) QCOMPARE(ReadAll(OutDir + "x.3GP"), OldBytes);
        if (inTheWay == "folder") QVERIFY(QFileInfo(OutDir + "x.3GP").isDir());
    }

    // A name that cannot be made for another reason than a file being there (a missing folder)
    // is handed to the converter as it is, which then fails as it always has.
    void ClaimInAMissingFolderMakesNothing() {
        const QString missing = Work.filePath("missing/x.3GP");
        for (TExistingOutput mode : {NewName, Skip, Replace}) {
            const TOutputClaim claim = ClaimOutput(missing, mode);
            QCOMPARE(claim.WritePath, missing);
            QCOMPARE(claim.FinalPath, missing);
            QVERIFY(!claim.Created && !claim.Skipped);
        }
        QVERIFY(!QFileInfo::exists(Work.filePath("missing")));
    }

    // --- a run with an output of the same name already there -----------------------------------

    // x.3GP is there from an earlier run. A new name leaves it; skip leaves it and says why;
    // replace puts the new output in its place only when the conversion succeeded, and never
    // loses it on a failing source, a converter that cannot start or a cancel.
    void ExistingOutputBySetting_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>(
            "source");  // "tone", "broken", "held" (cancelled), "no converter"
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("output");  // the job's output: a tone if not x.3GP's old bytes
        QTest::addColumn<QString>("completion");
        const QStringList one{"x.3GP"};
        const QString done = Msg::Complete;
        QTest::newRow("new name") << int(NewName) << "tone"
                                  << "変換完了" << QStringList{"x(1).3GP", "x.3GP"} << "x(1).3GP"
                                  << done;
        QTest::newRow("skip") << int(Skip) << "tone"
                              << "変換せず" << one << "x.3GP" << Msg::CompleteLeftAlone.arg(1);
        QTest::newRow("replace") << int(Replace) << "tone"
                                 << "変換完了" << one << "x.3GP" << done;
        QTest::newRow("replace, failing source") << int(Replace) << "broken"
                                                 << "変換失敗" << one << "x.3GP" << done;
        QTest::newRow("replace, no converter") << int(Replace) << "no converter"
                                               << "変換失敗" << one << "x.3GP" << done;
        QTest::newRow("replace, cancelled") << int(Replace) << "held"
                                            << "変換待ち" << one << "x.3GP" << QString();
    }
    void ExistingOutputBySetting() {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(QStringList, files);
        QFETCH(QString, output);
        QFETCH(QString, completion);
        QVERIFY(WriteAll(OutDir + "x.3GP", OldBytes));
        const QString path = Work.filePath("x.wav");
        if (source == "tone" || source == "no converter") QVERIFY(MakeTone(path, 1, 440));
        if (source == "broken") QVERIFY(WriteAll(path, QByteArray(4096, '\x5a')));
        if (source == "held") {
            QVERIFY(WriteAll(path, "write-output hang"));
            Run->ConverterProgram = FakeConverterProgram();
        }
        if (source == "no converter") Run->ConverterProgram = Work.filePath("no-ffmpeg");
        List->Existing = static_cast<TExistingOutput>(mode);
        Add(path);
        Run->BtnConvertClick();
        if (source == "held") {
            // The fake converter has written part of its output beside the old file.
            QTRY_VERIFY_WITH_TIMEOUT(
                OutFiles().size() == 2 && ReadAll(OutDir + OutFiles().first()) == "partial",
                RunTimeout);
            Run->PngBtnConvertCancelClick();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout);
        QCOMPARE(Statuses(), QStringList{status});
        QCOMPARE(OutFiles(), files);
        QCOMPARE(Saved(0), OutDir + output);
        if (status == "変換完了") QVERIFY(LastsAbout(OutDir + output, 1));
        if (output == "x.3GP" && status != "変換完了")
            QCOMPARE(ReadAll(OutDir + "x.3GP"), OldBytes);
        if (output != "x.3GP") QCOMPARE(ReadAll(OutDir + "x.3GP"), OldBytes);
        if (status == "変換せず")
            QCOMPARE(List->GetInfo(0)->ConverterLines,
                     (QStringList{Msg::LeftAlone, QDir::toNativeSeparators(OutDir + "x.3GP")}));
        QCOMPARE(Infos.filter(Msg::Complete),
                 completion.isEmpty() ? QStringList{} : QStringList{completion});
    }

    // Two sources of one name in one run with replace on: the first replaces the old output,
    // the second gets a new name rather than replacing the first's; one at a time or together.
    void SameNameJobsReplacingGiveTwoFiles_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one at a time") << false;
        QTest::newRow("several at once") << true;
    }
    void SameNameJobsReplacingGiveTwoFiles() {
        QFETCH(bool, parallel);
        QVERIFY(WriteAll(OutDir + "x.3GP", OldBytes));
        QVERIFY(MakeTone(Work.filePath("a/x.wav"), 1, 440));
        QVERIFY(MakeTone(Work.filePath("b/X.wav"), 3, 880));
        Add(Work.filePath("a/x.wav"));
        Add(Work.filePath("b/X.wav"));
        List->Existing = Replace;
        List->Parallel = parallel;
        StartAndWait();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了"}));
        QCOMPARE(Saved(0), OutDir + "x.3GP");
        // On a memory card X.3GP would be x.3GP: another case is no other name here.
        QCOMPARE(Saved(1), OutDir + "X(1).3GP");
        QCOMPARE(OutFiles(), (QStringList{"X(1).3GP", "x.3GP"}));
        QVERIFY(LastsAbout(Saved(0), 1));
        QVERIFY(LastsAbout(Saved(1), 3));
    }

    // Repeat runs over the same sources: the first makes x.3GP and x(1).3GP; skip then leaves
    // both as they are and adds nothing; replace then writes both again under the same names.
    void RepeatRunsAddNoCopies() {
        QVERIFY(MakeTone(Work.filePath("a/x.wav"), 1, 440));
        QVERIFY(MakeTone(Work.filePath("b/x.wav"), 3, 880));
        const auto addBoth = [this] {
            Add(Work.filePath("a/x.wav"));
            Add(Work.filePath("b/x.wav"));
        };
        addBoth();
        StartAndWait();
        QCOMPARE(OutFiles(), (QStringList{"x(1).3GP", "x.3GP"}));
        const QByteArray first = ReadAll(OutDir + "x.3GP");
        const QByteArray second = ReadAll(OutDir + "x(1).3GP");

        List->Clear();
        addBoth();
        List->Existing = Skip;
        StartAndWait();
        QCOMPARE(Statuses(), (QStringList{"変換せず", "変換せず"}));
        QCOMPARE(OutFiles(), (QStringList{"x(1).3GP", "x.3GP"}));
        QCOMPARE(ReadAll(OutDir + "x.3GP"), first);
        QCOMPARE(ReadAll(OutDir + "x(1).3GP"), second);
        QCOMPARE(Infos.last(), Msg::CompleteLeftAlone.arg(2));

        // The next run takes the left-out jobs again, under the setting of then.
        QVERIFY(QFile::remove(OutDir + "x.3GP") && WriteAll(OutDir + "x.3GP", OldBytes));
        List->Existing = Replace;
        StartAndWait();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了"}));
        QCOMPARE(OutFiles(), (QStringList{"x(1).3GP", "x.3GP"}));
        QVERIFY(LastsAbout(OutDir + "x.3GP", 1));
        QVERIFY(LastsAbout(OutDir + "x(1).3GP", 3));
    }

    // --- failures leave what they always left --------------------------------------------------

    // The file made for a job that then fails is not left behind empty where nothing was
    // before; what a converter wrote before failing stays, as it always has, with the default
    // setting; with skip or replace it goes, or the next run would skip it or take it as good.
    void FailedJobLeavesNoEmptyOutput_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("converter");  // "ffmpeg", "fake", "missing"
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("files");
        const QByteArray junk(4096, '\x5a');
        for (const TExistingOutput mode : {NewName, Skip, Replace}) {
            const char* name = mode == NewName ? "new name" : mode == Skip ? "skip" : "replace";
            QTest::addRow("%s, converter cannot start", name)
                << int(mode) << "missing" << QByteArray() << QStringList{};
            QTest::addRow("%s, source FFmpeg cannot read", name)
                << int(mode) << "ffmpeg" << junk << QStringList{};
            QTest::addRow("%s, fails before writing", name)
                << int(mode) << "fake" << QByteArray("exit:1") << QStringList{};
            QTest::addRow("%s, fails after writing", name)
                << int(mode) << "fake" << QByteArray("write-output exit:1")
                << (mode == NewName ? QStringList{"x.3GP"} : QStringList{});
        }
    }
    void FailedJobLeavesNoEmptyOutput() {
        QFETCH(int, mode);
        QFETCH(QString, converter);
        QFETCH(QByteArray, source);
        QFETCH(QStringList, files);
        QVERIFY(WriteAll(Work.filePath("x.wav"), source));
        if (converter == "fake") Run->ConverterProgram = FakeConverterProgram();
        if (converter == "missing") Run->ConverterProgram = Work.filePath("no-ffmpeg");
        List->Existing = static_cast<TExistingOutput>(mode);
        Add(Work.filePath("x.wav"));
        StartAndWait();
        QCOMPARE(Statuses(), QStringList{"変換失敗"});
        QCOMPARE(OutFiles(), files);
    }
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "tst_outputnames.moc"
