/*
 * Checks how TProfileFile finds, cuts and replaces values, by handing it byte images and comparing
 * the text read or the whole image after a write. Reads go through ReadString, whose optional
 * result keeps a missing key apart from an empty value; writes go through WriteString, then Bytes
 * shows what changed and ReadString must give the value back. Rows with Japanese or invalid text
 * are built from byte constants in the local encoding, so their lengths are computed rather than
 * fixed and the same rows serve UTF-8 and Shift-JIS.
 */
#include <QTest>

#include "settings/ProfileFile.h"

using TOptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(TOptionalText)

// The profile file's read and write rules, on file images held in memory.
class TestProfileFile : public QObject {
    Q_OBJECT

  private slots:
    void ReadFindsValuesByProfileRules_data();
    void ReadFindsValuesByProfileRules();
    void ReadCutsLongValuesTo2047Bytes_data();
    void ReadCutsLongValuesTo2047Bytes();
    void ValueFitsWhenItComesBackWhole_data();
    void ValueFitsWhenItComesBackWhole();
    void WriteTouchesOnlyItsKey_data();
    void WriteTouchesOnlyItsKey();
    void WriteLeavesBlanksAroundNamesOut_data();
    void WriteLeavesBlanksAroundNamesOut();
};

namespace {
// The file's text is in the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on
// Windows (932, Shift-JIS, on the Japanese systems this is made for).
// The bytes of a name that is no valid text there, and the name those bytes decode to (U+FFFD
// in UTF-8; nothing on Windows, whose decoder drops them), which is a different name.
#ifdef Q_OS_WIN
// 0xFF and 0xFE are characters of their own in code page 932; a lead byte before a byte that
// cannot follow it is none.
const QByteArray InvalidName("\x81\x7f");
#else
const QByteArray InvalidName("\xff\xfe");
#endif
// Must stay below InvalidName: constants of one source file are initialised in the order they are
// defined.
const QString ReplacementName = QString::fromLocal8Bit(InvalidName);
// The encoding of 表: three bytes in UTF-8, two in Shift-JIS.
const QByteArray Hyo = QString("表").toLocal8Bit();
// The encoding of 検, whose last byte in Shift-JIS (0x9F) could also begin a character.
const QByteArray Ken = QString("検").toLocal8Bit();
}  // namespace

void TestProfileFile::ReadFindsValuesByProfileRules_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("key");
    QTest::addColumn<TOptionalText>("expected");

    // Means that no such key was found. An empty value is expected as TOptionalText("") instead,
    // which does not compare equal to this.
    const TOptionalText none;
    QTest::newRow("names in any case, blanks around names and value")
        << QByteArray("  [ conf ]  \r\n\tCarrier  =  5 \t\r\n") << "CARRIER" << TOptionalText("5");
    QTest::newRow("blanks inside a value stay")
        << QByteArray("[CONF]\nA= a  b \n") << "A" << TOptionalText("a  b");
    // The order matters: blanks outside the quotes go first, then the quotes, and what stood
    // inside is not trimmed again.
    QTest::newRow("double quotes dropped, blanks inside kept")
        << QByteArray("[CONF]\nA = \"  x y  \" \n") << "A" << TOptionalText("  x y  ");
    QTest::newRow("single quotes dropped")
        << QByteArray("[CONF]\nA='x'\n") << "A" << TOptionalText("x");
    QTest::newRow("only one pair dropped")
        << QByteArray("[CONF]\nA=\"\"x\"\"\n") << "A" << TOptionalText("\"x\"");
    QTest::newRow("unmatched quotes kept")
        << QByteArray("[CONF]\nA=\"x'\n") << "A" << TOptionalText("\"x'");
    // The one character is both first and last, so a pair needs a length of at least two.
    QTest::newRow("a lone quote kept")
        << QByteArray("[CONF]\nA=\"\n") << "A" << TOptionalText("\"");
    QTest::newRow("empty value is a value")
        << QByteArray("[CONF]\nA=\n") << "A" << TOptionalText("");
    QTest::newRow("value holds the later =")
        << QByteArray("[CONF]\nA=b=c\n") << "A" << TOptionalText("b=c");
    QTest::newRow("comment matches nothing") << QByteArray("[CONF]\n;A=1\n  ;A=2\n") << "A" << none;
    QTest::newRow("line without = is no key") << QByteArray("[CONF]\nA\n") << "A" << none;
    QTest::newRow("key before any section") << QByteArray("A=1\n[CONF]\n") << "A" << none;
    QTest::newRow("key of another section") << QByteArray("[CONF]\n[X]\nA=1\n") << "A" << none;
    QTest::newRow("section missing") << QByteArray("[CONFIG]\nA=1\n") << "A" << none;
    QTest::newRow("first of two equal keys")
        << QByteArray("[CONF]\na=1\nA=2\n") << "A" << TOptionalText("1");
    // The search does not go on into the second [conf], even though the first section lacks B.
    QTest::newRow("only the first section of a name counts")
        << QByteArray("[CONF]\nA=1\n[X]\n[conf]\nA=2\nB=3\n") << "B" << none;
    QTest::newRow("header runs to the first ]")
        << QByteArray("[CONF]x]\nA=1\n") << "A" << TOptionalText("1");
    QTest::newRow("header text after the first ] is no name")
        << QByteArray("[CON]F]\nA=1\n") << "A" << none;
    QTest::newRow("header without ] runs to the line end")
        << QByteArray("[X]\nA=0\n[ conf \t\nA=1\n") << "A" << TOptionalText("1");
    // The broken header still opens section X, so B belongs there and not to CONF.
    QTest::newRow("header without ] ends the section before it")
        << QByteArray("[CONF]\nA=1\n[X\nB=2\n") << "B" << none;
    // Full-width letters take several bytes each, so case has to be ignored on decoded characters,
    // not on ASCII bytes.
    QTest::newRow("non-ASCII letters in any case")
        << QString("[CONF]\nＫｅｙ=1\n").toLocal8Bit() << "ｋＥｙ" << TOptionalText("1");
    // Decoded, the name in the file equals the key asked for; comparing decoded text alone would
    // find a match here.
    QTest::newRow("invalid bytes match only themselves") << "[CONF]\n" + InvalidName + "=1\n"
                                                         << ReplacementName << none;
    // Where the decoder drops invalid bytes, this name decodes to plain CARRIER, so it too must be
    // told apart by its bytes.
    QTest::newRow("invalid bytes after a name make another name")
        << "[CONF]\nCARRIER" + InvalidName + "=1\n"
        << "CARRIER" << none;
    QTest::newRow("a character cut short matches only itself")
        << "[CONF]\n" + Hyo.chopped(1) + "=1\n"
        << QString::fromLocal8Bit(Hyo.chopped(1)) << none;
    QTest::newRow("the encoding of what invalid bytes read as is a name like any other")
        << "[CONF]\n" + ReplacementName.toLocal8Bit() + "=1\n"
        << ReplacementName << TOptionalText("1");
    QTest::newRow("CR line ends") << QByteArray("[CONF]\rA=1\rB=2") << "B" << TOptionalText("2");
    QTest::newRow("mixed line ends")
        << QByteArray("[X]\r\nA=0\n[CONF]\rB=2\r\nA=1") << "A" << TOptionalText("1");
    // An octal escape takes at most three digits, so \0002 is a byte 0 and then the digit 2. The
    // size 13 counts both and the final LF.
    QTest::newRow("NUL bytes are plain bytes") << QByteArray("[CONF]\nA=1\0002\n", 13) << "A"
                                               << TOptionalText(QString("1") + QChar(u'\0') + "2");
    QTest::newRow("Japanese value") << QString("[CONF]\nSAVEDIR=/音楽/表/\n").toLocal8Bit()
                                    << "SAVEDIR" << TOptionalText("/音楽/表/");
}

void TestProfileFile::ReadFindsValuesByProfileRules() {
    QFETCH(QByteArray, data);
    QFETCH(QString, key);
    QFETCH(TOptionalText, expected);
    QCOMPARE(TProfileFile(data).ReadString("CONF", key), expected);
}

void TestProfileFile::ReadCutsLongValuesTo2047Bytes_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2047 bytes whole") << QByteArray(2047, 'a') << QString(2047, u'a');
    QTest::newRow("2048 bytes cut") << QByteArray(2048, 'a') << QString(2047, u'a');
    // The value takes 2049 bytes in the file and still comes back whole. Cut first, it would lose
    // its closing quote and keep the opening one as text.
    QTest::newRow("quotes dropped before the cut")
        << "\"" + QByteArray(2047, 'a') + "\"" << QString(2047, u'a');
    // The cut splits 表 after each of its bytes but the last; it is dropped whole.
    for (qsizetype in = 1; in < Hyo.size(); ++in) {
        // Leaves room for just the first in bytes of 表 below the limit. In UTF-8, in = 1 gives
        // 2046 letters and in = 2 gives 2045, and only those letters are expected back.
        const qsizetype before = 2047 - in;
        QTest::addRow("split character dropped, %d of %d bytes before the cut", int(in),
                      int(Hyo.size()))
            << QByteArray(before, 'a') + Hyo + "b" << QString(before, u'a');
    }
    // The counterpart of the rows above: in UTF-8, 2044 letters and the three bytes of 検 make
    // exactly 2047. Judging the cut by the last byte alone would drop 検 in Shift-JIS, where that
    // byte looks like the start of another character.
    QTest::newRow("character ending at the cut kept")
        << QByteArray(2047 - Ken.size(), 'a') + Ken + "b"
        << QString(2047 - Ken.size(), u'a') + QString("検");
    QTest::newRow("1 MB value") << QByteArray(1 << 20, '7') << QString(2047, u'7');
}

void TestProfileFile::ReadCutsLongValuesTo2047Bytes() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(TProfileFile("[CONF]\r\nA=" + value + "\r\n").ReadString("CONF", "A"),
             TOptionalText(expected));
}

void TestProfileFile::ValueFitsWhenItComesBackWhole_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    QTest::newRow("2047 bytes") << QString(2047, u'a') << true;
    QTest::newRow("2048 bytes") << QString(2048, u'a') << false;
    // Bytes as written count, not characters.
    QTest::newRow("ends in 表 at 2047 bytes") << QString(2047 - Hyo.size(), u'a') + "表" << true;
    QTest::newRow("ends in 表 at 2048 bytes") << QString(2048 - Hyo.size(), u'a') + "表" << false;
    // 3300 bytes in UTF-8 and 2200 in Shift-JIS, so it is too long in both, though 1100 characters
    // would pass a limit counted in characters.
    QTest::newRow("1,100 of 表") << QString(1100, QChar(u'表')) << false;
}

// The test that callers make before they keep a value agrees with what the reader gives back.
void TestProfileFile::ValueFitsWhenItComesBackWhole() {
    QFETCH(QString, value);
    QFETCH(bool, fits);
    QCOMPARE(FitsProfileValue(value), fits);
    TProfileFile file;
    file.WriteString("CONF", "A", value);
    // Holds in both directions: a value said to fit must come back equal, and one said not to fit
    // must come back different. Changing the limit in only one of the two places fails here.
    QCOMPARE(file.ReadString("CONF", "A") == value, fits);
}

void TestProfileFile::WriteTouchesOnlyItsKey_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The key keeps the file's spelling and the line its lone LF, but the blanks before the name,
    // around = and after the value go.
    QTest::newRow("in place, spelling and line end kept")
        << QByteArray("; note\r\n[Other]\r\nA = 1\r\n[conf]\r\n  Carrier = 5 \nZ=9\r\n")
        << "CARRIER"
        << "0" << QByteArray("; note\r\n[Other]\r\nA = 1\r\n[conf]\r\nCarrier=0\nZ=9\r\n");
    QTest::newRow("in place on a last line without line end")
        << QByteArray("[CONF]\r\nA=1") << "a"
        << "22" << QByteArray("[CONF]\r\nA=22");
    QTest::newRow("in place on the first of two equal keys")
        << QByteArray("[CONF]\r\nA=1\r\nA=2\r\n") << "A"
        << "3" << QByteArray("[CONF]\r\nA=3\r\nA=2\r\n");
    // The new line goes above the comment and the blank line, which stay next to [X]. The B in [X]
    // is another section's key and keeps its 0.
    QTest::newRow("after the last key line of the section")
        << QByteArray("[CONF]\r\nA=1\r\n; c\r\n\r\n[X]\r\nB=0\r\n") << "B"
        << "2" << QByteArray("[CONF]\r\nA=1\r\nB=2\r\n; c\r\n\r\n[X]\r\nB=0\r\n");
    // An added line ends in CRLF even in a file that uses LF elsewhere.
    QTest::newRow("after the header of a section without keys")
        << QByteArray("[CONF]\n\n[X]\n") << "B"
        << "2" << QByteArray("[CONF]\nB=2\r\n\n[X]\n");
    QTest::newRow("into the first of two equal sections")
        << QByteArray("[CONF]\r\nA=1\r\n[CONF]\r\n") << "B"
        << "2" << QByteArray("[CONF]\r\nA=1\r\nB=2\r\n[CONF]\r\n");
    // A=1 first gets a CRLF, or B=2 would run on into its value. Replacing the value of such a
    // last line, as in the row above for A=22, adds no line end.
    QTest::newRow("after a last key line without line end")
        << QByteArray("[CONF]\r\nA=1") << "B"
        << "2" << QByteArray("[CONF]\r\nA=1\r\nB=2\r\n");
    // A lone CR already ends the line before, so nothing is added to it.
    QTest::newRow("after a CR line end") << QByteArray("[CONF]\rA=1\r[X]\r") << "B"
                                         << "2" << QByteArray("[CONF]\rA=1\rB=2\r\n[X]\r");
    QTest::newRow("into a section whose header lacks ]")
        << QByteArray("[CONF\r\nA=1\r\n[X]\r\n") << "B"
        << "2" << QByteArray("[CONF\r\nA=1\r\nB=2\r\n[X]\r\n");
    QTest::newRow("a name of invalid bytes is not taken for another")
        << "[CONF]\r\n" + InvalidName + "=1\r\n"
        << ReplacementName << "2"
        << "[CONF]\r\n" + InvalidName + "=1\r\n" + ReplacementName.toLocal8Bit() + "=2\r\n";
    QTest::newRow("section appended") << QByteArray("[X]\r\nB=1\r\n") << "B"
                                      << "2" << QByteArray("[X]\r\nB=1\r\n[CONF]\r\nB=2\r\n");
    QTest::newRow("section appended after a line end added")
        << QByteArray("[X]\nB=1") << "B"
        << "2" << QByteArray("[X]\nB=1\r\n[CONF]\r\nB=2\r\n");
    QTest::newRow("empty file") << QByteArray() << "B"
                                << "2" << QByteArray("[CONF]\r\nB=2\r\n");
    QTest::newRow("Japanese value") << QByteArray("[CONF]\r\n") << "S"
                                    << "/音楽/表/"
                                    << "[CONF]\r\nS=" + QString("/音楽/表/").toLocal8Bit() + "\r\n";
}

void TestProfileFile::WriteTouchesOnlyItsKey() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    TProfileFile file(before);
    file.WriteString("CONF", key, value);
    QCOMPARE(file.Bytes(), after);
    // Reads from the same object, so a write must leave it ready for lookups without being built
    // again from its bytes.
    QCOMPARE(file.ReadString("CONF", key), TOptionalText(value));
}

void TestProfileFile::WriteLeavesBlanksAroundNamesOut_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("section and key added")
        << QByteArray("[X]\r\n") << QByteArray("[X]\r\n[CONF]\r\nKEY=v\r\n");
    QTest::newRow("key added to the section")
        << QByteArray("[conf]\r\nA=1\r\n") << QByteArray("[conf]\r\nA=1\r\nKEY=v\r\n");
    // Here the file's spelling "key" wins over the caller's KEY; a line that is added takes the
    // caller's spelling, trimmed.
    QTest::newRow("key replaced in place")
        << QByteArray("[CONF]\r\n key =1\r\n") << QByteArray("[CONF]\r\nkey=v\r\n");
}

void TestProfileFile::WriteLeavesBlanksAroundNamesOut() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TProfileFile file(before);
    file.WriteString(" \tCONF\t ", "\t KEY  ", "v");
    QCOMPARE(file.Bytes(), after);
    QCOMPARE(file.ReadString("CONF", "KEY"), TOptionalText("v"));
}

QTEST_APPLESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
