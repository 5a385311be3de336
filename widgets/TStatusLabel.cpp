/*
 * Gives the label its own accessible interface, built by a factory that Qt calls when assistive
 * technology asks about a widget; the constructor registers that factory.
 */
#include "widgets/TStatusLabel.h"

#include <QAccessibleWidget>

namespace {

class TStatusLabelAccessible : public QAccessibleWidget {
  public:
    explicit TStatusLabelAccessible(TStatusLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    // Its name is the text it shows; its description, as any widget's, the accessible one.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AccessibleStatusLabel(const QString& className, QObject* object) {
    // Qt asks with class names from the object's hierarchy; nullptr lets other factories answer.
    if (className == QLatin1String("TStatusLabel"))
        if (auto* label = qobject_cast<TStatusLabel*>(object))
            return new TStatusLabelAccessible(label);
    return nullptr;
}

}  // namespace

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
    // The static initialiser runs once, so many labels still install one factory.
    static const bool accessible = (QAccessible::installFactory(AccessibleStatusLabel), true);
    Q_UNUSED(accessible);
}
