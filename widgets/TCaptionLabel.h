#pragma once

#include <QLabel>
#include <QRect>

#include "assets/PaintedCaption.h"

// The label of a control whose caption the window's background picture paints. It lies over the
// painted words and paints nothing itself, but holds them as its text with the control as its
// buddy, so that assistive technology reads them as the control's label (a label relation) just
// where they show.
class TCaptionLabel : public QLabel {
    Q_OBJECT
  public:
    TCaptionLabel(const TPaintedCaption& caption, QWidget* control, QWidget* form);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The control named by the caption painted beside it: its accessible name, and a caption label
// with the object name `name` tied to it, over the painted words or at `place` when given.
TCaptionLabel* NameByPaintedCaption(QWidget* control, const TPaintedCaption& caption,
                                    const char* name, const QRect& place = QRect());
