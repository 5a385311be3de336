#pragma once

#include <QString>

// Makes the compiled-in pictures reachable (they live in a static library).
void InitTessaroAssets();

// The resource path of a picture of assets/ by its file name, e.g. AssetPath("bg_main.png").
inline QString AssetPath(const QString& fileName) {
    return QStringLiteral(":/assets/") + fileName;
}
