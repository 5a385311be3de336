#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

#include "assets/Assets.h"
#include "widgets/PngReader.h"

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The picture as Qt's own PNG reader has it, in the form the screen takes.
QImage ReadByQt(const QString& path) {
    QImageReader reader(path, "png");
    return QPixmap::fromImage(reader.read()).toImage();
}

// A chunk of a PNG file; the checksum is left zero, since only the quick reader sees it.
QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    return chunk + type + data + QByteArray(4, '\0');
}

}  // namespace

class TestPngReader : public QObject {
    Q_OBJECT
  private slots:
    // Every picture of the application reads as Qt reads it; those of the main window's first
    // paint take the quick way, their rows copied as they are.
    void PicturesReadAsQtReadsThem_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("copied");
        InitTessaroAssets();
        const QStringList firstPaint{"btn_addfile_normal.png",
                                     "btn_adddvd_normal.png",
                                     "btn_config_normal.png",
                                     "btn_listdelete_normal.png",
                                     "btn_convertcancel_normal.png",
                                     "btn_convertmovie_normal.png",
                                     "icon_16.png",
                                     "icon_32.png",
                                     "icon_48.png"};
        int found = 0;
        QDirIterator pictures(QStringLiteral(":/assets"), {QStringLiteral("*.png")});
        while (pictures.hasNext()) {
            const QString path = pictures.next();
            const QString name = pictures.fileName();
            found += firstPaint.contains(name);
            QTest::newRow(qPrintable(name)) << path << firstPaint.contains(name);
        }
        QCOMPARE(found, firstPaint.size());
    }
    void PicturesReadAsQtReadsThem() {
        QFETCH(QString, path);
        QFETCH(bool, copied);
        const QImage expected = ReadByQt(path);
        QVERIFY(!expected.isNull());
        QCOMPARE(ReadPicture(path).toImage(), expected);
        QCOMPARE(!ReadUncompressedPng(Bytes(path)).isNull(), copied);
    }

    // A file the quick way cannot copy as it is gives no image, so that Qt reads it: a damaged
    // or different file never turns into a wrong picture.
    void OtherFilesAreLeftToQt_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("copied");
        InitTessaroAssets();
        // 126 × 30 pixels: rows of 505 bytes, all in one stored block.
        const QByteArray stored = Bytes(AssetPath(QStringLiteral("btn_config_normal.png")));
        const qsizetype header = stored.indexOf("IHDR") + 4;
        const qsizetype idat = stored.indexOf("IDAT");
        const qsizetype stream = idat + 4;
        const qsizetype streamLength = qFromBigEndian<quint32>(stored.constData() + idat - 4);
        const qsizetype rows = stream + 2 + 5;
        const auto changed = [&](qsizetype at, char byte) {
            QByteArray png = stored;
            png[at] = byte;
            return png;
        };
        QTest::newRow("as written") << stored << true;
        QTest::newRow("the stream split over two chunks")
            << stored.left(idat - 4) + Chunk("IDAT", stored.mid(stream, 1000)) +
                   Chunk("IDAT", stored.mid(stream + 1000, streamLength - 1000)) +
                   stored.mid(stream + streamLength + 4)
            << true;
        QTest::newRow("a filtered row") << changed(rows + 505, 1) << false;
        QTest::newRow("a block length that does not match its complement")
            << changed(stream + 3, char(stored[stream + 3] ^ 1)) << false;
        QTest::newRow("cut short") << stored.left(rows + 1000) << false;
        // A well-formed stream that ends after the first ten rows.
        QByteArray tenRows = stored.mid(stream, 2) + QByteArray("\x01", 1) + QByteArray(4, '\0');
        qToLittleEndian(quint16(10 * 505), tenRows.data() + 3);
        qToLittleEndian(quint16(~(10 * 505)), tenRows.data() + 5);
        QTest::newRow("rows missing")
            << stored.left(idat - 4) +
                   Chunk("IDAT", tenRows + stored.mid(rows, 10 * 505) + QByteArray(4, '\0')) +
                   stored.right(12)
            << false;
        QTest::newRow("no end chunk") << stored.left(stored.size() - 12) << false;
        QTest::newRow("interlaced") << changed(header + 12, 1) << false;
        QTest::newRow("a colour space")
            << stored.left(header + 17) + Chunk("gAMA", QByteArray("\0\0\xb1\x8f", 4)) +
                   stored.mid(header + 17)
            << false;
        QTest::newRow("compressed rows")
            << Bytes(AssetPath(QStringLiteral("btn_config_down.png"))) << false;
        QTest::newRow("not a PNG file") << QByteArray("GIF89a") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void OtherFilesAreLeftToQt() {
        QFETCH(QByteArray, png);
        QFETCH(bool, copied);
        const QImage image = ReadUncompressedPng(png);
        QCOMPARE(!image.isNull(), copied);
        if (copied)
            QCOMPARE(QPixmap::fromImage(image).toImage(),
                     ReadByQt(AssetPath(QStringLiteral("btn_config_normal.png"))));
    }
};

QTEST_MAIN(TestPngReader)
#include "tst_pngreader.moc"
