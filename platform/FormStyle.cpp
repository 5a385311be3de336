/*
 * Gives windows a shared look: one font, a frame the user cannot resize, a place centred over an
 * owner. The functions keep no state and change only the widget or event they are given. Size and
 * flags belong before centring, which measures the resulting frame.
 */
#include "platform/FormStyle.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic")});
    // Pixels, not points, so the text does not grow with the logical DPI inside a fixed client
    // size.
    font.setPixelSize(12);
    return font;
}

void MakeFixedForm(QWidget* form, int clientWidth, int clientHeight, bool systemMenu) {
    form->setFixedSize(clientWidth, clientHeight);
    form->setFont(FormFont());
    Qt::WindowFlags flags = form->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    flags &= ~Qt::WindowMaximizeButtonHint;
    if (systemMenu)
        flags |=
            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    else
        flags &= ~(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    // Qt hides a visible widget when its flags change, so this belongs before showing the form.
    form->setWindowFlags(flags);
}

void CentreOver(QWidget* dialog, const QWidget* owner) {
    if (!owner) return;
    // Only a platform window knows the frame that the centring has to include.
    dialog->winId();
    const QRect frame = owner->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    int left = frame.left() + (frame.width() - size.width()) / 2;
    int top = frame.top() + (frame.height() - size.height()) / 2;
    // A 300 wide dialog over a 200 wide owner at left 0 gives -50, which becomes 0.
    dialog->move(std::max(0, left), std::max(0, top));
}

// True means the key is used up; QDialog's own handling would reject on Escape.
bool SwallowDialogKeys(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return true;
        default:
            return false;
    }
}
