/*
 * Checks how a list of dropped URLs is split into files to take and message boxes to show. Each
 * row of the table gives the URLs, the expected paths and the expected messages, and one test
 * function compares both lists in order. A separate test also checks where each message belongs
 * among the accepted files.
 */
#include <QDir>
#include <QTest>
#include <QUrl>

#include "assets/UserMessages.h"
#include "sources/FileIntake.h"

// Dropped addresses are written as a drop carries them: file URLs, percent-encoded.
static QList<QUrl> Urls(const QStringList& texts) {
    QList<QUrl> urls;
    // The default tolerant mode would repair a malformed address, and the row would then test
    // something other than its text.
    for (const QString& text : texts) urls << QUrl(text, QUrl::StrictMode);
    return urls;
}

static QStringList Native(const QStringList& paths) {
    QStringList native;
    for (const QString& path : paths) native << QDir::toNativeSeparators(path);
    return native;
}

class TestFileIntake : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test pairs this function with Drop by its name and runs Drop once for each row.
    void Drop_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("messages");
        // A template: the rows below fill its place marker with the refused paths, one to a line.
        const QString unreadable = Msg::UnreadableNames;

        // b.txt and d.doc are both refused, yet the message comes once. The accepted files keep
        // their order and their letter case.
        QTest::newRow("two supported, two not")
            << QStringList{"file:///m/a.mp3", "file:///m/b.txt", "file:///m/c.AVI",
                           "file:///m/d.doc"}
            << QStringList{"/m/a.mp3", "/m/c.AVI"} << QStringList{Msg::UnsupportedDrop};
        QTest::newRow("letter case and the nine types")
            << QStringList{"file:///m/x.Mp3", "file:///m/y.mpeg", "file:///m/z.VOB",
                           "file:///m/w.m4a", "file:///m/v.Wav",  "file:///m/u.flv",
                           "file:///m/t.mpg", "file:///m/s.mp4",  "file:///m/r.avi"}
            << QStringList{"/m/x.Mp3", "/m/y.mpeg", "/m/z.VOB", "/m/w.m4a", "/m/v.Wav",
                           "/m/u.flv", "/m/t.mpg",  "/m/s.mp4", "/m/r.avi"}
            << QStringList{};
        // In the second address .mp3 belongs to the folder, so only the file's own name may
        // decide.
        QTest::newRow("no extension, period in the folder")
            << QStringList{"file:///m/track", "file:///m.mp3/track"} << QStringList{}
            << QStringList{Msg::UnsupportedDrop};
        // The web and ftp addresses end in supported types but are passed over without a message.
        QTest::newRow("only local files")
            << QStringList{"https://example.com/a.mp3", "file:///m/a.mp3", "ftp://h/b.wav"}
            << QStringList{"/m/a.mp3"} << QStringList{};
        // %20, %23 and %25 stand for a blank, # and %. Decoding has to happen exactly once, or the
        // last sign would be lost or left encoded.
        QTest::newRow("encoded blanks and signs") << QStringList{"file:///m/a%20b%23c%25.mp3"}
                                                  << QStringList{"/m/a b#c%.mp3"} << QStringList{};
        QTest::newRow("japanese name in UTF-8")
            << QStringList{"file:///%E6%9B%B2/%E6%9B%B2%E8%A1%A8.wav"}
            << QStringList{QStringLiteral("/曲/曲表.wav")} << QStringList{};
        // The text after the zero byte ends in .mp3, so a look at the ending alone would accept
        // this name.
        QTest::newRow("byte 0 in the name is refused like another type")
            << QStringList{"file:///m/song.wav%00.mp3", "file:///m/ok.mp3"}
            << QStringList{"/m/ok.mp3"} << QStringList{Msg::UnsupportedDrop};
        // "テスト.mp3" in Shift-JIS: no file of that name could be opened through Qt. The box
        // names the path as Qt decodes it.
        const QString lost = QString(QChar::ReplacementCharacter);
        const auto shown = [](const QString& paths) { return QDir::toNativeSeparators(paths); };
        // Each byte 83 is invalid as UTF-8 and becomes one replacement character, while the e, X
        // and g after them are plain ASCII and stay.
        QTest::newRow("shift-jis name")
            << QStringList{"file:///m/%83e%83X%83g.mp3", "file:///m/ok.mp3"}
            << QStringList{"/m/ok.mp3"}
            << QStringList{unreadable.arg(shown("/m/" + lost + "e" + lost + "X" + lost + "g.mp3"))};
        // The file's own name is readable here; an undecodable folder is enough to refuse it.
        QTest::newRow("shift-jis in the folder")
            << QStringList{"file:///%83e/ok.mp3"} << QStringList{}
            << QStringList{unreadable.arg(shown("/" + lost + "e/ok.mp3"))};
        // Four refusals give two boxes. The path with %FE joins the one with %FF on a new line,
        // although b.txt lies between them.
        QTest::newRow("every unreadable name in one box, boxes in the order met")
            << QStringList{"file:///m/a.txt", "file:///m/%FF.mp3", "file:///m/b.txt",
                           "file:///m/%FE.wav", "file:///m/c.mp3"}
            << QStringList{"/m/c.mp3"}
            << QStringList{Msg::UnsupportedDrop,
                           unreadable.arg(shown("/m/" + lost + ".mp3") + "\n" +
                                          shown("/m/" + lost + ".wav"))};
        QTest::newRow("unreadable name first")
            << QStringList{"file:///m/%FF.mp3", "file:///m/a.txt"} << QStringList{}
            << QStringList{unreadable.arg(shown("/m/" + lost + ".mp3")), Msg::UnsupportedDrop};
        QTest::newRow("empty drop") << QStringList{} << QStringList{} << QStringList{};
    }
    void Drop() {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, files);
        QFETCH(QStringList, messages);
        const TDropIntake intake = TakeDrop(Urls(dropped));
        QCOMPARE(intake.Files, Native(files));
        QCOMPARE(intake.Messages, messages);
    }

    // The window shows each box when its first cause is met: after the files dropped before it.
    void BoxesComeAfterTheFilesBeforeTheirCause() {
        const TDropIntake intake =
            TakeDrop(Urls({"file:///m/a.mp3", "file:///m/%FF.mp3", "file:///m/b.mp3",
                           "file:///m/x.txt", "file:///m/%FE.wav", "file:///m/c.mp3"}));
        QCOMPARE(intake.Files, Native({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
        QCOMPARE(intake.Messages.size(), 2);
        QVERIFY(intake.Messages[0].startsWith(Msg::UnreadableNames.section('\n', 0, 0)));
        QCOMPARE(intake.Messages[1], Msg::UnsupportedDrop);
        // a.mp3 alone precedes %FF.mp3, which gives 1; b.mp3 makes it two files before x.txt,
        // which gives 2. %FE.wav joins the first box and adds no entry.
        QCOMPARE(intake.MessageAfter, (QList<qsizetype>{1, 2}));
    }
};

QTEST_APPLESS_MAIN(TestFileIntake)
#include "tst_fileintake.moc"
