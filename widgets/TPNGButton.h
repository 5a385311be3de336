#pragma once

#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include "assets/ButtonFace.h"

class QShortcut;

// An image button without frame or caption: the picture is centred in the button's rectangle.
// Hovered shows ImageOver; held with the pointer over it shows ImageDown 2 px right and down;
// disabled shows ImageNormal with every pixel's alpha divided by 3 and ignores the mouse.
// A click is a left press and release over the enabled button while no modal window blocks its
// window. Worked with the mouse alone unless keyboard operation is switched on: then it takes the
// focus by Tab and shows it with a ring along its rounded face, Space and Enter press it, and
// its keys press it from anywhere in its window. To assistive technology it is a push button
// named by its accessible name (the caption its picture shows), with a press action that does
// what a click does.
class TPNGButton : public QWidget {
    Q_OBJECT
  public:
    explicit TPNGButton(QWidget* parent = nullptr);

    void SetImageNormal(const QPixmap& image);
    void SetImageDown(const QPixmap& image);
    void SetImageOver(const QPixmap& image);
    // Loads the three pictures from resource paths; an empty over path reuses the normal one.
    // Each is read when first needed: most pressed and hovered pictures are never seen.
    void SetImages(const QString& normal, const QString& down, const QString& over = QString());

    const QPixmap& ImageNormal() const;
    const QPixmap& ImageDown() const;
    const QPixmap& ImageOver() const;

    // Held down with the pointer over it: the pressed picture shows.
    bool IsDown() const { return Held && PointerInside; }
    // What a click does: clicked() when the button is enabled and no modal window blocks its
    // window. The press action of assistive technology and the keys come here too.
    void Click();

    // Off by default: no focus, no key. On: the focus by Tab, Space and Enter, the shortcuts,
    // and the first shortcut in the tooltip.
    void SetKeyboardOperable(bool on);
    bool KeyboardOperable() const { return Keyboard; }
    // The keys that press it from anywhere in its window while keyboard operation is on.
    void SetShortcuts(const QList<QKeySequence>& keys);
    const QList<QKeySequence>& Shortcuts() const { return Keys; }
    // The corner radius of the face, which the focus ring follows.
    void SetCornerRadius(qreal radius);

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    const QPixmap& ImageFaded() const;
    void PaintFocusRing(QPainter& painter, const QRectF& face) const;
    void UpdateToolTip();

    // Filled on first use; a path still set means its picture has not been read yet.
    mutable QPixmap Normal, Down, Over, Faded;
    mutable QString NormalPath, DownPath, OverPath;
    bool OverIsNormal = false;
    mutable bool FadedReady = false;
    bool Held = false;
    bool PointerInside = false;
    bool Keyboard = false;
    bool KeyHeld = false;  // Space is down
    QList<QKeySequence> Keys;
    QShortcut* ShortcutKeys = nullptr;  // made with the first keys
    qreal CornerRadius = 0;
    mutable QColor RingColour;  // from the face's own colour, found when first drawn
};

// True while a modal window keeps the user's input from the widget's window, as Qt decides for
// the mouse and the keys: every window but the modal one and those it owns, or for a window
// modal dialog the windows it belongs to.
bool IsBlockedByModalWindow(const QWidget* widget);

// A button of the form with its object name, its place, its pictures, the corner radius of its
// face and, as its accessible name, the caption they show.
TPNGButton* MakePNGButton(QWidget* form, const char* name, const QRect& place,
                          const TButtonFace& face);
