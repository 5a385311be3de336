#include "platform/TPNGButton.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "platform/FormStyle.h"
#include "platform/PngReader.h"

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

// The button as assistive technology sees it, after Qt's own push button: the button role,
// the widget's accessible name, disabled when the widget is, and one action, press. Unlike a
// push button it has no key and no focus action.
class TPNGButtonAccessible : public QAccessibleWidget {
  public:
    explicit TPNGButtonAccessible(TPNGButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->IsDown();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& actionName) override {
        if (actionName != pressAction() || !widget()->isEnabled()) return;
        // Queued: the assistive technology waits for this call to return, and the click may
        // open a modal dialog.
        QMetaObject::invokeMethod(Button(), &TPNGButton::Click, Qt::QueuedConnection);
    }

  private:
    TPNGButton* Button() const { return static_cast<TPNGButton*>(widget()); }
};

QAccessibleInterface* AccessibleButton(const QString& className, QObject* object) {
    if (className == QLatin1String("TPNGButton"))
        if (auto* button = qobject_cast<TPNGButton*>(object))
            return new TPNGButtonAccessible(button);
    return nullptr;
}

}  // namespace

TPNGButton::TPNGButton(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(AccessibleButton), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TPNGButton::Click() {
    if (isEnabled()) emit clicked();
}

void TPNGButton::SetImageNormal(const QPixmap& image) {
    // A hovered picture that was the normal one stays the picture it was.
    if (OverIsNormal) {
        Over = ImageNormal();
        OverIsNormal = false;
    }
    Normal = image;
    NormalPath.clear();
    Faded = QPixmap();
    FadedReady = false;
    update();
}

void TPNGButton::SetImageDown(const QPixmap& image) {
    Down = image;
    DownPath.clear();
    update();
}

void TPNGButton::SetImageOver(const QPixmap& image) {
    Over = image;
    OverPath.clear();
    OverIsNormal = false;
    update();
}

void TPNGButton::SetImages(const QString& normal, const QString& down, const QString& over) {
    Normal = Down = Over = Faded = QPixmap();
    NormalPath = normal;
    DownPath = down;
    OverPath = over;
    OverIsNormal = over.isEmpty();
    FadedReady = false;
    update();
}

const QPixmap& TPNGButton::ImageNormal() const {
    if (!NormalPath.isEmpty()) {
        Normal = ReadPicture(NormalPath);
        NormalPath.clear();
    }
    return Normal;
}

const QPixmap& TPNGButton::ImageDown() const {
    if (!DownPath.isEmpty()) {
        Down = ReadPicture(DownPath);
        DownPath.clear();
    }
    return Down;
}

const QPixmap& TPNGButton::ImageOver() const {
    if (OverIsNormal) return ImageNormal();
    if (!OverPath.isEmpty()) {
        Over = ReadPicture(OverPath);
        OverPath.clear();
    }
    return Over;
}

const QPixmap& TPNGButton::ImageFaded() const {
    if (!FadedReady) {
        Faded = FadedCopy(ImageNormal());
        FadedReady = true;
    }
    return Faded;
}

void TPNGButton::paintEvent(QPaintEvent*) {
    const QPixmap* picture = &ImageNormal();
    QPoint shift;
    if (!isEnabled()) {
        picture = &ImageFaded();
    } else if (Held) {
        if (PointerInside) {
            picture = &ImageDown();
            shift = QPoint(2, 2);
        }
    } else if (PointerInside && !ImageOver().isNull()) {
        picture = &ImageOver();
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
    if (PointerInside) Click();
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

TPNGButton* MakePNGButton(QWidget* form, const char* name, const QRect& place,
                          const TButtonFace& face) {
    auto* button = MakeControl<TPNGButton>(form, name, place);
    const QString pictures = QString::fromLatin1(face.Pictures);
    button->SetImages(pictures + QStringLiteral("_normal.png"),
                      pictures + QStringLiteral("_down.png"),
                      face.HasOverPicture ? pictures + QStringLiteral("_over.png") : QString());
    button->setAccessibleName(QString::fromUtf16(face.Caption));
    return button;
}
