/*
 * Gives windows their shared font and fixed frame; MakeFixedForm applies FormFont itself, so its
 * callers need not set it.
 */
#include "widgets/FormStyle.h"

#include <QFontMetrics>
#include <QWidget>

QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic")});
    font.setPixelSize(12);
    return font;
}

QFont FontWithoutFallbacks(const QFont& font, const QString& text) {
    QFont strict = font;
    strict.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(strict);
    // One missing character gives back the font with its fallbacks, since the strict one could not
    // draw it; an empty text gets the strict font.
    for (const QChar character : text)
        if (!metrics.inFont(character)) return font;
    return strict;
}

void MakeFixedForm(QWidget* form, int clientWidth, int clientHeight, bool systemMenu) {
    form->setFixedSize(clientWidth, clientHeight);
    form->setFont(FormFont());
    Qt::WindowFlags flags = form->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    // Cleared after the merge, because the form's own flags may already carry the maximize button.
    flags &= ~Qt::WindowMaximizeButtonHint;
    if (systemMenu)
        flags |=
            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    else
        flags &= ~(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    // Qt hides a visible widget when its flags change, so call this before showing the form.
    form->setWindowFlags(flags);
}
