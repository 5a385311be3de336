// The conversion run without any window: job order, outcomes, cancel, completion and why a job
// failed, with real files, the real FFmpeg, and the fake converter for exit codes and runs that
// wait to be cancelled.
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "assets/UserMessages.h"
#include "conversion/FileNameRules.h"
#include "conversion/ProgressText.h"
#include "conversion/TConvertRun.h"
#include "tests/sources/FakeOpticalDriveProbe.h"
#include "tests/support/CoreSupport.h"

namespace {

constexpr int RunTimeout = 20000;

// Fake converter steps: FFmpeg's banner on standard error giving the input a length of 100 s,
// and a position on the progress channel.
QByteArray BannerOf100s(const QByteArray& inputLine = "Input #0, wav, from 'a.wav':") {
    return "err:" + (inputLine + "\n  Duration: 00:01:40.00, bitrate: 1 kb/s\n").toHex();
}
QByteArray PositionAt(int seconds) {
    return " emit:" + QStringLiteral("out_time=00:00:%1.000000\n")
                          .arg(seconds, 2, 10, QLatin1Char('0'))
                          .toLatin1()
                          .toHex();
}

// The converter where the application looks for it first, as this system names programs.
#ifdef Q_OS_WIN
const QString BundledConverter = QStringLiteral("lib/ffmpeg.exe");
#else
const QString BundledConverter = QStringLiteral("lib/ffmpeg");
#endif

}  // namespace

class TestConvertRun : public QObject {
    Q_OBJECT

    QTemporaryDir Work;
    QString OutDir;
    std::unique_ptr<ThConvertInfoObjectList> List;
    std::unique_ptr<TConvertRun> Run;
    QStringList Events;  // what the view was told, in order
    QList<bool> ConfirmAnswers;
    std::function<void()> WhileConfirming;
    bool ConvertingWhenCompleteShown = false;

    QString Source(const QString& name, const QByteArray& script = QByteArray()) {
        return ::Source(Work, name, script);
    }
    void Add(const QString& path) { List->AddConvertFile(path); }
    QStringList Statuses() const {
        QStringList statuses;
        for (int i = 0; i < List->Count(); ++i) statuses << List->GetInfo(i)->StatusToText();
        return statuses;
    }
    QStringList Lines(int job) const { return List->GetInfo(job)->ConverterLines; }
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout); }
    QString Joined(int job) const { return Lines(job).join('\n'); }
    // What a message box does to the run: an event loop of its own while it is open, in which
    // the converters go on.
    static void ShowModalBox() {
        QEventLoop box;
        QTimer::singleShot(20, &box, &QEventLoop::quit);
        box.exec();
    }
    // The cancel button as the window works it: the question first, the run told only on Yes.
    void PressCancel() {
        Events << "confirm:" + Msg::ConfirmCancel;
        if (WhileConfirming) WhileConfirming();
        if (!ConfirmAnswers.isEmpty() && ConfirmAnswers.takeFirst())
            Run->PngBtnConvertCancelClick();
    }

    // The system's temporary folder, made one of the test's own, so that what a measure leaves
    // there shows; undone when the returned guard goes.
    auto OwnTempFolder() {
        const QString folder = Work.filePath("tmp");
        QDir().mkpath(folder);
        const QByteArrayList names{"TMPDIR", "TMP", "TEMP"};
        QList<QByteArray> before;
        for (const QByteArray& name : names) {
            before << qgetenv(name.constData());
            qputenv(name.constData(), QFile::encodeName(folder));
        }
        return qScopeGuard([names, before] {
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (before[i].isEmpty())
                    qunsetenv(names[i].constData());
                else
                    qputenv(names[i].constData(), before[i]);
            }
        });
    }
    QStringList LeftInTempFolder() const {
        return QDir(Work.filePath("tmp"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

  private slots:
    void init() {
        QVERIFY(Work.isValid());
        OutDir = Work.filePath(QStringLiteral("out/"));
        QDir().mkpath(OutDir);
        List = std::make_unique<ThConvertInfoObjectList>();
        List->SaveDir = OutDir;
        List->ConvertQuality = 2;
        List->OpenDir = true;
        Run = std::make_unique<TConvertRun>(*List);
        Run->ConverterProgram = FakeConverterProgram();
        Events.clear();
        ConfirmAnswers.clear();
        WhileConfirming = nullptr;
        ConvertingWhenCompleteShown = false;
        TConvertRun* run = Run.get();
        connect(run, &TConvertRun::StateChanged, this, [this](TRunState state) {
            if (state != TRunState::Canceling)
                Events << (state == TRunState::Converting ? "converting" : "idle");
        });
        // Each told as the window tells it, in a box that runs an event loop of its own.
        const auto tell = [this](const QString& kind) {
            return [this, kind](const QString& text) {
                Events << kind + text;
                ShowModalBox();
            };
        };
        connect(run, &TConvertRun::FinishedJobsLeaving, this, tell("info:"));
        connect(run, &TConvertRun::NothingToConvert, this, tell("info:"));
        connect(run, &TConvertRun::ConverterNotStarted, this, tell("error:"));
        connect(run, &TConvertRun::PartialOutputKept, this, tell("info:"));
        connect(run, &TConvertRun::Completed, this, [this](const QString& text) {
            Events << "restore";
            ConvertingWhenCompleteShown = Run->IsConverting();
            Events << "info:" + text;
            ShowModalBox();
        });
        connect(run, &TConvertRun::OpenFolderRequested, this,
                [this](const QString& folder) { Events << "open:" + folder; });
    }

    void cleanup() {
        if (Run) QVERIFY(CancelAndWait(*Run));
        Run.reset();
        List.reset();
        QDir(Work.path()).removeRecursively();
        QDir().mkpath(Work.path());
    }

    void EmptyListOnlyAsksForFiles() {
        Run->BtnConvertClick();
        QCOMPARE(Events, QStringList{"info:" + Msg::AddFiles});
        QVERIFY(!Run->IsConverting());
    }

    void ConvertedJobsGoFailedOnesWaitAgain() {
        Add(Source("a.wav"));
        Add(Source("b.wav"));
        Add(Source("c.wav"));
        List->GetInfo(0)->Status = csConverted;
        List->GetInfo(1)->Status = csFailed;
        List->GetInfo(1)->ConverterLines = {"old reason"};
        List->GetInfo(2)->Status = csConverted;
        QVERIFY(Run->HasFinished());
        Run->RemoveFinished();
        QCOMPARE(List->Count(), 1);
        QCOMPARE(List->GetInfo(0)->FileName, Work.filePath("b.wav"));
        QCOMPARE(Statuses(), QStringList{"変換待ち"});
        QVERIFY(Lines(0).isEmpty());
        QVERIFY(!Run->HasFinished());
    }

    void OnlyConvertedJobsAreRemovedThenNoRun() {
        Add(Source("a.wav"));
        List->GetInfo(0)->Status = csConverted;
        Run->BtnConvertClick();
        QCOMPARE(Events, (QStringList{"info:" + Msg::FinishedRemoved, "info:" + Msg::AddFiles}));
        QCOMPARE(List->Count(), 0);
        QVERIFY(!Run->IsConverting());
    }

    void JobsEndByExitCodeThenCompletionThenFolderOpens() {
        Add(Source("one.wav"));
        Add(Source("two.wav", "err:" + QByteArray("bad input\n").toHex() + " exit:1"));
        Run->BtnConvertClick();
        QVERIFY(Run->IsConverting());
        QCOMPARE(Statuses(), (QStringList{"変換中", "変換待ち"}));
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換失敗"}));
        QCOMPARE(Events, (QStringList{"converting", "restore", "info:" + Msg::Complete, "idle",
                                      "open:" + OutDir}));
        // The window goes idle only after the completion message has been closed.
        QVERIFY(ConvertingWhenCompleteShown);
        QVERIFY(QFile::exists(OutDir + "one.3GP"));
        QVERIFY(Run->SituationText().isEmpty());
        QVERIFY(Lines(0).isEmpty());
        QCOMPARE(Lines(1), QStringList{"bad input"});

        // The next run drops the converted job and converts the failed one again.
        QFile::resize(Work.filePath("two.wav"), 0);
        Events.clear();
        List->OpenDir = false;
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Events, (QStringList{"info:" + Msg::FinishedRemoved, "converting", "restore",
                                      "info:" + Msg::Complete, "idle"}));
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        QVERIFY(Lines(0).isEmpty());
    }

    // Whoever is told may run an event loop first (a box), in which the convert button can be
    // pressed again (a screen reader's press): that press finds a run starting and does nothing.
    void ConvertPressedWhileTheRemovalIsToldStartsOneRun() {
        Add(Source("done.wav"));
        List->GetInfo(0)->Status = csConverted;
        Add(Source("a.wav"));
        List->OpenDir = false;
        int runs = 0;
        connect(Run.get(), &TConvertRun::StateChanged, this,
                [&runs](TRunState state) { runs += state == TRunState::Converting ? 1 : 0; });
        connect(Run.get(), &TConvertRun::FinishedJobsLeaving, this,
                [this] { Run->BtnConvertClick(); });
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(runs, 1);
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        QCOMPARE(Events.filter("info:" + Msg::FinishedRemoved).size(), 1);
        QCOMPARE(Events.filter("info:" + Msg::Complete).size(), 1);
    }

    void SameBaseNameGetsANumber() {
        Add(Source("x/song.wav"));
        Add(Source("y/song.wav"));
        List->ConvertQuality = 9;
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(List->GetInfo(0)->SaveFileName, OutDir + "song.3G2");
        QCOMPARE(List->GetInfo(1)->SaveFileName, OutDir + "song(1).3G2");
        QVERIFY(QFile::exists(OutDir + "song(1).3G2"));
    }

    // With even loudness the measure is what fails to start: the same message, once per job.
    void MissingConverterFailsEveryJobWithItsOwnMessage_data() {
        QTest::addColumn<bool>("loudness");
        QTest::newRow("plain") << false;
        QTest::newRow("even loudness") << true;
    }
    void MissingConverterFailsEveryJobWithItsOwnMessage() {
        QFETCH(bool, loudness);
        List->Loudness = loudness;
        Run->ConverterProgram = Work.filePath(BundledConverter);
        List->OpenDir = false;
        Add(Source("a.wav"));
        Add(Source("b.wav"));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換失敗", "変換失敗"}));
        const QStringList errors = Events.filter(QRegularExpression("^error:"));
        QCOMPARE(errors.size(), 2);
        const QString shown = errors.first().mid(6);
        // The command line as the system writes paths, whatever their separators in the list.
        QCOMPARE(shown, QDir::toNativeSeparators(Run->ConverterProgram) + " -bitexact -y -i \"" +
                            QDir::toNativeSeparators(Work.filePath("a.wav")) +
                            "\" -vn  -acodec aac -ac 2 -ar 24000 -ab 80k  -f 3gp \"" +
                            QDir::toNativeSeparators(OutDir + "a.3GP") + "\"" + Msg::DoesNotExist);
        // The job keeps the message and the system's reason.
        QCOMPARE(Lines(0).first(), shown);
        QCOMPARE(Lines(0).size(), 2);
        QVERIFY(Lines(1).first().contains(QDir::toNativeSeparators(Work.filePath("b.wav"))));
        QCOMPARE(Events.last(), QStringLiteral("idle"));
        QVERIFY(Events.contains("info:" + Msg::Complete));
    }

    void ConverterWithoutProgressStillEndsByItsExitCode() {
        Add(Source("quiet.wav", "exit:3"));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換失敗"});
        QVERIFY(Run->SituationText().isEmpty());
    }

    void ProgressLinesMoveTheSituationAndAreNoReason() {
        QStringList shown;
        connect(Run.get(), &TConvertRun::ProgressChanged, this,
                [&](const TRunProgress& progress) { shown << progress.Text; });
        // The position comes from FFmpeg's progress channel alone; a progress line on standard
        // error, which a tag key could forge, moves nothing.
        const QByteArray script =
            "err:" +
            QByteArray("Input #0, wav\r\nsize= 1kB TIME=83.46 bitrate= 1kbits/s\r").toHex() +
            " emit:" + QByteArray("out_time=00:01:23.460000\nprogress=continue\n").toHex() +
            " emit:" + QByteArray("out_time=00:00:0").toHex() +
            " sleep:100 emit:" + QByteArray("5.020000\nout_time=N/A\n").toHex() +
            " err:" + QByteArray("size= 3KiB time=00:00:09.00 bitrate=N/A\rlast words").toHex() +
            " exit:1";
        Add(Source("p.wav", script));
        Run->BtnConvertClick();
        WaitIdle();
        // Emptied at the start of the job, then each readable position once; an unreadable one
        // changes nothing; the run's end empties it again.
        QCOMPARE(shown, (QStringList{"", "00時間01分23秒までのファイルを変換完了",
                                     "00時間00分05秒までのファイルを変換完了", ""}));
        // The unfinished last line counts as a reason; progress lines never do.
        QCOMPARE(Lines(0), (QStringList{"Input #0, wav", "last words"}));
    }

    // A progress line that the pipe cut in two is progress as a whole: its first half, pending
    // when the rest came, is no reason.
    void ProgressLineSplitAcrossReadsIsNoReason() {
        const QByteArray script = "err:" + QByteArray("size=  1kB ti").toHex() + " sleep:100 err:" +
                                  QByteArray("me=00:00:01.00 bitrate= 8.0kbits/s\r").toHex() +
                                  " exit:1";
        Add(Source("split.wav", script));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換失敗"});
        QCOMPARE(Lines(0), QStringList{});
    }

    // The whole list's progress: its ended jobs, a failed one too, and the share of the one in
    // hand; told at most once per interval however fast the converter writes.
    void RunProgressCountsEndedJobsAndIsThrottled() {
        const QByteArray banner =
            "Input #0, wav, from 'a.wav':\n  Duration: 00:00:20.00, bitrate: 1411 kb/s\n";
        const QByteArray line = "out_time=00:00:05.000000\n";
        Add(Source("a.wav", "err:" + banner.toHex() + " fill:" +
                                QByteArray::number(line.size() * 20000) + ":" + line.toHex() +
                                " emit:" + QByteArray("out_time=00:00:10.000000\n").toHex() +
                                " sleep:1000"));
        Add(Source("b.wav", "exit:1"));
        Add(Source("c.wav"));
        QList<TRunProgress> reports;
        QStringList situations;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            reports << progress;
            situations << progress.Text;
        });
        QElapsedTimer clock;
        clock.start();
        Run->BtnConvertClick();
        WaitIdle();
        const qint64 elapsed = clock.elapsed();
        // 20,001 positions; besides the starts and ends of the jobs, one told per interval.
        QVERIFY2(situations.size() <= elapsed / TConvertRun::ReportIntervalMs + 10,
                 qPrintable(QString::number(situations.size())));
        QVERIFY(situations.contains("00時間00分10秒までのファイルを変換完了 (50%)"));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.first().JobsLeft, 3);
        double done = 0;
        bool sawHalf = false;
        for (const TRunProgress& report : reports) {
            QVERIFY(report.Done >= done);
            done = report.Done;
            // Until b has failed, nothing has.
            QCOMPARE(report.AnyFailed, report.JobsLeft < 2);
            if (report.Jobs.size() == 1 && report.Jobs[0].Job == List->GetInfo(0) &&
                report.Jobs[0].Percent == 50) {
                sawHalf = true;
                QCOMPARE(report.Done, 0.5 / 3);
            }
        }
        QVERIFY(sawHalf);
        QCOMPARE(reports.last().Done, 1.0);
        QCOMPARE(reports.last().JobsLeft, 0);
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換失敗", "変換完了"}));
    }

    // A cancel that ends while positions are held back: the last report is told once, not the
    // held one and then the same again.
    void CancelWithAHeldPositionTellsItOnce() {
        const QByteArray burst =
            "Input #0, wav, from 'a.wav':\n  Duration: 00:00:20.00, bitrate: "
            "1411 kb/s\nout_time=00:00:01.000000\nout_time=00:00:02.000000\n"
            "out_time=00:00:03.000000\n";
        // The banner on standard error, the positions on the progress channel, in one read each.
        const qsizetype positions = burst.indexOf("out_time");
        Add(Source("a.wav", "err:" + burst.left(positions).toHex() +
                                " emit:" + burst.mid(positions).toHex() + " hang"));
        QList<TRunProgress> reports;
        bool cancelled = false;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            reports << progress;
            // The first position is told at once and the next two are held: cancel then.
            if (!cancelled && progress.Text.startsWith(ProgressText(1))) {
                cancelled = true;
                QTimer::singleShot(0, this, [this] {
                    ConfirmAnswers = {true};
                    PressCancel();
                });
            }
        });
        Run->BtnConvertClick();
        WaitIdle();
        QVERIFY(cancelled);
        const auto same = [](const TRunProgress& a, const TRunProgress& b) {
            if (a.Text != b.Text || a.Done != b.Done || a.JobsLeft != b.JobsLeft ||
                a.AnyFailed != b.AnyFailed || a.Jobs.size() != b.Jobs.size())
                return false;
            for (qsizetype i = 0; i < a.Jobs.size(); ++i)
                if (a.Jobs[i].Job != b.Jobs[i].Job || a.Jobs[i].Percent != b.Jobs[i].Percent)
                    return false;
            return true;
        };
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY2(!same(reports[i - 1], reports[i]), qPrintable(reports[i].Text));
        QCOMPARE(Statuses(), QStringList{"変換待ち"});
    }

    // The real FFmpeg on a source whose name or tags read like FFmpeg's own lines (it prints
    // them in its banner, under the input and again under the output): the file's share comes
    // from its real length, and the position from the progress lines alone.
    void NamesAndTagsOfTheSourceAreNoProgress_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("tags");
        // Matroska and FLAC keep any tag key, and FFmpeg prints a key as it is, line breaks
        // included: such a key can print a length line of FFmpeg's own form, or a progress line
        // (Matroska writes keys in capitals, so there the line's end comes from the value).
        // Each is KEY, a tab and VALUE; with a forged length the file's length is unknown.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("lengthKnown");
#ifndef Q_OS_WIN
        // The Windows test FFmpeg has no Matroska or FLAC muxer to make these sources with.
        QTest::newRow("progress in a Matroska key")
            << "tone.mkv" << QStringList{}
            << QStringList{"z\nsize\t  1kB time=10:00:00.00 bitrate= 1kbits/s"} << true;
        QTest::newRow("progress in a FLAC key")
            << "tone.flac" << QStringList{}
            << QStringList{"z\nsize= 1kB time=10:00:00.00 bitrate= 1kbits/s\nw\t2"} << true;
        QTest::newRow("length in a FLAC key")
            << "tone.flac" << QStringList{}
            << QStringList{"x\n  Duration: 99:00:00.00, start: 0.000000, bitrate: 1 kb/s\ny\t1"}
            << false;
#endif
        QTest::newRow("plain") << "tone.wav" << QStringList{} << QStringList{} << true;
        QTest::newRow("time= in the name")
            << "showtime=1.wav" << QStringList{} << QStringList{} << true;
        QTest::newRow("length in the comment")
            << "tone.wav" << QStringList{"comment=Duration: 1:02:03"} << QStringList{} << true;
        QTest::newRow("length in the title")
            << "tone.wav" << QStringList{"title=Duration: 99:00:00.00"} << QStringList{} << true;
        QTest::newRow("position in the title")
            << "tone.wav" << QStringList{"title=time=10:00:00 bitrate"} << QStringList{} << true;
        QTest::newRow("all at once")
            << "showtime=1.wav"
            << QStringList{"comment=Duration: 1:02:03", "title=time=10:00:00 bitrate"}
            << QStringList{} << true;
    }
    void NamesAndTagsOfTheSourceAreNoProgress() {
        QFETCH(QString, name);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, keys);
        QFETCH(bool, lengthKnown);
        const QString source = Work.filePath(name);
        QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=3"};
        for (const QString& tag : tags) arguments << "-metadata" << tag;
        if (!keys.isEmpty()) {
            // An FFmetadata file: there a key can hold "=" and line breaks, escaped.
            const auto escaped = [](QString text) {
                for (const char* special : {"\\", "=", ";", "#", "\n"})
                    text.replace(QLatin1String(special),
                                 QLatin1Char('\\') + QLatin1String(special));
                return text;
            };
            QByteArray metadata = ";FFMETADATA1\n";
            for (const QString& key : keys)
                metadata +=
                    (escaped(key.section('\t', 0, 0)) + '=' + escaped(key.section('\t', 1)) + '\n')
                        .toUtf8();
            QVERIFY(WriteAll(Work.filePath("metadata.txt"), metadata));
            arguments << "-i"
                      << "file:" + Work.filePath("metadata.txt") << "-map_metadata"
                      << "1"
                      << "-c:a"
                      << "flac";
        }
        int code = -1;
        RunToEnd(FfmpegProgram(), arguments << "file:" + source, &code);
        QCOMPARE(code, 0);
        Run->ConverterProgram = FfmpegProgram();
        Add(source);
        QList<int> percents;
        QStringList situations;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            for (const TJobShare& share : progress.Jobs) percents << share.Percent;
            situations << progress.Text;
        });
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        // Known once the banner has come, and at the file's end by its last progress line.
        QVERIFY(!percents.isEmpty());
        if (lengthKnown) {
            const auto known = std::find_if(percents.cbegin(), percents.cend(),
                                            [](int percent) { return percent >= 0; });
            QVERIFY2(known != percents.cend() &&
                         std::find(known, percents.cend(), -1) == percents.cend(),
                     qPrintable(name));
            QCOMPARE(percents.last(), 99);
        } else {
            QCOMPARE(percents.count(-1), percents.size());
        }
        // No position beyond the three seconds (the encoder's padding adds a few hundredths).
        for (const QString& text : situations) {
            bool within = text.isEmpty();
            for (int secs = 0; secs <= 3 && !within; ++secs)
                within = text.startsWith(ProgressText(secs));
            QVERIFY2(within, qPrintable(text));
        }
    }

    // FFmpeg's message about a missing source starts with its name: a name that reads like a
    // progress line moves no position and the message tells why the job failed.
    void MissingSourceNamedLikeProgressTellsWhy() {
        QStringList situations;
        connect(Run.get(), &TConvertRun::ProgressChanged, this,
                [&](const TRunProgress& progress) { situations << progress.Text; });
        Run->ConverterProgram = FfmpegProgram();
        Add(Work.filePath(QStringLiteral("showtime=1 bitrate.wav")));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換失敗"});
        QVERIFY2(Joined(0).contains("No such file or directory"), qPrintable(Joined(0)));
        QVERIFY(!situations.isEmpty());
        for (const QString& text : situations) QVERIFY2(text.isEmpty(), qPrintable(text));
    }

    void KeepsOnlyTheLastLines() {
        QByteArray text;
        for (int i = 1; i <= 25; ++i) text += "line " + QByteArray::number(i) + "\n";
        text += "\n   \n  libavcodec 59\n\tdetail\n" + QByteArray(1000, 'x') + "\n";
        Add(Source("many.wav", "err:" + text.toHex() + " exit:1"));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Lines(0).size(), TConvertRun::KeptLines);
        QCOMPARE(Lines(0).first(), QStringLiteral("line 17"));
        QCOMPARE(Lines(0).at(8), QStringLiteral("line 25"));
        QVERIFY(Lines(0).last().size() < 1000);
    }

    void CancelNoLetsTheRunGoOn() {
        Add(Source("slow.wav", "hang"));
        Run->BtnConvertClick();
        ConfirmAnswers = {false};
        PressCancel();
        QCOMPARE(Run->ConvertersRunning(), 1);
        QVERIFY(Run->IsConverting());
        QVERIFY(!Run->IsCanceling());
        QCOMPARE(Statuses(), QStringList{"変換中"});
        QCOMPARE(Events.last(), "confirm:" + Msg::ConfirmCancel);
    }

    void CancelYesInTheSecondOfThreeJobs() {
        Add(Source("a.wav"));
        Add(Source("b.wav", "write-output hang"));
        Add(Source("c.wav"));
        Run->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Statuses(), (QStringList{"変換完了", "変換中", "変換待ち"}),
                                  RunTimeout);
        const QString partial = OutDir + "b.3GP";
        QTRY_VERIFY(QFile::exists(partial));
        ConfirmAnswers = {true};
        PressCancel();
        // Until the converter has ended and its output is gone, the run is not over.
        QVERIFY(Run->IsConverting());
        QVERIFY(Run->IsCanceling());
        WaitIdle();
        QVERIFY(!Run->IsCanceling());
        QVERIFY(!QFile::exists(partial));
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換待ち", "変換待ち"}));
        QVERIFY(Run->SituationText().isEmpty());
        QVERIFY(!Events.contains("info:" + Msg::Complete));
        QVERIFY(!Events.contains("open:" + OutDir));
        QCOMPARE(Events.last(), QStringLiteral("idle"));

        // Convert again: the first job goes (with the message), the second starts.
        QFile::resize(Work.filePath("b.wav"), 0);
        List->OpenDir = false;
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(List->Count(), 2);
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了"}));
        QVERIFY(Events.contains("info:" + Msg::FinishedRemoved));
    }

    void CancelConfirmedAfterTheRunEndedDoesNothing() {
        Add(Source("a.wav", "sleep:200"));
        List->OpenDir = false;
        Run->BtnConvertClick();
        ConfirmAnswers = {true};
        // While the question is open the converter ends and the run completes.
        WhileConfirming = [this] { WaitIdle(); };
        PressCancel();
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        QVERIFY(!Run->IsConverting());
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QCOMPARE(Events.filter("info:" + Msg::Complete).size(), 1);
        QCOMPARE(Events.last(), QStringLiteral("idle"));
    }

    void ConverterEndingWhileTheQuestionIsOpenIsRecorded() {
        Add(Source("a.wav", "sleep:200"));
        Add(Source("b.wav", "write-output hang"));
        Run->BtnConvertClick();
        ConfirmAnswers = {true};
        // The first job ends and the second starts while the question is open; Yes then
        // cancels the second.
        WhileConfirming = [this] {
            QTRY_COMPARE_WITH_TIMEOUT(Statuses(), (QStringList{"変換完了", "変換中"}), RunTimeout);
        };
        PressCancel();
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換待ち"}));
        QVERIFY(QFile::exists(OutDir + "a.3GP"));
        QVERIFY(!QFile::exists(OutDir + "b.3GP"));
        QVERIFY(!Events.contains("info:" + Msg::Complete));
    }

    // Nothing to run is a failed start: every job fails and the run ends, one converter or
    // several; it never waits for good.
    void EmptyConverterProgramFailsEveryJobAndEnds_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one at a time") << false;
        QTest::newRow("several at once") << true;
    }
    void EmptyConverterProgramFailsEveryJobAndEnds() {
        QFETCH(bool, parallel);
        Run->ConverterProgram.clear();
        List->Parallel = parallel;
        List->OpenDir = false;
        Add(Source("a.wav"));
        Add(Source("b.wav"));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換失敗", "変換失敗"}));
        QCOMPARE(Events.filter(QRegularExpression("^error:")).size(), parallel ? 1 : 2);
        QCOMPARE(Events.filter("info:" + Msg::Complete).size(), 1);
    }

    // The list may drop entries while they convert: the run goes on with the jobs it holds and
    // ends as ever, and nothing it records lands in freed memory (the sanitizer build tells).
    void EntriesDroppedWhileConvertingAreNoDanger_data() {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("one at a time, converted") << false << false;
        QTest::newRow("one at a time, cancelled") << false << true;
        QTest::newRow("several at once, converted") << true << false;
        QTest::newRow("several at once, cancelled") << true << true;
    }
    void EntriesDroppedWhileConvertingAreNoDanger() {
        QFETCH(bool, parallel);
        QFETCH(bool, cancel);
        List->Parallel = parallel;
        List->OpenDir = false;
        const QByteArray script = cancel ? "write-output hang" : "sleep:300";
        Add(Source("a.wav", script));
        Add(Source("b.wav", script));
        Add(Source("c.wav"));
        Run->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(List->GetInfo(0)->Status, csConverting, RunTimeout);
        QVERIFY(Run->ConvertersRunning() >= 1);
        List->DeleteInfos({true, true, false});
        QCOMPARE(List->Count(), 1);
        if (cancel) {
            ConfirmAnswers = {true};
            PressCancel();
        }
        WaitIdle();
        QCOMPARE(List->Count(), 1);
        QCOMPARE(List->GetInfo(0)->FileName, Work.filePath("c.wav"));
        QCOMPARE(Events.filter("info:" + Msg::Complete).size(), cancel ? 0 : 1);
        QCOMPARE(Events.last(), QStringLiteral("idle"));
        QVERIFY(Run->Progress().Done <= 1.0);
    }

    // --- several files at once ------------------------------------------------------------------

    // Two sources of one name from two folders start together: each gets its own output,
    // reserved when it starts, before either converter has made its file.
    void SameNameStartedTogetherGetsTwoOutputs() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        Run->ConverterProgram = FfmpegProgram();
        List->Parallel = true;
        QVERIFY(QDir(Work.path()).mkpath("x") && QDir(Work.path()).mkpath("y"));
        QVERIFY(MakeToneFile(Work.filePath("x/song.wav"), 2));
        QVERIFY(MakeToneFile(Work.filePath("y/song.wav"), 2));
        Add(Work.filePath("x/song.wav"));
        Add(Work.filePath("y/song.wav"));
        Run->BtnConvertClick();
        QCOMPARE(Statuses(), (QStringList{"変換中", "変換中"}));
        QCOMPARE(Run->ConvertersRunning(), 2);
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了"}));
        QCOMPARE(List->GetInfo(0)->SaveFileName, OutDir + "song.3GP");
        QCOMPARE(List->GetInfo(1)->SaveFileName, OutDir + "song(1).3GP");
        for (const char* name : {"song.3GP", "song(1).3GP"}) {
            const TProbe probe = ProbeMedia(OutDir + name);
            QVERIFY2(probe.Ok && probe.Codec == "aac", name);
        }
    }

    // Cancel with every converter busy: all stop, each partial output goes, each stopped job
    // waits again; a job converted before keeps its state and no further job starts.
    void CancelStopsEveryConverter() {
        const int converters = TConvertRun::ParallelConverters();
        List->Parallel = true;
        List->OpenDir = false;
        Add(Source("done.wav"));
        for (int i = 0; i < converters; ++i)
            Add(Source(QStringLiteral("busy%1.wav").arg(i), "write-output hang"));
        Add(Source("later.wav"));
        Run->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(List->GetInfo(0)->Status, csConverted, RunTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(Run->ConvertersRunning(), converters, RunTimeout);
        for (int i = 0; i < converters; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(OutDir + QStringLiteral("busy%1.3GP").arg(i)),
                                     RunTimeout);
        QCOMPARE(List->GetInfo(converters + 1)->Status, csWait);
        ConfirmAnswers = {true};
        PressCancel();
        QVERIFY(Run->IsCanceling());
        WaitIdle();
        QStringList expected{"変換完了"};
        for (int i = 0; i <= converters; ++i) expected << "変換待ち";
        QCOMPARE(Statuses(), expected);
        QCOMPARE(QDir(OutDir).entryList(QDir::Files), QStringList{"done.3GP"});
        QVERIFY(!Events.contains("info:" + Msg::Complete));
        QCOMPARE(Events.last(), QStringLiteral("idle"));
        QVERIFY(Run->SituationText().isEmpty());
    }

    // One of two converters fails: its reason is kept, the other converts, and the run
    // completes once, after both.
    void FailedJobDoesNotStopTheOthers() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        Run->ConverterProgram = FfmpegProgram();
        List->Parallel = true;
        QVERIFY(MakeToneFile(Work.filePath("good.wav"), 3));
        QVERIFY(WriteAll(Work.filePath("broken.mp3"), QByteArray(4096, '\x5a')));
        Add(Work.filePath("broken.mp3"));
        Add(Work.filePath("good.wav"));
        Run->BtnConvertClick();
        QCOMPARE(Run->ConvertersRunning(), 2);
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換失敗", "変換完了"}));
        QVERIFY2(Joined(0).contains("Invalid"), qPrintable(Joined(0)));
        QVERIFY(ProbeMedia(OutDir + "good.3GP").Ok);
        QCOMPARE(Events, (QStringList{"converting", "restore", "info:" + Msg::Complete, "idle",
                                      "open:" + OutDir}));
    }

    // Sources on one disc are read one after another, other jobs beside them; jobs still start
    // in list order.
    // With even loudness a disc source is read twice, the measure and the conversion, each
    // time as the one disc source in hand.
    void DiscSourcesAreReadOneAtATime_data() {
        QTest::addColumn<bool>("loudness");
        QTest::newRow("plain") << false;
        QTest::newRow("even loudness") << true;
    }
    void DiscSourcesAreReadOneAtATime() {
        QFETCH(bool, loudness);
        List->Loudness = loudness;
        TFakeDisc disc;
        TFakeOpticalDriveProbe probe;
        probe.DriveSet = {{disc.Root(), "DISC"}};
        Run->DiscDrives = &probe;
        List->Parallel = true;
        List->OpenDir = false;
        QVERIFY(disc.AddFolder("VIDEO_TS"));
        const auto onDisc = [&](const QString& name) {
            const QString path = disc.Root() + "VIDEO_TS/" + name;
            QVERIFY(WriteAll(path, "sleep:300"));
            Add(path);
        };
        Add(Source("first.wav", "sleep:300"));
        onDisc("VTS_01_1.VOB");
        onDisc("VTS_01_2.VOB");
        Add(Source("last.wav", "sleep:300"));
        int mostOnDisc = 0;
        int mostAtOnce = 0;
        QStringList order;
        connect(Run.get(), &TConvertRun::ListChanged, this, [&] {
            int discJobs = 0;
            int jobs = 0;
            for (int i = 0; i < List->Count(); ++i) {
                const ThConvertInfoObject* info = List->GetInfo(i);
                if (info->Status != csConverting) continue;
                ++jobs;
                if (i == 1 || i == 2) ++discJobs;
                if (!order.contains(QString::number(i))) order << QString::number(i);
            }
            mostOnDisc = std::max(mostOnDisc, discJobs);
            mostAtOnce = std::max(mostAtOnce, jobs);
        });
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了", "変換完了", "変換完了"}));
        QCOMPARE(mostOnDisc, 1);
        QCOMPARE(mostAtOnce, 2);
        QCOMPARE(order, (QStringList{"0", "1", "2", "3"}));
    }

    // While several convert, the label tells the run as a whole; with one, the file as ever.
    void LabelTellsTheWholeRunWhileSeveralConvert() {
        List->Parallel = true;
        const QByteArray banner =
            "Input #0, wav, from 'a.wav':\n  Duration: 00:01:40.00, bitrate: 1411 kb/s\n";
        const QByteArray script = "err:" + banner.toHex() +
                                  " emit:" + QByteArray("out_time=00:00:50.000000\n").toHex() +
                                  " hang";
        for (int i = 0; i < TConvertRun::ParallelConverters(); ++i)
            Add(Source(QStringLiteral("s%1.wav").arg(i), script));
        Add(Source("next.wav"));
        const int jobs = List->Count();
        const QString expected =
            QStringLiteral("%1件中 0件を変換完了 (%2%)").arg(jobs).arg(50 * (jobs - 1) / jobs);
        Run->BtnConvertClick();
        QTRY_COMPARE_WITH_TIMEOUT(Run->SituationText(), expected, RunTimeout);
        QCOMPARE(Run->Progress().Jobs.size(), jobs - 1);
        for (const TJobShare& share : Run->Progress().Jobs) QCOMPARE(share.Percent, 50);
        QCOMPARE(Run->Progress().Done, 0.5 * (jobs - 1) / jobs);
    }

    // Several at once, down to the last converter, and a cancel at the end: the label keeps
    // telling the run as a whole, and the share it shows never goes back.
    void ShareShownNeverGoesBack_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled") << true;
    }
    void ShareShownNeverGoesBack() {
        QFETCH(bool, cancel);
        List->Parallel = true;
        List->OpenDir = false;
        const QByteArray banner = BannerOf100s();
        Add(Source("quick.wav", banner + PositionAt(80) + " sleep:400"));
        Add(Source("slow.wav", banner + PositionAt(10) + " sleep:1200" + PositionAt(20) +
                                   (cancel ? " write-output hang" : " sleep:600")));
        QStringList texts;
        QList<double> shares;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            texts << progress.Text;
            shares << progress.Done;
        });
        Run->BtnConvertClick();
        if (cancel) {
            QTRY_VERIFY_WITH_TIMEOUT(Run->Progress().Done >= 0.6, RunTimeout);
            ConfirmAnswers = {true};
            PressCancel();
        }
        WaitIdle();
        QCOMPARE(Statuses().first(), QStringLiteral("変換完了"));
        QVERIFY(texts.contains(QStringLiteral("2件中 1件を変換完了 (60%)")));
        int percent = 0;
        for (const QString& text : texts) {
            if (text.isEmpty()) continue;
            QVERIFY2(text.startsWith(QStringLiteral("2件中 ")), qPrintable(text));
            const int shown =
                QRegularExpression(QStringLiteral("\\((\\d+)%")).match(text).captured(1).toInt();
            QVERIFY2(shown >= percent, qPrintable(texts.join('\n')));
            percent = shown;
        }
        for (qsizetype i = 1; i < shares.size(); ++i) QVERIFY(shares[i] >= shares[i - 1]);
    }

    // A stretch slower than the pace so far raises the estimate; the time left shown stays.
    void TimeLeftShownNeverRises_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one at a time, the file's") << false;
        QTest::newRow("several at once, the run's") << true;
    }
    void TimeLeftShownNeverRises() {
        QFETCH(bool, parallel);
        List->Parallel = parallel;
        List->OpenDir = false;
        // Half the file in the first 3.2 s, then 2 s more in the next 3 s: about 4 s left,
        // then about 6 s at the pace so far.
        const QByteArray script = BannerOf100s() + " sleep:3200" + PositionAt(50) + " sleep:1500" +
                                  PositionAt(51) + " sleep:1500" + PositionAt(52) + " sleep:300";
        Add(Source("a.wav", script));
        if (parallel) Add(Source("b.wav", script));
        QList<int> seconds;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            const QRegularExpressionMatch left =
                QRegularExpression(QStringLiteral("残り (\\d+)分(\\d+)秒")).match(progress.Text);
            if (left.hasMatch())
                seconds << left.captured(1).toInt() * 60 + left.captured(2).toInt();
        });
        Run->BtnConvertClick();
        WaitIdle();
        QVERIFY2(seconds.size() >= 2, qPrintable(QString::number(seconds.size())));
        for (qsizetype i = 1; i < seconds.size(); ++i)
            QVERIFY2(seconds[i] <= seconds[i - 1], qPrintable(QDebug::toString(seconds)));
    }

    // Several at once, a disc source converting alone included: the label tells the run as a
    // whole from the first report, never one file's figures and then the run's.
    void RunWithADiscSourceAloneIsToldAsAWhole() {
        TFakeDisc disc;
        TFakeOpticalDriveProbe probe;
        probe.DriveSet = {{disc.Root(), "DISC"}};
        Run->DiscDrives = &probe;
        List->Parallel = true;
        List->OpenDir = false;
        QVERIFY(disc.AddFolder("VIDEO_TS"));
        const QByteArray script =
            BannerOf100s("Input #0, mpeg, from 'a.vob':") + PositionAt(50) + " sleep:400";
        for (const char* name : {"VTS_01_1.VOB", "VTS_01_2.VOB"}) {
            const QString path = disc.Root() + "VIDEO_TS/" + name;
            QVERIFY(WriteAll(path, script));
            Add(path);
        }
        Add(Source("last.wav", "sleep:200"));
        QStringList texts;
        connect(Run.get(), &TConvertRun::ProgressChanged, this,
                [&](const TRunProgress& progress) { texts << progress.Text; });
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了", "変換完了"}));
        texts.removeAll(QString());
        QVERIFY(!texts.isEmpty());
        for (const QString& text : texts)
            QVERIFY2(text.startsWith(QStringLiteral("3件中 ")), qPrintable(texts.join('\n')));
    }

#ifdef Q_OS_LINUX
    // Linux only: the case needs a folder whose files cannot be deleted, and chattr makes one.
    void PartialOutputThatCannotBeDeletedIsReported() {
        Add(Source("b.wav", "write-output hang"));
        Run->BtnConvertClick();
        const QString partial = OutDir + "b.3GP";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partial), RunTimeout);
        // An immutable folder keeps its files even from root.
        if (QProcess::execute("chattr", {"+i", OutDir}) != 0)
            QSKIP("chattr +i is not available here");
        ConfirmAnswers = {true};
        PressCancel();
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), RunTimeout);
        QProcess::execute("chattr", {"-i", OutDir});
        QVERIFY(QFile::exists(partial));
        QVERIFY(Events.contains("info:" +
                                Msg::CannotDeletePartial.arg(QDir::toNativeSeparators(partial))));
        QCOMPARE(Statuses(), QStringList{"変換待ち"});
        QCOMPARE(Events.last(), QStringLiteral("idle"));
    }
#endif

    // A NUL ends a name for the system: the converter would work on another file.
    void NameWithANulFailsAndTouchesNothing_data() {
        QTest::addColumn<bool>("inSource");
        QTest::newRow("source") << true;
        QTest::newRow("output folder") << false;
    }
    void NameWithANulFailsAndTouchesNothing() {
        QFETCH(bool, inSource);
        const QString victim = Source("victim.wav", "precious");
        if (inSource) {
            Add(victim + QChar::Null + ".mp3");
        } else {
            List->SaveDir = victim + QChar::Null + "junk/";
            Add(Source("song.wav"));
        }
        Add(Source("next.wav"));
        List->SaveDir = inSource ? OutDir : List->SaveDir;
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses().first(), QStringLiteral("変換失敗"));
        QCOMPARE(Lines(0), QStringList{inSource ? Msg::SourceNameHasNul : Msg::OutputNameHasNul});
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious"));
        // The run went on with the next job.
        QCOMPARE(List->GetInfo(1)->Status, inSource ? csConverted : csFailed);
        QVERIFY(Events.contains("info:" + Msg::Complete));
    }

    // Odd but legal names convert the right file, or fail with a reason; no other file changes.
    void OddSourceNamesConvertTheRightFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dash") << QStringLiteral("-y.wav");
        QTest::newRow("250 bytes") << QString(246, QLatin1Char('n')) + ".wav";
        QTest::newRow("250 bytes Japanese") << QString(82, QChar(0x66F2)) + ".wav";
#ifdef Q_OS_WIN
        // Blanks, characters that mean something to the command prompt, and 表, whose second
        // Shift-JIS byte is the backslash.
        QTest::newRow("blanks") << QStringLiteral("  two  blanks .wav");
        QTest::newRow("stem ends in 表") << QStringLiteral("一覧表.wav");
        QTest::newRow("prompt characters") << QStringLiteral("a&b %PATH% ^c 'd' !e!.wav");
        QTest::newRow("japanese and blanks") << QStringLiteral("テッサロの 曲 表.wav");
#endif
        // Where the system allows a line break in a name (Windows does not).
        const QString lineBreak = QStringLiteral("two\nlines.wav");
        if (!HasForbiddenCharacter(lineBreak)) QTest::newRow("line break") << lineBreak;
    }
    void OddSourceNamesConvertTheRightFile() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        QFETCH(QString, name);
        Run->ConverterProgram = FfmpegProgram();
        const QString source = Work.filePath(name);
        QVERIFY(MakeToneFile(source, 0.5));
        Add(source);
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        const QString output = List->GetInfo(0)->SaveFileName;
        QCOMPARE(QFileInfo(output).absolutePath() + "/", OutDir);
        QVERIFY(ProbeMedia(output).Ok);
    }

#ifndef Q_OS_WIN
    // Not on Windows: its names are UTF-16, so no byte of a name can be lost in decoding.
    void NameThatIsNotUtf8FailsAsNotFound() {
        if (FfmpegProgram().isEmpty()) QSKIP("ffmpeg is not installed");
        // Shift-JIS bytes for 曲: legal on Linux, lost when the name is decoded.
        const QByteArray raw = QFile::encodeName(Work.path()) + "/\x8b\xc8.wav";
        QVERIFY(MakeToneFile(Work.filePath("tone.wav"), 0.5));
        QVERIFY(std::rename(QFile::encodeName(Work.filePath("tone.wav")).constData(),
                            raw.constData()) == 0);
        // Qt cannot name the file to remove it with the folder.
        const auto removeRaw = qScopeGuard([&raw] { std::remove(raw.constData()); });
        Run->ConverterProgram = FfmpegProgram();
        Add(QFile::decodeName(raw));
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換失敗"});
        QVERIFY2(Joined(0).contains("No such file or directory"), qPrintable(Joined(0)));
        QVERIFY(QFile::exists(QFile::decodeName(raw)) == false);
        QCOMPARE(QDir(OutDir).entryList(QDir::Files), QStringList{});
    }
#endif

    // --- even loudness -----------------------------------------------------------------------

    // A mixed batch: a quiet and a loud tone and a loud one with a title, converted with the
    // real FFmpeg one at a time and several at once. Every output reaches the target on what
    // the preset writes, keeps its tags, and the measures leave nothing behind.
    void EvenLoudnessLevelsEveryFile_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one at a time") << false;
        QTest::newRow("several at once") << true;
    }
    void EvenLoudnessLevelsEveryFile() {
        QFETCH(bool, parallel);
        const auto restore = OwnTempFolder();
        const auto tone = [&](const QString& name, double volumeDb, const QString& title) {
            QStringList arguments{"-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=330:duration=4",
                                  "-af",
                                  QStringLiteral("volume=%1dB").arg(volumeDb)};
            if (!title.isEmpty())
                arguments << "-metadata"
                          << "title=" + title;
            int code = -1;
            RunToEnd(FfmpegProgram(), arguments << "file:" + Work.filePath(name), &code);
            QCOMPARE(code, 0);
            Add(Work.filePath(name));
        };
        tone("quiet.wav", -12, QString());
        tone("loud.wav", 14, QString());
        tone("titled.wav", 0, QStringLiteral("静かな曲"));
        List->Loudness = true;
        List->Parallel = parallel;
        List->ConvertQuality = 5;
        Run->ConverterProgram = FfmpegProgram();
        Run->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), 60000);
        QCOMPARE(Statuses(), (QStringList{"変換完了", "変換完了", "変換完了"}));
        for (const QString name : {"quiet.3GP", "loud.3GP", "titled.3GP"}) {
            const TLoudnessMeasure measure = MeasureLoudness(OutDir + name, 1, 16000);
            const QString said = QStringLiteral("%1: %2 LUFS, %3 dBTP")
                                     .arg(name)
                                     .arg(measure.Lufs)
                                     .arg(measure.TruePeak);
            QVERIFY2(qAbs(measure.Lufs + 16.0) <= 1.0, qPrintable(said));
            QVERIFY2(measure.TruePeak <= -1.0, qPrintable(said));
        }
        // The 3GPP muxer writes the title as its own "titl" box, which FFmpeg does not read
        // back: the bytes tell.
        const QByteArray output = ReadAll(OutDir + "titled.3GP");
        const qsizetype box = output.indexOf("titl");
        QVERIFY(box > 0);
        QVERIFY(output.indexOf(QStringLiteral("静かな曲").toUtf8(), box) > box);
        QCOMPARE(LeftInTempFolder(), QStringList{});
    }

    // The file's share covers both passes and never goes back: the measure is its first
    // quarter, the conversion the rest. The label tells the measure as such, and the position
    // text is the conversion's alone.
    void EvenLoudnessProgressCoversBothPasses() {
        const QByteArray banner =
            "Input #0, wav, from 'a.wav':\n  Duration: 00:00:10.00, bitrate: 1411 kb/s\n";
        const QByteArray half = "out_time=00:00:05.000000\n";
        Add(Source("a.wav", "err:" + banner.toHex() + " sleep:400 emit:" + half.toHex() +
                                " sleep:400 convert: sleep:400 err:" + banner.toHex() +
                                " sleep:400 emit:" + half.toHex() + " sleep:400"));
        List->Loudness = true;
        QList<int> percents;
        QList<double> done;
        QStringList texts;
        connect(Run.get(), &TConvertRun::ProgressChanged, this, [&](const TRunProgress& progress) {
            if (!progress.Jobs.isEmpty()) percents << progress.Jobs.first().Percent;
            done << progress.Done;
            texts << progress.Text;
        });
        const auto restore = OwnTempFolder();
        Run->BtnConvertClick();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換完了"});
        QVERIFY(texts.contains(Msg::MeasuringLoudness + " (12%)"));
        QVERIFY(texts.contains(ProgressText(5) + " (62%)"));
        for (const QString& text : texts)
            QVERIFY2(text.isEmpty() || text.startsWith(Msg::MeasuringLoudness) ||
                         text.startsWith(ProgressText(5)),
                     qPrintable(text));
        // Known from the measure's banner on, also before the conversion's has come.
        const auto known =
            std::find_if(percents.cbegin(), percents.cend(), [](int p) { return p >= 0; });
        QVERIFY(known != percents.cend());
        QVERIFY(std::find(known, percents.cend(), -1) == percents.cend());
        QVERIFY(percents.contains(25));
        QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
        QVERIFY(std::is_sorted(done.cbegin(), done.cend()));
        QCOMPARE(done.last(), 1.0);
        QCOMPARE(LeftInTempFolder(), QStringList{});
    }

    // A source FFmpeg cannot read fails in the measure with FFmpeg's reason, writes no output,
    // and the run goes on with the next job.
    void FailedMeasureFailsTheJobWithItsReason() {
        const auto restore = OwnTempFolder();
        QVERIFY(WriteAll(Work.filePath("bad.wav"), "no sound in here"));
        Add(Work.filePath("bad.wav"));
        QVERIFY(MakeToneFile(Work.filePath("good.wav"), 1.0));
        Add(Work.filePath("good.wav"));
        List->Loudness = true;
        Run->ConverterProgram = FfmpegProgram();
        Run->BtnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!Run->IsConverting(), 60000);
        QCOMPARE(Statuses(), (QStringList{"変換失敗", "変換完了"}));
        QVERIFY2(Joined(0).contains("Invalid data found when processing input"),
                 qPrintable(Joined(0)));
        QCOMPARE(QDir(OutDir).entryList(QDir::Files), QStringList{"good.3GP"});
        QCOMPARE(LeftInTempFolder(), QStringList{});
        QVERIFY(Events.contains("info:" + Msg::Complete));
    }

    // Cancel in either pass: the job waits again, no output and no measure is left behind, and
    // the run ends without its completion.
    void CancelInEitherPassLeavesNothing_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("measuring") << QByteArray("hang convert:");
        QTest::newRow("converting") << QByteArray("convert: write-output hang");
    }
    void CancelInEitherPassLeavesNothing() {
        QFETCH(QByteArray, script);
        const auto restore = OwnTempFolder();
        Add(Source("a.wav", script));
        List->Loudness = true;
        Run->BtnConvertClick();
        if (script.startsWith("hang")) {
            QTRY_COMPARE(Run->SituationText(), Msg::MeasuringLoudness);
            QCOMPARE(LeftInTempFolder().size(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(OutDir + "a.3GP"), RunTimeout);
        }
        ConfirmAnswers = {true};
        PressCancel();
        WaitIdle();
        QCOMPARE(Statuses(), QStringList{"変換待ち"});
        QCOMPARE(QDir(OutDir).entryList(QDir::Files), QStringList{});
        QCOMPARE(LeftInTempFolder(), QStringList{});
        QVERIFY(!Events.contains("info:" + Msg::Complete));
        QCOMPARE(Events.last(), QStringLiteral("idle"));
    }
};

QTEST_GUILESS_MAIN(TestConvertRun)
#include "tst_convertrun.moc"
