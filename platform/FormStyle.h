#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QLatin1String>
#include <QPixmap>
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

// A PNG picture from a file or resource path. The format is named, so Qt does not load every
// image plug-in to ask which of them reads the file: the pictures are read at start-up.
QPixmap ReadPicture(const QString& pngPath);

// The pictures of the main window's first paint are 8-bit RGBA PNG files whose rows are neither
// filtered nor compressed (stored deflate blocks), kept uncompressed in the resources:
// ReadPicture copies their rows into the image as they are. They are compiled in, so the two
// checksums that guard a PNG file on its way are not computed again; they cost more than the
// copy. A file of any other form gives a null image, and ReadPicture leaves it to Qt.
QImage ReadUncompressedPng(const QByteArray& png);
