#include "widgets/TFormDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>

#include "widgets/TPNGButton.h"

TFormDialog::TFormDialog(QWidget* parent) : QDialog(parent) {}

void TFormDialog::SetDialogButtons(TPNGButton* ok, TPNGButton* cancel) {
    ButtonOK = ok;
    ButtonCancel = cancel;
    // The keypad's Enter comes with the keypad modifier.
    ok->SetShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::KeypadModifier | Qt::Key_Enter),
                      QKeySequence(Qt::Key_Return)});
    cancel->SetShortcuts({QKeySequence(Qt::Key_Escape)});
}

void TFormDialog::SetKeyboardOperable(bool on) {
    for (TPNGButton* button : findChildren<TPNGButton*>()) button->SetKeyboardOperable(on);
    // OK and キャンセル end the round of Tab, whatever controls were added before them.
    if (!ButtonOK || !ButtonCancel) return;
    QWidget* last = previousInFocusChain();
    if (last == ButtonCancel && ButtonCancel->previousInFocusChain() == ButtonOK) return;
    if (last != ButtonOK) setTabOrder(last, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
}

void TFormDialog::setVisible(bool visible) {
    if (visible && !Placed && !isVisible()) {
        Placed = true;
        if (const QWidget* owner = parentWidget()) {
            // Only a platform window knows the frame that the centring has to include.
            winId();
            const QRect frame = owner->frameGeometry();
            const QSize size = frameGeometry().size();
            move(std::max(0, frame.left() + (frame.width() - size.width()) / 2),
                 std::max(0, frame.top() + (frame.height() - size.height()) / 2));
        }
    }
    QDialog::setVisible(visible);
}

void TFormDialog::CloseWith(bool selected) {
    ClosedWithOK = selected;
    done(selected ? QDialog::Accepted : QDialog::Rejected);
}

void TFormDialog::done(int result) {
    if (FormCloseQuery()) QDialog::done(result);
}

void TFormDialog::reject() {}

void TFormDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TFormDialog::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Ends a modal showing; stores nothing and leaves Selected as it was.
    if (isVisible()) QDialog::done(QDialog::Rejected);
    event->accept();
}
