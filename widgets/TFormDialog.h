#pragma once

#include <QDialog>

class TPNGButton;

// What the two dialogs do alike. They are worked with the mouse: Escape and Enter press nothing
// and close nothing, unless keyboard operation is on; then the picture buttons take the focus,
// Enter presses OK and Escape キャンセル. The first showing is centred over the owner, with its
// left and top at 0 or more; later showings come back where the dialog was left. Selected tells how
// the last showing ended: true after OK, false after Cancel; any other close leaves it. Every close
// request, OK's and Cancel's and the window manager's, asks FormCloseQuery first.
class TFormDialog : public QDialog {
    Q_OBJECT
  public:
    // The owner reads it after a showing.
    bool Selected() const { return ClosedWithOK; }

    // Off by default, as the mouse-only dialogs are described.
    void SetKeyboardOperable(bool on);

    void setVisible(bool visible) override;
    void done(int result) override;

  public slots:
    // Escape and anything else that asks QDialog to reject do nothing.
    void reject() override;

  protected:
    explicit TFormDialog(QWidget* parent);

    // OK (true) and Cancel (false): notes how the showing ends, then asks to close.
    void CloseWith(bool selected);
    // The dialog's OK and キャンセル buttons: Enter and Escape press them, through the buttons,
    // when keyboard operation is on.
    void SetDialogButtons(TPNGButton* ok, TPNGButton* cancel);
    // The answer to every close request; yes unless the dialog says otherwise.
    virtual bool FormCloseQuery() { return true; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    TPNGButton* ButtonOK = nullptr;
    TPNGButton* ButtonCancel = nullptr;
    bool ClosedWithOK = false;
    bool Placed = false;
};
