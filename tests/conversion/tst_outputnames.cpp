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

#include "conversion/TConvertRun.h"
#include "platform/UserMessages.h"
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
        connect(Run.get(), &TConvertRun::InfoMessage, this,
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
        QVERIFY(MakeTone(Work.filePath("g/Song.mp3"), 2, 440));
        QVERIFY(MakeTone(Work.filePath("h/song.mp3"), 4, 880));
        Add(Work.filePath("g/Song.mp3"));
        Add(Work.filePath("h/song.mp3"));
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
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "tst_outputnames.moc"
