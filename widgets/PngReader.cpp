#include "widgets/PngReader.h"

#include <QImageReader>
#include <QResource>
#include <QtEndian>
#include <algorithm>
#include <cstring>

QImage ReadUncompressedPng(const QByteArray& png) {
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    const qsizetype size = png.size();
    if (size < 8 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0) return {};
    // The header, the image data (one stream over the IDAT chunks) and the end. Any other chunk
    // (a palette, a colour space) is for Qt to read.
    const uchar* header = nullptr;
    QByteArray stream;
    for (qsizetype at = 8;;) {
        if (size - at < 12) return {};
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > quint64(size - at - 12)) return {};
        const QByteArrayView type(bytes + at + 4, 4);
        const uchar* body = bytes + at + 8;
        const char* data = png.constData() + at + 8;
        at += 12 + qsizetype(length);
        if (type == "IHDR" && !header && length == 13)
            header = body;
        else if (type == "IDAT" && header && stream.isEmpty())
            stream = QByteArray::fromRawData(data, length);
        else if (type == "IDAT" && header)
            stream.append(data, length);
        else if (type == "IEND" && header)
            break;
        else
            return {};
    }
    const quint32 width = qFromBigEndian<quint32>(header);
    const quint32 height = qFromBigEndian<quint32>(header + 4);
    // 8-bit RGBA, not interlaced, no bigger than a window.
    if (header[8] != 8 || header[9] != 6 || header[10] != 0 || header[11] != 0 || header[12] != 0 ||
        width == 0 || height == 0 || width > 4096 || height > 4096)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    const qsizetype rowBytes = 1 + qsizetype(width) * 4;  // the filter byte, then the pixels
    const qsizetype allRows = rowBytes * height;

    // The zlib stream: its header (deflate, no preset dictionary), stored blocks, its checksum.
    const auto* z = reinterpret_cast<const uchar*>(stream.constData());
    const qsizetype zSize = stream.size();
    if (zSize < 2 || (z[0] & 0x0F) != 8 || (z[1] & 0x20) != 0) return {};
    qsizetype in = 2, out = 0;
    for (bool last = false; !last;) {
        // A stored block: its type bits, then its length and the length's complement.
        if (zSize - in < 5 || (z[in] & 0x06) != 0) return {};
        last = z[in] & 1;
        const quint16 count = qFromLittleEndian<quint16>(z + in + 1);
        if (quint16(~qFromLittleEndian<quint16>(z + in + 3)) != count) return {};
        in += 5;
        if (zSize - in < count || allRows - out < count) return {};
        for (const qsizetype end = in + count; in < end;) {
            const qsizetype row = out / rowBytes, column = out % rowBytes;
            if (column == 0) {
                if (z[in] != 0) return {};  // a filtered row
                ++in, ++out;
                continue;
            }
            const qsizetype part = std::min(end - in, rowBytes - column);
            std::memcpy(image.scanLine(int(row)) + column - 1, z + in, size_t(part));
            in += part, out += part;
        }
    }
    if (out != allRows || zSize - in != 4) return {};
    return image;
}

QPixmap ReadPicture(const QString& pngPath) {
    const QResource resource(pngPath);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        QImage image = ReadUncompressedPng(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), resource.size()));
        if (!image.isNull()) return QPixmap::fromImage(std::move(image));
    }
    QImageReader reader(pngPath, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
