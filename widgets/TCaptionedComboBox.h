#pragma once

#include <QComboBox>

// A pick-only combo box named by a caption (its accessible name, as NameByPaintedCaption gives
// it). On Linux, assistive technology reads it as "caption value": Orca 43 speaks a combo box's
// label relation or else its name, and Qt 6.4 offers neither the selection nor a text that Orca
// reads the value from, so the caption alone was heard and a change was silent. Here the name
// carries both, no label relation hides it, and each change of the entry is told as a new name
// and a value change, which Orca speaks for the focused box. Other systems keep Qt's own combo
// box, whose caption and value their screen readers read apart.
class TCaptionedComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TCaptionedComboBox(QWidget* parent = nullptr);

    // What a screen reader reads: the caption and the entry shown, or the one without the other.
    QString SpokenName() const;

  protected:
    void focusInEvent(QFocusEvent* event) override;

  private:
    void TellName();
};
