#include <QTest>

#include "conversion/PathParts.h"

class TestPathParts : public QObject {
    Q_OBJECT

  private slots:
    void Parts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "/music/song.mp3"
                               << "song.mp3"
                               << "song"
                               << ".mp3";
        QTest::newRow("last period counts") << "/music/a.b.mp3"
                                            << "a.b.mp3"
                                            << "a.b"
                                            << ".mp3";
        QTest::newRow("period only in a folder") << "/v1.0/track"
                                                 << "track"
                                                 << "track" << QString();
        QTest::newRow("period at the end") << "/in/track."
                                           << "track."
                                           << "track"
                                           << ".";
        QTest::newRow("name begins with its period") << "/in/.mp3"
                                                     << ".mp3" << QString() << ".mp3";
        QTest::newRow("ends in a delimiter") << "/in/" << QString() << QString() << QString();
        QTest::newRow("bare name") << "clip.flv"
                                   << "clip.flv"
                                   << "clip"
                                   << ".flv";
        QTest::newRow("ends in 表") << "/表/曲表.表"
                                    << "曲表.表"
                                    << "曲表"
                                    << ".表";
#ifdef Q_OS_WIN
        QTest::newRow("backslash") << "C:\\in.d\\clip"
                                   << "clip"
                                   << "clip" << QString();
        QTest::newRow("both delimiters") << "C:\\in/x.y\\clip.wav"
                                         << "clip.wav"
                                         << "clip"
                                         << ".wav";
        QTest::newRow("drive colon") << "C:clip.wav"
                                     << "clip.wav"
                                     << "clip"
                                     << ".wav";
#else
        QTest::newRow("backslash is part of the name") << "/in/a.b\\clip"
                                                       << "a.b\\clip"
                                                       << "a"
                                                       << ".b\\clip";
        QTest::newRow("colon is part of the name") << "/in/c:clip.wav"
                                                   << "c:clip.wav"
                                                   << "c:clip"
                                                   << ".wav";
#endif
    }
    void Parts() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QCOMPARE(FileNamePart(path), name);
        QCOMPARE(StemPart(path), stem);
        QCOMPARE(ExtensionPart(path), extension);
        QCOMPARE(path.mid(FileNameStart(path)), name);
        QCOMPARE(ExtensionStart(path) < 0, extension.isEmpty());
    }

    void UnusablePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("unusableAsFile");
        QTest::addColumn<bool>("unusableAsOutputFolder");
        const QChar nul = QChar::Null;
        QTest::newRow("plain") << "/music/曲表.mp3" << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("NUL in the name") << "/music/a" + QString(nul) + ".mp3" << true << true;
        QTest::newRow("NUL in a folder") << "/mu" + QString(nul) + "sic/a.mp3" << true << true;
        QTest::newRow("NUL at the end") << "/out/" + QString(nul) << true << true;
        // A file may hold a line end where the system allows one; config.ini cannot keep it.
        QTest::newRow("line feed") << "/out/a\nb/" << false << true;
        QTest::newRow("carriage return") << "/out/a\r" << false << true;
        QTest::newRow("other control characters") << "/out/a\tb\x1f/" << false << false;
    }
    void UnusablePaths() {
        QFETCH(QString, path);
        QFETCH(bool, unusableAsFile);
        QFETCH(bool, unusableAsOutputFolder);
        QCOMPARE(IsUnusablePath(path), unusableAsFile);
        QCOMPARE(IsUnusablePath(path, TPathKind::File), unusableAsFile);
        QCOMPARE(IsUnusablePath(path, TPathKind::OutputFolder), unusableAsOutputFolder);
    }
};

QTEST_APPLESS_MAIN(TestPathParts)
#include "tst_pathparts.moc"
