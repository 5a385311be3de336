#include "platform/TPNGButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The disabled look: the same picture with every pixel's alpha divided by 3, rounded down.
// Worked on straight (non-premultiplied) pixels so the colours themselves stay untouched.
QPixmap FadedCopy(const QPixmap& picture) {
    if (picture.isNull()) return {};
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) / 3);
        }
    }
    QPixmap faded = QPixmap::fromImage(image);
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    return faded;
}

}  // namespace

TPNGButton::TPNGButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TPNGButton::SetImageNormal(const QPixmap& image) {
    Normal = image;
    Faded = FadedCopy(image);
    update();
}

void TPNGButton::SetImageDown(const QPixmap& image) {
    Down = image;
    update();
}

void TPNGButton::SetImageOver(const QPixmap& image) {
    Over = image;
    update();
}

void TPNGButton::SetImages(const QString& normal, const QString& down, const QString& over) {
    SetImageNormal(QPixmap(normal));
    SetImageDown(QPixmap(down));
    SetImageOver(over.isEmpty() ? Normal : QPixmap(over));
}

void TPNGButton::paintEvent(QPaintEvent*) {
    const QPixmap* picture = &Normal;
    QPoint shift;
    if (!isEnabled()) {
        picture = &Faded;
    } else if (Held) {
        if (PointerInside) {
            picture = &Down;
            shift = QPoint(2, 2);
        }
    } else if (PointerInside && !Over.isNull()) {
        picture = &Over;
    }
    if (picture->isNull()) return;

    const QSize size = picture->deviceIndependentSize().toSize();
    const QPoint place((width() - size.width()) / 2, (height() - size.height()) / 2);
    QPainter painter(this);
    painter.drawPixmap(place + shift, *picture);
}

void TPNGButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Held = true;
    PointerInside = rect().contains(event->position().toPoint());
    update();
}

void TPNGButton::mouseMoveEvent(QMouseEvent* event) {
    // While held the button grabs the mouse, so moves outside still arrive here.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != PointerInside) {
        PointerInside = inside;
        update();
    }
}

void TPNGButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Held) return;
    Held = false;
    PointerInside = rect().contains(event->position().toPoint());
    update();
    // Last, because the handler may disable the button or open a modal window.
    if (PointerInside) emit clicked();
}

void TPNGButton::enterEvent(QEnterEvent*) {
    PointerInside = true;
    update();
}

void TPNGButton::leaveEvent(QEvent*) {
    PointerInside = false;
    update();
}

void TPNGButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A press cut short by disabling must not turn into a click or a pressed look later.
        if (!isEnabled()) Held = false;
        update();
    }
    QWidget::changeEvent(event);
}
