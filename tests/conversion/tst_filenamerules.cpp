/*
 * Checks three rules on file names: the length as the file system counts it, which characters
 * split a path, and which characters a name may not hold. Qt Test runs each slot once per row of
 * the slot with the same name plus _data. A row carries the expected answer for both systems, and
 * OnWindows picks the one to compare, so a single build proves only its own column.
 */
#include <QTest>

#include "conversion/FileNameRules.h"

namespace {

// Each row gives what Unix and what Windows say; the build of each system checks its own.
#ifdef Q_OS_WIN
constexpr bool OnWindows = true;
#else
// A constant rather than an #ifdef in each test, so both expected values are compiled and fetched
// on either system.
constexpr bool OnWindows = false;
#endif

}  // namespace

class TestFileNameRules : public QObject {
    Q_OBJECT

  private slots:
    void LengthIsCountedAsTheFileSystemCounts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("onUnix");     // bytes of UTF-8
        QTest::addColumn<int>("onWindows");  // UTF-16 units
        QTest::newRow("empty") << QString() << 0 << 0;
        QTest::newRow("ascii") << "clip(1).3GP" << 11 << 11;
        QTest::newRow("accented") << QStringLiteral("café") << 5 << 4;
        QTest::newRow("japanese") << QStringLiteral("曲表") << 6 << 2;
        // The emoji takes 4 bytes in UTF-8 and 2 units in UTF-16; ".wav" adds 4 to each, giving 8
        // and 6.
        QTest::newRow("surrogate pair") << QStringLiteral("😀.wav") << 8 << 6;
    }
    void LengthIsCountedAsTheFileSystemCounts() {
        QFETCH(QString, name);
        QFETCH(int, onUnix);
        QFETCH(int, onWindows);
        QCOMPARE(FileNameLength(name), OnWindows ? onWindows : onUnix);
    }

    void PathDelimiters_data() {
        QTest::addColumn<QChar>("character");
        QTest::addColumn<bool>("onUnix");
        QTest::addColumn<bool>("onWindows");
        QTest::newRow("slash") << QChar(u'/') << true << true;
        QTest::newRow("backslash") << QChar(u'\\') << false << true;
        QTest::newRow("drive colon") << QChar(u':') << false << true;
        QTest::newRow("period") << QChar(u'.') << false << false;
        QTest::newRow("letter") << QChar(u'a') << false << false;
        // In Shift-JIS the second byte of 表 is 0x5C, the backslash, so a check made on such bytes
        // would find a delimiter here.
        QTest::newRow("表") << QChar(u'表') << false << false;
    }
    void PathDelimiters() {
        QFETCH(QChar, character);
        QFETCH(bool, onUnix);
        QFETCH(bool, onWindows);
        QCOMPARE(IsPathDelimiter(character), OnWindows ? onWindows : onUnix);
    }

    void ForbiddenCharacters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onUnix");
        QTest::addColumn<bool>("onWindows");
        QTest::newRow("plain") << "song.wav" << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("blanks, prompt characters, 表")
            << QStringLiteral(" a&b %PATH% ^c 'd' !e! 表.wav") << false << false;
        QTest::newRow("brackets and symbols") << "[a]{b}(c)#$+,;=@`~.wav" << false << false;
        QTest::newRow("slash") << "a/b" << true << true;
        // The NUL is appended as a QString because a plain C string would end at it and leave only
        // "a".
        QTest::newRow("NUL") << "a" + QString(QChar::Null) << true << true;
        QTest::newRow("backslash") << "a\\b" << false << true;
        // No slash here, unlike in a full URL: it would make the name forbidden on Unix too and
        // hide the colon's own result.
        QTest::newRow("colon") << "http:x.mp3" << false << true;
        QTest::newRow("asterisk") << "a*" << false << true;
        QTest::newRow("question mark") << "a?" << false << true;
        QTest::newRow("double quote") << "say \"hi\"" << false << true;
        QTest::newRow("less than") << "a<b" << false << true;
        QTest::newRow("greater than") << "a>b" << false << true;
        QTest::newRow("bar") << "a|b" << false << true;
        QTest::newRow("line feed") << "two\nlines.wav" << false << true;
        QTest::newRow("carriage return") << "a\rb" << false << true;
        QTest::newRow("unit separator, the last control character") << "a\x1f" << false << true;
    }
    void ForbiddenCharacters() {
        QFETCH(QString, name);
        QFETCH(bool, onUnix);
        QFETCH(bool, onWindows);
        QCOMPARE(HasForbiddenCharacter(name), OnWindows ? onWindows : onUnix);
    }
};

QTEST_APPLESS_MAIN(TestFileNameRules)
#include "tst_filenamerules.moc"
