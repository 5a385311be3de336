#include "assets/MainBackground.h"

#include <QColor>
#include <QPainter>
#include <cmath>

namespace {

// The right part darkens row by row; each row is one colour, rounded per channel.
QColor RightPartRow(int row) {
    const QColor top(0xF7, 0xF6, 0xF1), bottom(0xF2, 0xF0, 0xE6);
    const double t = (row - 2) / 184.0;
    auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                  channel(top.blue(), bottom.blue()));
}

}  // namespace

void PaintMainBackground(QPainter& p) {
    const QColor grey(0x80, 0x80, 0x80);
    p.fillRect(0, 0, 607, 1, grey);
    p.fillRect(0, 1, 607, 1, Qt::white);
    p.fillRect(0, 2, 141, 99, QColor(0xF5, 0xFF, 0xFF));    // rows 2..100
    p.fillRect(0, 101, 141, 86, QColor(0xCF, 0xF5, 0xF0));  // rows 101..186
    p.fillRect(141, 2, 1, 185, Qt::white);
    p.fillRect(142, 2, 1, 185, grey);
    // Rows of one colour run together: 185 rows are a few dozen rectangles.
    for (int row = 2; row <= 186;) {
        const QColor colour = RightPartRow(row);
        int end = row + 1;
        while (end <= 186 && RightPartRow(end) == colour) ++end;
        p.fillRect(143, row, 607 - 143, end - row, colour);
        row = end;
    }
    p.fillRect(0, 187, 607, 1, grey);
    p.fillRect(0, 188, 607, 14, QColor(0xF7, 0xF6, 0xF1));  // rows 188..201
    p.fillRect(0, 202, 607, 22, QColor(0xEF, 0xEB, 0xDE));  // rows 202..223
    p.fillRect(0, 216, 607, 1, QColor(0x9F, 0x9F, 0x9F));
    p.fillRect(0, 217, 607, 1, Qt::white);
}
