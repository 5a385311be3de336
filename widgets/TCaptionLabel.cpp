/*
 * Ties a control to its painted caption through an unpainted buddy label and an accessible name,
 * both taken from the same text.
 */
#include "widgets/TCaptionLabel.h"

#include <QFontMetrics>

TCaptionLabel::TCaptionLabel(const TPaintedCaption& caption, QWidget* control, QWidget* form)
    : QLabel(QString::fromUtf16(caption.Text), form) {
    setBuddy(control);
}

void TCaptionLabel::paintEvent(QPaintEvent*) {
    // The background picture shows the words already.
}

TCaptionLabel* NameByPaintedCaption(QWidget* control, const TPaintedCaption& caption,
                                    const char* name, const QRect& place) {
    // The control needs its parent by now: the form owns the label and lends its font.
    QWidget* form = control->parentWidget();
    auto* label = new TCaptionLabel(caption, control, form);
    label->setObjectName(QLatin1String(name));
    if (place.isValid()) {
        label->setGeometry(place);
    } else {
        // Measured once, so a font set on the form later would not resize the label.
        const QFontMetrics metrics(form->font());
        label->setGeometry(caption.Left, caption.Top, metrics.horizontalAdvance(label->text()),
                           metrics.height());
    }
    control->setAccessibleName(label->text());
    return label;
}
