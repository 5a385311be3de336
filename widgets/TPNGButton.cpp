#include "widgets/TPNGButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <algorithm>

#include "widgets/FormStyle.h"
#include "widgets/PngReader.h"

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
// the widget's accessible name, disabled when the widget is, and one action, press, which does
// what a click does at that moment. Its keys are told while keyboard operation is on.
class TPNGButtonAccessible : public QAccessibleWidget {
  public:
    explicit TPNGButtonAccessible(TPNGButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->IsDown();
        return state;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Accelerator) {
            const QStringList keys = Keys();
            return keys.isEmpty() ? QString() : keys.first();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        return actionName == pressAction() ? Keys() : QStringList();
    }
    void doAction(const QString& actionName) override {
        if (actionName != pressAction() || !widget()->isEnabled() ||
            IsBlockedByModalWindow(widget()))
            return;
        // Queued: the assistive technology waits for this call to return, and the click may
        // open a modal dialog. Click looks again when it comes.
        QMetaObject::invokeMethod(Button(), &TPNGButton::Click, Qt::QueuedConnection);
    }

  private:
    TPNGButton* Button() const { return static_cast<TPNGButton*>(widget()); }
    QStringList Keys() const {
        QStringList keys;
        if (Button()->KeyboardOperable())
            for (const QKeySequence& key : Button()->Shortcuts())
                keys << key.toString(QKeySequence::NativeText);
        return keys;
    }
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
    if (isEnabled() && !IsBlockedByModalWindow(this)) emit clicked();
}

void TPNGButton::SetKeyboardOperable(bool on) {
    Keyboard = on;
    // Tab only: a click leaves the focus where it was, in the list with its selection.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (!on) {
        KeyHeld = false;
        if (hasFocus()) clearFocus();
    }
    if (ShortcutKeys) ShortcutKeys->setEnabled(on);
    UpdateToolTip();
    update();
}

void TPNGButton::SetShortcuts(const QList<QKeySequence>& keys) {
    Keys = keys;
    if (!ShortcutKeys) {
        // Its parent is the button: Qt lets no key through to a hidden or disabled button.
        ShortcutKeys = new QShortcut(this);
        ShortcutKeys->setContext(Qt::WindowShortcut);
        ShortcutKeys->setAutoRepeat(false);
        connect(ShortcutKeys, &QShortcut::activated, this, &TPNGButton::Click);
    }
    ShortcutKeys->setKeys(keys);
    ShortcutKeys->setEnabled(Keyboard);
    UpdateToolTip();
}

void TPNGButton::SetCornerRadius(qreal radius) {
    CornerRadius = radius;
    update();
}

void TPNGButton::UpdateToolTip() {
    // The caption with the key, as menus show it: "ファイル追加 (Ctrl+O)".
    if (Keyboard && !Keys.isEmpty())
        setToolTip(QStringLiteral("%1 (%2)").arg(accessibleName(),
                                                 Keys.first().toString(QKeySequence::NativeText)));
    else
        setToolTip(QString());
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
    } else if (KeyHeld || (Held && PointerInside)) {
        picture = &ImageDown();
        shift = QPoint(2, 2);
    } else if (Held) {
        // Held with the pointer outside: the normal picture.
    } else if (PointerInside && !ImageOver().isNull()) {
        picture = &ImageOver();
    }
    if (picture->isNull()) return;

    const QSize size = picture->deviceIndependentSize().toSize();
    const QPoint place((width() - size.width()) / 2, (height() - size.height()) / 2);
    QPainter painter(this);
    painter.drawPixmap(place + shift, *picture);
    if (hasFocus()) PaintFocusRing(painter, QRectF(place + shift, size));
}

void TPNGButton::PaintFocusRing(QPainter& painter, const QRectF& face) const {
    if (!RingColour.isValid()) {
        // The face's own hue, deep enough to stand out from it: a turquoise face gets a deep
        // turquoise ring, a beige one a warm brown. Read just above the face's bottom edge, in
        // the middle, where no label or icon is drawn.
        const QImage image = ImageNormal().toImage();
        QColor sample = image.isNull()
                            ? QColor(Qt::gray)
                            : image.pixelColor(image.width() / 2, std::max(0, image.height() - 3));
        const int hue = sample.hsvHue() < 0 ? 210 : sample.hsvHue();
        RingColour = QColor::fromHsv(hue, 200, 150);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Along the face's rounded edge, over its border, and a light line inside it so the ring
    // reads on the darker lower half too.
    const qreal radius = std::max<qreal>(CornerRadius, 2);
    painter.setPen(QPen(RingColour, 2));
    painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.drawRoundedRect(face.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2.5, radius - 2.5);
    painter.restore();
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
        if (!isEnabled()) Held = KeyHeld = false;
        update();
    }
    QWidget::changeEvent(event);
}

namespace {

bool IsPressKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    return key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
           key->key() == Qt::Key_Enter;
}

}  // namespace

bool TPNGButton::event(QEvent* event) {
    // Space and Enter on the focused button press it, before a shortcut of the window (a
    // dialog's Enter for OK) could take them.
    if (event->type() == QEvent::ShortcutOverride && Keyboard &&
        IsPressKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TPNGButton::keyPressEvent(QKeyEvent* event) {
    if (!Keyboard || !IsPressKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Space) {
        // Pressed while Space is down, clicked when it comes up, as a push button does.
        KeyHeld = true;
        update();
        return;
    }
    Click();
}

void TPNGButton::keyReleaseEvent(QKeyEvent* event) {
    if (!Keyboard || event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!KeyHeld) return;
    KeyHeld = false;
    update();
    Click();
}

void TPNGButton::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TPNGButton::focusOutEvent(QFocusEvent* event) {
    KeyHeld = false;
    update();
    QWidget::focusOutEvent(event);
}

bool IsBlockedByModalWindow(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !widget) return false;
    const QWidget* window = widget->window();
    // The modal window itself and the windows it owns take input.
    for (const QWidget* owner = window; owner; owner = owner->parentWidget())
        if (owner->window() == modal) return false;
    if (modal->windowModality() != Qt::WindowModal) return true;
    for (const QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == window) return true;
    return false;
}

TPNGButton* MakePNGButton(QWidget* form, const char* name, const QRect& place,
                          const TButtonFace& face) {
    auto* button = MakeControl<TPNGButton>(form, name, place);
    const QString pictures = QString::fromLatin1(face.Pictures);
    button->SetImages(pictures + QStringLiteral("_normal.png"),
                      pictures + QStringLiteral("_down.png"),
                      face.HasOverPicture ? pictures + QStringLiteral("_over.png") : QString());
    button->setAccessibleName(QString::fromUtf16(face.Caption));
    button->SetCornerRadius(face.CornerRadius);
    return button;
}
