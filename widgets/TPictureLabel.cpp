/*
 * The path doubles as the pending flag: the first show reads the picture and clears it, so later
 * shows skip reading.
 */
#include "widgets/TPictureLabel.h"

#include "widgets/PngReader.h"

TPictureLabel::TPictureLabel(const QString& picturePath, QWidget* parent)
    : QLabel(parent), PicturePath(picturePath) {}

void TPictureLabel::showEvent(QShowEvent* event) {
    if (!PicturePath.isEmpty()) {
        setPixmap(ReadPicture(PicturePath));
        PicturePath.clear();
    }
    QLabel::showEvent(event);
}
