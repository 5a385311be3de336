#pragma once

#include <QPixmap>
#include <QWidget>

#include "platform/ButtonFace.h"

// An image button without frame or caption: the picture is centred in the button's rectangle.
// Hovered shows ImageOver; held with the pointer over it shows ImageDown 2 px right and down;
// disabled shows ImageNormal with every pixel's alpha divided by 3 and ignores the mouse.
// A click is a left press and release over the enabled button. It never takes the focus and no
// key presses it. To assistive technology it is a push button named by its accessible name
// (the caption its picture shows), with a press action.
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
    // What a click does: clicked() when the button is enabled. The press action of assistive
    // technology comes here.
    void Click();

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

  private:
    const QPixmap& ImageFaded() const;

    // Filled on first use; a path still set means its picture has not been read yet.
    mutable QPixmap Normal, Down, Over, Faded;
    mutable QString NormalPath, DownPath, OverPath;
    bool OverIsNormal = false;
    mutable bool FadedReady = false;
    bool Held = false;
    bool PointerInside = false;
};

// A button of the form with its object name, its place, its pictures and, as its accessible name,
// the caption they show.
TPNGButton* MakePNGButton(QWidget* form, const char* name, const QRect& place,
                          const TButtonFace& face);
