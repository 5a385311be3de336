#include "widgets/TCaptionedComboBox.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

#ifdef Q_OS_UNIX
// Role, name, state and the value as the entry's position; the popup list is a window of its
// own, found by the screen reader when it opens.
class TCaptionedComboBoxAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit TCaptionedComboBoxAccessible(TCaptionedComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    TCaptionedComboBox* Box() const { return static_cast<TCaptionedComboBox*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return Box()->SpokenName();
        if (kind == QAccessible::Value) return Box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    // Orca reads a label relation instead of the name, and the name is what holds the value.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> kept;
        for (const auto& relation : QAccessibleWidget::relations(match))
            if (!(relation.second & QAccessible::Label)) kept << relation;
        return kept;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value is told, not set: a pick by assistive technology would bypass what the
    // window does on the user's pick.
    QVariant currentValue() const override { return Box()->currentIndex(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return std::max(Box()->count() - 1, 0); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) Box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* AccessibleCaptionedComboBox(const QString& className, QObject* object) {
    if (className == QLatin1String("TCaptionedComboBox"))
        if (auto* box = qobject_cast<TCaptionedComboBox*>(object))
            return new TCaptionedComboBoxAccessible(box);
    return nullptr;
}
#endif

}  // namespace

TCaptionedComboBox::TCaptionedComboBox(QWidget* parent) : QComboBox(parent) {
#ifdef Q_OS_UNIX
    static const bool accessible = (QAccessible::installFactory(AccessibleCaptionedComboBox), true);
    Q_UNUSED(accessible);
    // Told before Qt's value change, so that the name read then is the new one.
    connect(this, &QComboBox::currentIndexChanged, this, &TCaptionedComboBox::TellName);
#endif
}

void TCaptionedComboBox::focusInEvent(QFocusEvent* event) {
    // An entry chosen while the box's signals were blocked has not been told; a screen reader
    // that keeps names would read the old one when the focus comes. Told before Qt tells the
    // focus.
    TellName();
    QComboBox::focusInEvent(event);
}

void TCaptionedComboBox::TellName() {
#ifdef Q_OS_UNIX
    if (!QAccessible::isActive()) return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
#endif
}

QString TCaptionedComboBox::SpokenName() const {
    const QString caption = accessibleName();
    const QString value = currentText();
    if (caption.isEmpty()) return value;
    if (value.isEmpty()) return caption;
    return caption + u' ' + value;
}
