#pragma once

#include <QFont>

class QWidget;

// The font of every window: "ＭＳ Ｐゴシック" 12 px, falling back to an installed Japanese font.
QFont FormFont();

// Fixed client size, single border, and for dialogs no system menu (no close box).
void MakeFixedForm(QWidget* form, int clientWidth, int clientHeight, bool systemMenu);
