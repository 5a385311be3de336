#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

// A PNG picture from a file or resource path. The format is named, so Qt does not load every
// image plug-in to ask which of them reads the file: the pictures are read at start-up.
QPixmap ReadPicture(const QString& pngPath);

// The pictures of the main window's first paint are 8-bit RGBA PNG files whose rows are neither
// filtered nor compressed (stored deflate blocks), kept uncompressed in the resources:
// ReadPicture copies their rows into the image as they are. They are compiled in, so the two
// checksums that guard a PNG file on its way are not computed again; they cost more than the
// copy. A file of any other form gives a null image, and ReadPicture leaves it to Qt.
QImage ReadUncompressedPng(const QByteArray& png);
