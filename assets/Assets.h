#pragma once

#include <QPixmap>
#include <QString>

// Makes the compiled-in pictures reachable (they live in a static library).
void InitTessaroAssets();

// A picture of assets/ by its file name, e.g. AssetPixmap("bg_main.png").
QPixmap AssetPixmap(const QString& fileName);
inline QString AssetPath(const QString& fileName) {
    return QStringLiteral(":/assets/") + fileName;
}
