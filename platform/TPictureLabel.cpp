/*
 * Puts off reading a label's picture until the label is first shown.
 */
#include "platform/TPictureLabel.h"

#include <QPixmap>

TPictureLabel::TPictureLabel(const QString& picturePath, QWidget* parent)
    : QLabel(parent), PicturePath(picturePath) {}

void TPictureLabel::showEvent(QShowEvent* event) {
    if (!PicturePath.isEmpty()) {
        setPixmap(QPixmap(PicturePath));
        // The empty path keeps later shows from loading again.
        PicturePath.clear();
    }
    QLabel::showEvent(event);
}
