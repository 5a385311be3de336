/*
 * Checks how an output path is formed from a save folder, a source path and a preset code, how a
 * taken name gets a number, and how the converter's arguments and the text of its command line are
 * put together. The path, argument and command line tests are plain tables of input and expected
 * result. The numbering tests work on real files in temporary folders, because the answer depends
 * on what the disk holds. The length limit test chains both naming functions: the path from
 * OutputPathFor() goes into GetUniqueFileName(), and the file is created before the next name is
 * asked for.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/ConvertCommand.h"

// Qt Test runs the private slots as tests and fills a test's table from the slot of the same name
// ending in _data, so such a pair has to be renamed together.
class TestConvertCommand : public QObject {
    Q_OBJECT

  private slots:
    void OutputPath_data() {
        QTest::addColumn<QString>("saveDir");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output");
        QTest::newRow("3gp preset") << "/out/"
                                    << "/in/clip.flv" << 3 << "/out/clip.3GP";
        QTest::newRow("3g2 preset") << "/out/"
                                    << "/in/clip.flv" << 9 << "/out/clip.3G2";
        QTest::newRow("two periods") << "/out/"
                                     << "/in/a.b.mp3" << 1 << "/out/a.b.3GP";
        QTest::newRow("no period") << "/out/"
                                   << "/in/track" << 11 << "/out/track.3G2";
        // The extension is looked for after the last delimiter. Cutting at the period of "v1.0"
        // would lose the name "track".
        QTest::newRow("period only in folder") << "/out/"
                                               << "/in/v1.0/track" << 1 << "/out/track.3GP";
        // Codes 0 and 6 still give an extension here, although Arguments_data() expects no
        // encoding arguments for them.
        QTest::newRow("code 0") << "/out/"
                                << "/in/clip.flv" << 0 << "/out/clip.3GP";
        QTest::newRow("code 6") << "/out/"
                                << "/in/clip.flv" << 6 << "/out/clip.3G2";
        // A code beyond the table gives no file name at all: the result is the save folder as it
        // was passed.
        QTest::newRow("code 12") << "/out/"
                                 << "/in/clip.flv" << 12 << "/out/";
        QTest::newRow("code 255") << "/out/"
                                  << "/in/clip.flv" << 255 << "/out/";
        // The save folder is put in front as it is, so the caller has to end it with a delimiter:
        // "/out" and "clip.3GP" become "/outclip.3GP".
        QTest::newRow("no delimiter added") << "/out"
                                            << "/in/clip.flv" << 1 << "/outclip.3GP";
        QTest::newRow("bare file name") << "/out/"
                                        << "clip.flv" << 1 << "/out/clip.3GP";
        // The second Shift-JIS byte of 表 is the backslash. A search for delimiters or periods must
        // go by characters, or the name would be cut inside this one.
        QTest::newRow("ends in 表") << "/出力/"
                                    << "/in/曲表.mp3" << 1 << "/出力/曲表.3GP";
        QTest::newRow("folder and name 表") << "/out/"
                                            << "/表/表" << 7 << "/out/表.3G2";
#ifndef Q_OS_WIN
        QTest::newRow("colon is part of the name") << "/out/"
                                                   << "/in/a:b.mp3" << 2 << "/out/a:b.3GP";
#else
        QTest::newRow("drive colon") << "D:\\out\\"
                                     << "C:\\in\\clip.flv" << 3 << "D:\\out\\clip.3GP";
#endif
    }
    void OutputPath() {
        QFETCH(QString, saveDir);
        QFETCH(QString, source);
        QFETCH(int, code);
        QFETCH(QString, output);
        // The column is an int so that rows can use plain numbers. The cast loses nothing, as the
        // largest code in the table is 255.
        QCOMPARE(OutputPathFor(saveDir, source, static_cast<std::uint8_t>(code)), output);
    }

    // "taken" lists what is in the folder first: plain names are files, names ending in "/"
    // are folders.
    void UniqueFileName_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("result");
        QTest::newRow("free") << QStringList{} << "clip.3GP"
                              << "clip.3GP";
        QTest::newRow("taken twice") << QStringList{"clip.3GP", "clip(1).3GP"} << "clip.3GP"
                                     << "clip(2).3GP";
        // Numbers come into play once the plain name is taken; a numbered neighbour alone changes
        // nothing.
        QTest::newRow("only (1) taken") << QStringList{"clip(1).3GP"} << "clip.3GP"
                                        << "clip.3GP";
        // The lowest free number wins, not the one after the highest: (2) exists, yet (1) is
        // given.
        QTest::newRow("gap at (1)") << QStringList{"clip.3GP", "clip(2).3GP"} << "clip.3GP"
                                    << "clip(1).3GP";
        QTest::newRow("folder does not count") << QStringList{"clip.3GP/"} << "clip.3GP"
                                               << "clip.3GP";
        QTest::newRow("folder candidate does not count")
            << QStringList{"clip.3GP", "clip(1).3GP/"} << "clip.3GP"
            << "clip(1).3GP";
        QTest::newRow("no extension") << QStringList{"track"} << "track"
                                      << "track(1)";
        // The folder has to come first in the list, since opening a file does not create its
        // parent folder. A number placed before the last period of the whole path would give
        // "v1(1).0/track".
        QTest::newRow("period only in folder") << QStringList{"v1.0/", "v1.0/track"} << "v1.0/track"
                                               << "v1.0/track(1)";
        QTest::newRow("two periods") << QStringList{"a.b.3GP"} << "a.b.3GP"
                                     << "a.b(1).3GP";
        QTest::newRow("ends in 表") << QStringList{"曲表.3G2"} << "曲表.3G2"
                                    << "曲表(1).3G2";
        // Takes the plain name and (1) to (10), so the first free number is 11 and the count has
        // to go on into two digits.
        QStringList eleven{"clip.3GP"};
        for (int n = 1; n <= 10; ++n) eleven << QStringLiteral("clip(%1).3GP").arg(n);
        QTest::newRow("past ten") << eleven << "clip.3GP"
                                  << "clip(11).3GP";
    }
    void UniqueFileName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, wanted);
        QFETCH(QString, result);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& name : taken) {
            if (name.endsWith('/')) {
                QVERIFY(QDir(dir.path()).mkpath(name));
            } else {
                QFile file(dir.filePath(name));
                // Opening for writing is what creates the empty file; it is closed when the loop
                // body ends.
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(GetUniqueFileName(dir.filePath(wanted)), dir.filePath(result));
    }

#ifndef Q_OS_WIN
    // The link's target does not exist, so a check that follows links, as QFile::exists() does,
    // would call the name free. The link itself has to count. Left out on Windows, where
    // QFile::link() makes a shortcut file instead.
    void DanglingLinkCountsAsTaken() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::link(dir.filePath("nowhere/x"), dir.filePath("clip.3GP")));
        QCOMPARE(GetUniqueFileName(dir.filePath("clip.3GP")), dir.filePath("clip(1).3GP"));
    }
#endif

    // A source whose name is at the file system's limit (255 bytes here, 255 UTF-16 units on
    // Windows) is converted three times into one folder: each output name must fit, so that
    // the file can be made, and the stem is cut between whole characters.
    void NamesAtTheLengthLimit_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("outputs");
        // 251 letters and ".wav" make 255. The extension ".3GP" is just as long, so the first
        // output keeps the whole stem; "(1).3GP" takes 7, which leaves 248 for the stem.
        const QString a251(251, 'a');
        QTest::newRow("ascii, 255")
            << a251 + ".wav"
            << QStringList{a251 + ".3GP", a251.left(248) + "(1).3GP", a251.left(248) + "(2).3GP"};
        // ".ts" is one shorter than ".3GP": 252 + 4 would be 256, so the stem is cut to 251 even
        // before a number is needed.
        const QString b252(252, 'b');
        QTest::newRow("ascii, 255, longer with the output extension")
            << b252 + ".ts"
            << QStringList{b252.left(251) + ".3GP", b252.left(248) + "(1).3GP",
                           b252.left(248) + "(2).3GP"};
        const QString c255(255, 'c');
        QTest::newRow("ascii without extension, 255")
            << c255
            << QStringList{c255.left(251) + ".3GP", c255.left(248) + "(1).3GP",
                           c255.left(248) + "(2).3GP"};
        // Below the limit nothing is cut: 246 + 7 is 253.
        QTest::newRow("ascii, 250")
            << QString(246, 'd') + ".mp3"
            << QStringList{QString(246, 'd') + ".3GP", QString(246, 'd') + "(1).3GP",
                           QString(246, 'd') + "(2).3GP"};
#ifndef Q_OS_WIN
        // Three bytes a character: 83 of them are 249 bytes.
        const QString kana83 = QString(83, QChar(u'あ'));
        // 249 + 4 is 253 and fits, but 249 + 7 is 256. One whole character goes, which leaves 246
        // + 7 = 253 bytes.
        QTest::newRow("japanese, 253") << kana83 + ".wav"
                                       << QStringList{kana83 + ".3GP", kana83.left(82) + "(1).3GP",
                                                      kana83.left(82) + "(2).3GP"};
        // The limit falls inside the last character: it goes whole.
        const QString mixed = "e" + kana83;
        // The stem is 1 + 249 bytes and may keep 248 beside "(1).3GP". That cut would split the
        // last character, so 82 of them stay: 1 + 246 + 7 = 254 bytes.
        QTest::newRow("japanese, cut inside a character")
            << mixed + ".wav"
            << QStringList{mixed + ".3GP", mixed.left(83) + "(1).3GP", mixed.left(83) + "(2).3GP"};
        // Four bytes and two UTF-16 units a character.
        QString faces = "f";
        // The stem is 1 + 62 * 4 = 249 bytes, one too many beside "(1).3GP", so a whole face is
        // dropped. left() counts UTF-16 units, hence 1 + 61 * 2 in the expected names.
        for (int i = 0; i < 62; ++i) faces += QStringLiteral("😀");
        QTest::newRow("surrogate pairs, 253")
            << faces + ".wav"
            << QStringList{faces + ".3GP", faces.left(1 + 61 * 2) + "(1).3GP",
                           faces.left(1 + 61 * 2) + "(2).3GP"};
#endif
    }
    void NamesAtTheLengthLimit() {
        QFETCH(QString, source);
        QFETCH(QStringList, outputs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("in"));
        QVERIFY(QDir(dir.path()).mkpath("out"));
        const QString sourcePath = dir.filePath("in/" + source);
        QFile sourceFile(sourcePath);
        QVERIFY2(sourceFile.open(QIODevice::WriteOnly), qPrintable(sourceFile.errorString()));
        const QString saveDir = dir.filePath("out") + '/';
        for (const QString& expected : outputs) {
            const QString output = GetUniqueFileName(OutputPathFor(saveDir, sourcePath, 1));
            // The lengths first: the names are too long to read in a failure.
            QCOMPARE(QFile::encodeName(output.mid(saveDir.size())).size(),
                     QFile::encodeName(expected).size());
            QCOMPARE(output, saveDir + expected);
            QFile file(output);
            // Creating the file proves that the system accepts the name, and it also makes the
            // name taken, so that the next pass has to give the following number.
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        }
        // Three files on disk show that no pass reused the name of an earlier one.
        QCOMPARE(QDir(saveDir).entryList(QDir::Files).size(), outputs.size());
    }

    void Arguments_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("arguments");
        // Arguments() spells out the same two paths again, so a change here has to be made there
        // too.
        const QString source = QStringLiteral("/in/my \"song\" 表.mp3");
        const QString output = QStringLiteral("/出力 先/my \"song\" 表.3GP");
        // The part that does not depend on the code. With "file:" in front, FFmpeg takes the rest
        // as a file name, even one that holds a colon or starts with a dash.
        const QStringList head{"-bitexact", "-y", "-i", "file:" + source, "-vn"};
        QTest::newRow("code 1") << 1
                                << head + QStringList{"-acodec", "aac",   "-ac",           "2",
                                                      "-ar",     "44100", "-ab",           "96k",
                                                      "-f",      "3gp",   "file:" + output};
        QTest::newRow("code 9") << 9
                                << head + QStringList{"-acodec", "aac",   "-ac",           "1",
                                                      "-ar",     "16000", "-ab",           "64k",
                                                      "-f",      "3g2",   "file:" + output};
        // Without a preset the list stops after "-vn": no encoding arguments and no output file.
        QTest::newRow("code 0") << 0 << head;
        QTest::newRow("code 6") << 6 << head;
        QTest::newRow("code 12") << 12 << head;
    }
    void Arguments() {
        QFETCH(int, code);
        QFETCH(QStringList, arguments);
        // Arguments are compared as a list, one entry per argument, so the quotes and blanks in
        // the names stand there unescaped.
        QCOMPARE(BuildConvertArguments(static_cast<std::uint8_t>(code),
                                       QStringLiteral("/in/my \"song\" 表.mp3"),
                                       QStringLiteral("/出力 先/my \"song\" 表.3GP")),
                 arguments);
    }

    // The text form differs from the argument list: paths are in quotes and have no "file:" in
    // front, and some parts are parted by two blanks. The comparison is exact, so these blanks
    // count, as does the one that ends the text for codes 0 and 12.
    void CommandLine_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("code 1")
            << 1
            << R"(lib\ffmpeg.exe -bitexact -y -i "C:\in\a b.flv" -vn  -acodec aac )"
               R"(-ac 2 -ar 44100 -ab 96k  -f 3gp "D:\out\a b.3GP")";
        // The output path is taken as given: the format becomes 3g2 while the name keeps its .3GP.
        QTest::newRow("code 9")
            << 9
            << R"(lib\ffmpeg.exe -bitexact -y -i "C:\in\a b.flv" -vn  -acodec aac )"
               R"(-ac 1 -ar 16000 -ab 64k  -f 3g2 "D:\out\a b.3GP")";
        QTest::newRow("code 0") << 0 << R"(lib\ffmpeg.exe -bitexact -y -i "C:\in\a b.flv" -vn )";
        QTest::newRow("code 12") << 12 << R"(lib\ffmpeg.exe -bitexact -y -i "C:\in\a b.flv" -vn )";
    }
    void CommandLine() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(RenderCommandLine(
                     QStringLiteral("lib\\ffmpeg.exe"), static_cast<std::uint8_t>(code),
                     QStringLiteral("C:\\in\\a b.flv"), QStringLiteral("D:\\out\\a b.3GP")),
                 text);
    }
};

// No application object is made, as nothing here needs an event loop. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
