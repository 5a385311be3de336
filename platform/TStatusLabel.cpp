/*
 * Exposes a label's shown text to assistive technology. The first label built installs a factory,
 * through which Qt obtains the accessible interface for such labels.
 */
#include "platform/TStatusLabel.h"

#include <QAccessibleWidget>

namespace {

class TStatusLabelAccessible : public QAccessibleWidget {
  public:
    explicit TStatusLabelAccessible(TStatusLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AccessibleStatusLabel(const QString& className, QObject* object) {
    if (className == QLatin1String("TStatusLabel"))
        if (auto* label = qobject_cast<TStatusLabel*>(object))
            return new TStatusLabelAccessible(label);
    // Null lets Qt go on to its other factories.
    return nullptr;
}

}  // namespace

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
    // A static initialiser runs once, so later labels do not install the factory again.
    static const bool accessible = (QAccessible::installFactory(AccessibleStatusLabel), true);
    Q_UNUSED(accessible);
}
