#pragma once

#include <QFont>

class QWidget;

// The font of every window: "ＭＳ Ｐゴシック" 12 px, falling back to an installed Japanese font.
QFont FormFont();

// Fixed client size, single border, and for dialogs no system menu (no close box).
void MakeFixedForm(QWidget* form, int clientWidth, int clientHeight, bool systemMenu);

class QKeyEvent;

// The dialogs are worked with the mouse: Escape and Enter press nothing and close nothing.
// True when the key was one of them and has been swallowed.
bool SwallowDialogKeys(QKeyEvent* event);

// Centres a dialog over its owner, keeping its left and top at 0 or more.
void CentreOver(QWidget* dialog, const QWidget* owner);
