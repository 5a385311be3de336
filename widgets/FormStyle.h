#pragma once

#include <QFont>
#include <QLatin1String>
#include <QRect>
#include <QString>
#include <utility>

class QWidget;

// The font of every window: "ＭＳ Ｐゴシック" 12 px, falling back to an installed Japanese font.
QFont FormFont();

// The font, told to look for no fallback fonts when it has every character of `text` itself.
// Drawing a text of a script for the first time otherwise asks the system for that script's
// fallback list, the costliest step of bringing up a text at start-up.
QFont FontWithoutFallbacks(const QFont& font, const QString& text);

// Fixed client size, single border, and for dialogs no system menu (no close box).
void MakeFixedForm(QWidget* form, int clientWidth, int clientHeight, bool systemMenu);

// A control of the form, made with its object name (which tests and the install driver find it
// by) and its place; `arguments` go to its constructor before the parent.
template <typename TControl, typename... TArguments>
TControl* MakeControl(QWidget* form, const char* name, const QRect& place,
                      TArguments&&... arguments) {
    auto* control = new TControl(std::forward<TArguments>(arguments)..., form);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(place);
    return control;
}
