// Draws the dialogs' backgrounds, the button faces and the application icon of Tessaro. The
// main window paints its background itself (assets/MainBackground.cpp).
//
//   draw_pictures <assets folder>                 writes every PNG and tessaro.ico
//   draw_pictures --sheet <assets folder> <png> [scale] [pattern]
//       a contact sheet (2x by default) of the PNGs there, to look at
//
// Needs the font "Noto Sans CJK JP"; run with QT_QPA_PLATFORM=offscreen.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "assets/ButtonFaces.h"
#include "assets/PaintedCaptions.h"

namespace {

const QString FontFamily = QStringLiteral("Noto Sans CJK JP");

QString OutDir;
int Failures = 0;

// An opaque picture of at most 256 colours as an 8-bit palette of exactly those colours: the
// same pixels, but a quarter of the bytes to inflate and unfilter when it is read; otherwise the
// picture is returned as it is.
QImage WithExactPalette(const QImage& image) {
    QList<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255) return image;
            if (!colours.contains(pixel)) {
                if (colours.size() == 256) return image;
                colours.append(pixel);
            }
        }
    }
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, colours,
                                                 Qt::ThresholdDither | Qt::AvoidDither);
    const QImage::Format exact = QImage::Format_ARGB32;
    return indexed.convertToFormat(exact) == image.convertToFormat(exact) ? indexed : image;
}

// A button picture's file in assets/ and its caption, from the table the windows use too.
QString PictureFile(const TButtonFace& face, const char* state) {
    const QString pictures = QString::fromLatin1(face.Pictures);
    return pictures.mid(pictures.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('_') +
           QLatin1String(state) + QStringLiteral(".png");
}
QString Caption(const TButtonFace& face) {
    return QString::fromUtf16(face.Caption);
}

void Save(const QImage& image, const QString& name) {
    const QString path = OutDir + QLatin1Char('/') + name;
    if (!WithExactPalette(image).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++Failures;
    }
}

quint32 Crc32(const QByteArray& bytes) {
    static const std::vector<quint32> table = [] {
        std::vector<quint32> t(256);
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The pictures the main window shows at its first paint, as PNG files whose rows are neither
// filtered nor compressed (stored deflate blocks): reading them is little more than a copy,
// where unpacking these many-coloured faces costs more than drawing the window. Larger files,
// kept uncompressed in the resources too (tessaro.qrc), for a shorter start-up.
void SaveForStartUp(const QImage& picture, const QString& name) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.append('\0');  // no filter
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            for (int part : {qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x])})
                rows.append(char(part));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        char length[4], crc[4];
        qToBigEndian(quint32(data.size()), length);
        qToBigEndian(Crc32(typed), crc);
        png.append(length, 4).append(typed).append(crc, 4);
    };
    QByteArray header(13, '\0');
    qToBigEndian(quint32(image.width()), header.data());
    qToBigEndian(quint32(image.height()), header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 6;  // RGB with alpha
    chunk("IHDR", header);
    // Level 0: a zlib stream of stored blocks, after qCompress's 4-byte length.
    chunk("IDAT", qCompress(rows, 0).mid(4));
    chunk("IEND", QByteArray());
    QFile file(OutDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        ++Failures;
    }
}

QImage NewImage(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QFont JapaneseFont(int pixelSize, bool bold) {
    QFont font(FontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Full hinting snaps the strokes to the pixel grid, which is what keeps 12 px kanji crisp.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Text whose em box has its top-left corner at (x, top). The glyphs of this font rise 0.88 em
// above the baseline, so that is where the baseline goes, on a whole pixel.
void TextAt(QPainter& p, int x, int top, const QString& text, const QFont& font,
            const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPoint(x, top + int(std::lround(font.pixelSize() * 0.88))), text);
}

// A control's caption in a dialog's background, in black, from the table the dialogs name
// their controls by.
void CaptionAt(QPainter& p, const TPaintedCaption& caption, const QFont& font) {
    TextAt(p, caption.Left, caption.Top, QString::fromUtf16(caption.Text), font, Qt::black);
}

// Text centred on the ink in `area`, on whole pixels; an optional light shadow one pixel below
// gives the label the slightly embossed look of the faces.
void TextCentred(QPainter& p, const QRect& area, const QString& text, const QFont& font,
                 const QColor& colour, const QColor& shadow = QColor()) {
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
    const int x = area.left() + (area.width() - metrics.horizontalAdvance(text)) / 2;
    const int baseline =
        int(std::lround(area.top() + area.height() / 2.0 - (ink.top() + ink.height() / 2.0)));
    p.setFont(font);
    if (shadow.isValid()) {
        p.setPen(shadow);
        p.drawText(QPoint(x, baseline + 1), text);
    }
    p.setPen(colour);
    p.drawText(QPoint(x, baseline), text);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void DrawConfigBackground() {
    QImage image = NewImage(474, 368, QColor(247, 246, 241));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor light(189, 189, 189);
    p.fillRect(35, 72, 438 - 35 + 1, 1, light);
    p.fillRect(35, 135, 438 - 35 + 1, 1, light);
    // Above loudness, the keyboard and what to do with a taken name.
    p.fillRect(35, 231, 438 - 35 + 1, 1, light);
    p.fillRect(0, 313, 474, 1, QColor(128, 128, 128));
    p.fillRect(0, 340, 474, 368 - 340, QColor(239, 235, 222));
    const QFont font = JapaneseFont(12, false);
    for (const TPaintedCaption& caption :
         {PaintedCaptions::CarrierType, PaintedCaptions::ConvertQuality, PaintedCaptions::SaveDir,
          PaintedCaptions::OpenDir, PaintedCaptions::Existing})
        CaptionAt(p, caption, font);
    p.end();
    Save(image, "bg_config.png");
}

void DrawSelectDvdBackground() {
    QImage image = NewImage(314, 311, QColor(247, 246, 241));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(0, 256, 314, 1, QColor(160, 160, 160));
    p.fillRect(0, 257, 314, 1, Qt::white);
    p.fillRect(0, 283, 314, 311 - 283, QColor(239, 235, 222));
    const QFont font = JapaneseFont(12, false);
    for (const TPaintedCaption& caption : {PaintedCaptions::DriveList, PaintedCaptions::Chapter})
        CaptionAt(p, caption, font);
    p.end();
    Save(image, "bg_selectdvd.png");
}

// ---------------------------------------------------------------------------------------------
// Button faces

struct TFace {
    QGradientStops Stops;
    QColor Border;
    int Highlight;  // alpha of the white inner rim at the top; 0 for a pressed face
};

// A rounded rectangle filling the whole picture: transparent only outside its corners.
QImage Face(int width, int height, qreal radius, const TFace& face) {
    QImage image = NewImage(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setStops(face.Stops);
    p.setPen(QPen(face.Border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius, radius);
    QLinearGradient rim(0, 1, 0, height - 1);
    if (face.Highlight > 0) {
        rim.setColorAt(0, QColor(255, 255, 255, face.Highlight));
        rim.setColorAt(0.6, QColor(255, 255, 255, 0));
    } else {
        // Pressed: a faint shadow inside the top edge instead of the light rim.
        rim.setColorAt(0, QColor(0, 0, 0, 40));
        rim.setColorAt(0.35, QColor(0, 0, 0, 0));
    }
    p.setPen(QPen(QBrush(rim), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, width - 3, height - 3), radius - 1, radius - 1);
    return image;
}

enum TState { Normal, Down, Over };
const char* const StateNames[] = {"normal", "down", "over"};

// The normal faces of the main window's buttons are drawn at its first paint.
void SaveMainWindowButton(const QImage& image, const TButtonFace& face, TState state) {
    const QString file = PictureFile(face, StateNames[state]);
    if (state == Normal)
        SaveForStartUp(image, file);
    else
        Save(image, file);
}

// The left panel's buttons: white at the top shading to pale turquoise.
TFace TurquoiseFace(TState state) {
    switch (state) {
        case Down:
            return {{{0, QColor(0xCF, 0xEE, 0xEA)}, {1, QColor(0x86, 0xD3, 0xC8)}},
                    QColor(0x80, 0x8C, 0x8A),
                    0};
        case Over:
            return {{{0, QColor(0xFF, 0xFF, 0xFF)},
                     {0.45, QColor(0xFA, 0xFF, 0xFE)},
                     {1, QColor(0xD6, 0xF6, 0xF1)}},
                    QColor(0x8E, 0x9A, 0x98),
                    220};
        case Normal:
        default:
            return {{{0, QColor(0xFF, 0xFF, 0xFF)},
                     {0.45, QColor(0xF0, 0xFB, 0xF9)},
                     {1, QColor(0xB4, 0xE8, 0xE0)}},
                    QColor(0x8E, 0x9A, 0x98),
                    220};
    }
}

// The dialogs' buttons and the small cancel button: off-white shading to beige.
TFace BeigeFace(bool down) {
    if (down)
        return {{{0, QColor(0xEC, 0xE6, 0xD6)}, {1, QColor(0xD3, 0xC8, 0xAB)}},
                QColor(0x8A, 0x86, 0x7C),
                0};
    return {{{0, QColor(0xFF, 0xFF, 0xFF)},
             {0.5, QColor(0xF6, 0xF3, 0xEA)},
             {1, QColor(0xE3, 0xDB, 0xC6)}},
            QColor(0x9A, 0x95, 0x8A),
            230};
}

// A sheet of paper with a folded corner and ruled lines, in green.
void DrawDocumentIcon(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal fold = box.width() * 0.32;
    QPainterPath sheet;
    sheet.moveTo(box.left(), box.top());
    sheet.lineTo(box.right() - fold, box.top());
    sheet.lineTo(box.right(), box.top() + fold);
    sheet.lineTo(box.right(), box.bottom());
    sheet.lineTo(box.left(), box.bottom());
    sheet.closeSubpath();
    QLinearGradient green(box.topLeft(), box.bottomRight());
    green.setColorAt(0, QColor(0x8E, 0xE0, 0x7E));
    green.setColorAt(1, QColor(0x2F, 0x9E, 0x3A));
    p.setPen(QPen(QColor(0x1E, 0x6B, 0x27), 1));
    p.setBrush(green);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xD8, 0xF5, 0xD0));
    p.drawPath(corner);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.4));
    for (int i = 0; i < 3; ++i) {
        const qreal y = box.top() + box.height() * (0.48 + 0.16 * i);
        p.drawLine(QPointF(box.left() + 3.5, y), QPointF(box.right() - 3.5, y));
    }
    p.restore();
}

// An optical disc with a blue sheen and a centre hole.
void DrawDiscIcon(QPainter& p, const QPointF& centre, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QConicalGradient sheen(centre, 60);
    sheen.setColorAt(0.00, QColor(0x2F, 0x6F, 0xD0));
    sheen.setColorAt(0.15, QColor(0xA8, 0xD4, 0xFF));
    sheen.setColorAt(0.30, QColor(0x3A, 0x7C, 0xDB));
    sheen.setColorAt(0.50, QColor(0x25, 0x5F, 0xC0));
    sheen.setColorAt(0.65, QColor(0x9C, 0xCB, 0xFF));
    sheen.setColorAt(0.80, QColor(0x36, 0x76, 0xD6));
    sheen.setColorAt(1.00, QColor(0x2F, 0x6F, 0xD0));
    p.setPen(QPen(QColor(0x1A, 0x45, 0x8C), 1));
    p.setBrush(sheen);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(0x1A, 0x45, 0x8C, 160), 1));
    p.setBrush(QColor(0xE4, 0xF0, 0xFF));
    p.drawEllipse(centre, radius * 0.33, radius * 0.33);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.setPen(QPen(QColor(0x8A, 0xA4, 0xC8), 1));
    p.drawEllipse(centre, radius * 0.14, radius * 0.14);
    p.restore();
}

// Two beamed eighth notes (as in ♫) filling `box`.
QPainterPath BeamedNotes(const QRectF& box) {
    const qreal w = box.width(), h = box.height();
    auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * w, box.top() + y * h); };
    const qreal headW = 0.36 * w, headH = 0.22 * h, stem = 0.075 * w;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QPointF& c : {at(0.20, 0.85), at(0.78, 0.75)}) {
        QPainterPath head;
        head.addEllipse(QPointF(0, 0), headW / 2, headH / 2);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(-22);
        path.addPath(t.map(head));
    }
    // Stems rise from the right of each head to the beam.
    const QPointF s1 = at(0.20, 0.85) + QPointF(headW / 2 - stem * 0.9, -headH * 0.1);
    const QPointF s2 = at(0.78, 0.75) + QPointF(headW / 2 - stem * 0.9, -headH * 0.1);
    path.addRect(QRectF(QPointF(s1.x(), box.top() + 0.12 * h), QPointF(s1.x() + stem, s1.y())));
    path.addRect(QRectF(QPointF(s2.x(), box.top() + 0.02 * h), QPointF(s2.x() + stem, s2.y())));
    QPolygonF beam;
    const qreal thick = 0.16 * h;
    beam << QPointF(s1.x(), box.top() + 0.10 * h) << QPointF(s2.x() + stem, box.top())
         << QPointF(s2.x() + stem, box.top() + thick)
         << QPointF(s1.x(), box.top() + 0.10 * h + thick);
    path.addPolygon(beam);
    path.closeSubpath();
    return path.simplified();
}

// A single eighth note with a flag, filling `box`.
QPainterPath EighthNote(const QRectF& box) {
    const qreal w = box.width(), h = box.height();
    const qreal headW = 0.62 * w, headH = 0.26 * h, stem = 0.13 * w;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    QPainterPath head;
    head.addEllipse(QPointF(0, 0), headW / 2, headH / 2);
    QTransform t;
    const QPointF c(box.left() + headW / 2 + 0.02 * w, box.bottom() - headH / 2);
    t.translate(c.x(), c.y());
    t.rotate(-22);
    path.addPath(t.map(head));
    const qreal sx = c.x() + headW / 2 - stem * 0.9;
    path.addRect(QRectF(QPointF(sx, box.top()), QPointF(sx + stem, c.y() - headH * 0.1)));
    QPainterPath flag;
    flag.moveTo(sx + stem, box.top());
    flag.cubicTo(QPointF(sx + stem, box.top() + 0.18 * h),
                 QPointF(box.right(), box.top() + 0.22 * h),
                 QPointF(box.right() - 0.08 * w, box.top() + 0.52 * h));
    flag.cubicTo(QPointF(box.right() - 0.1 * w, box.top() + 0.34 * h),
                 QPointF(sx + stem, box.top() + 0.32 * h),
                 QPointF(sx + stem, box.top() + 0.30 * h));
    flag.closeSubpath();
    path.addPath(flag);
    return path.simplified();
}

void FillNote(QPainter& p, const QPainterPath& path, const QColor& light, const QColor& dark,
              const QColor& outline, qreal outlineWidth) {
    const QRectF r = path.boundingRect();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(outlineWidth > 0 ? QPen(outline, outlineWidth) : Qt::NoPen);
    p.setBrush(g);
    p.drawPath(path);
}

QImage TurquoiseButton(int width, int height, TState state, const TButtonFace& button,
                       const std::function<void(QPainter&, int shift)>& icon = {}) {
    QImage image = Face(width, height, button.CornerRadius, TurquoiseFace(state));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRect textArea(0, 0, width, height);
    if (icon) {
        icon(p, 0);
        textArea.setLeft(34);
        textArea.setRight(width - 6);
    }
    TextCentred(p, textArea, Caption(button), JapaneseFont(13, true), QColor(0x10, 0x10, 0x10),
                QColor(255, 255, 255, state == Down ? 90 : 170));
    return image;
}

void DrawLeftPanelButtons() {
    for (TState state : {Normal, Down, Over}) {
        const auto save = [state](const QImage& image, const TButtonFace& face) {
            SaveMainWindowButton(image, face, state);
        };
        save(TurquoiseButton(
                 126, 38, state, ButtonFaces::AddFile,
                 [](QPainter& p, int) { DrawDocumentIcon(p, QRectF(11.5, 7.5, 19, 23)); }),
             ButtonFaces::AddFile);
        save(TurquoiseButton(126, 38, state, ButtonFaces::AddDVD,
                             [](QPainter& p, int) { DrawDiscIcon(p, QPointF(21, 19), 12); }),
             ButtonFaces::AddDVD);
        save(TurquoiseButton(126, 30, state, ButtonFaces::Config), ButtonFaces::Config);
        save(TurquoiseButton(126, 30, state, ButtonFaces::ListDelete), ButtonFaces::ListDelete);
    }
}

void DrawConvertButton() {
    for (TState state : {Normal, Down, Over}) {
        // Off-white above, beige in the lower half, with a sharp glossy edge at the middle.
        QColor top1(0xFF, 0xFF, 0xFF), top2(0xF6, 0xF4, 0xEE);
        QColor low1(0xEF, 0xE7, 0xD2), low2(0xDF, 0xD2, 0xAE);
        if (state == Down) {
            top1 = QColor(0xF1, 0xEE, 0xE5), top2 = QColor(0xE9, 0xE4, 0xD6);
            low1 = QColor(0xE0, 0xD4, 0xB5), low2 = QColor(0xCC, 0xBB, 0x8E);
        } else if (state == Over) {
            top2 = QColor(0xFB, 0xFA, 0xF6);
            low1 = QColor(0xF6, 0xF0, 0xE1), low2 = QColor(0xEA, 0xE0, 0xC4);
        }
        const TFace face{{{0, top1}, {0.5, top2}, {0.5001, low1}, {1, low2}},
                         QColor(0x9A, 0x93, 0x80),
                         state == Down ? 0 : 240};
        QImage image = Face(127, 118, ButtonFaces::ConvertMovie.CornerRadius, face);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QPainterPath notes = BeamedNotes(QRectF(40, 15, 46, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawPath(notes.translated(1.5, 2));
        FillNote(p, notes, QColor(0x6F, 0xB2, 0xFF), QColor(0x15, 0x4F, 0xB8),
                 QColor(0x10, 0x3A, 0x86), 1);
        TextCentred(p, QRect(0, 70, 127, 26), Caption(ButtonFaces::ConvertMovie),
                    JapaneseFont(17, true), QColor(0x10, 0x10, 0x10), QColor(255, 255, 255, 170));
        p.end();
        SaveMainWindowButton(image, ButtonFaces::ConvertMovie, state);
    }
}

QImage BeigeButton(int width, int height, bool down, const TButtonFace& button, int pixelSize) {
    QImage image = Face(width, height, button.CornerRadius, BeigeFace(down));
    const QString label = Caption(button);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    TextCentred(p, QRect(0, 0, width, height), label, JapaneseFont(pixelSize, true),
                QColor(0x10, 0x10, 0x10), QColor(255, 255, 255, down ? 80 : 160));
    return image;
}

void DrawBeigeButtons() {
    struct TButton {
        const TButtonFace& Face;
        int Width, Height;
        int PixelSize;
    };
    const TButton buttons[] = {
        {ButtonFaces::SelectDir, 65, 32, 12}, {ButtonFaces::RefreshChapterList, 65, 32, 12},
        {ButtonFaces::SelectAll, 73, 32, 12}, {ButtonFaces::AnSelectAll, 85, 32, 12},
        {ButtonFaces::OK, 65, 38, 13},        {ButtonFaces::Cancel, 84, 38, 12},
    };
    for (const TButton& b : buttons)
        for (bool down : {false, true})
            Save(BeigeButton(b.Width, b.Height, down, b.Face, b.PixelSize),
                 PictureFile(b.Face, down ? "down" : "normal"));
    // The small stop button of the main window; its hovered face is its normal one.
    const TButtonFace& stop = ButtonFaces::ConvertCancel;
    const QImage normal = BeigeButton(65, 21, false, stop, 12);
    SaveMainWindowButton(normal, stop, Normal);
    SaveMainWindowButton(normal, stop, Over);
    SaveMainWindowButton(BeigeButton(65, 21, true, stop, 12), stop, Down);
}

// ---------------------------------------------------------------------------------------------
// The application icon: a blue mobile phone in front of a film strip, with green and orange
// music notes on staff lines.

const QColor NoteGreen(0x3C, 0xB8, 0x3C), NoteGreenLight(0x8C, 0xE8, 0x7A);
const QColor NoteOrange(0xF0, 0x80, 0x10), NoteOrangeLight(0xFF, 0xC0, 0x5A);
const QColor PhoneBlue(0x1C, 0x62, 0xCC), PhoneBlueLight(0x62, 0xAE, 0xFF);
const QColor PhoneOutline(0x0C, 0x2E, 0x6E);

void DrawPhone(QPainter& p, const QRectF& body, qreal line) {
    const qreal w = body.width(), h = body.height();
    QLinearGradient blue(body.topLeft(), body.topRight());
    blue.setColorAt(0, PhoneBlueLight);
    blue.setColorAt(1, PhoneBlue);
    p.setPen(QPen(PhoneOutline, line));
    p.setBrush(blue);
    p.drawRoundedRect(body, w * 0.18, w * 0.18);
    // A glossy stripe down the left side.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF(body.left() + w * 0.08, body.top() + h * 0.05, w * 0.12, h * 0.88),
                      w * 0.06, w * 0.06);
    const QRectF screen(body.left() + w * 0.14, body.top() + h * 0.14, w * 0.72, h * 0.38);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(0xF2, 0xFB, 0xFF));
    glass.setColorAt(1, QColor(0x9C, 0xD6, 0xF6));
    p.setPen(QPen(PhoneOutline, line * 0.75));
    p.setBrush(glass);
    p.drawRoundedRect(screen, w * 0.06, w * 0.06);
    // Earpiece.
    p.setPen(Qt::NoPen);
    p.setBrush(PhoneOutline);
    p.drawRoundedRect(
        QRectF(body.center().x() - w * 0.16, body.top() + h * 0.055, w * 0.32, h * 0.03), h * 0.015,
        h * 0.015);
    // Keypad: three rows of three keys.
    p.setBrush(QColor(0xE6, 0xF2, 0xFF));
    const qreal keyW = w * 0.18, keyH = h * 0.06;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(body.left() + w * (0.16 + col * 0.25),
                                     body.top() + h * (0.62 + row * 0.105), keyW, keyH),
                              keyH * 0.4, keyH * 0.4);
}

void DrawFilmStrip(QPainter& p, const QRectF& strip, qreal angle, int frames, qreal line) {
    p.save();
    p.translate(strip.center());
    p.rotate(angle);
    const QRectF r(-strip.width() / 2, -strip.height() / 2, strip.width(), strip.height());
    p.setPen(QPen(QColor(0x14, 0x14, 0x14), line));
    p.setBrush(QColor(0x33, 0x33, 0x36));
    p.drawRect(r);
    const qreal hole = strip.height() * 0.11;
    const qreal margin = strip.height() * 0.06;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF4, 0xF0));
    const int holes = int(strip.width() / (hole * 2.1));
    const qreal step = strip.width() / holes;
    for (int i = 0; i < holes; ++i) {
        const qreal x = r.left() + step * i + (step - hole) / 2;
        p.drawRoundedRect(QRectF(x, r.top() + margin, hole, hole), hole * 0.25, hole * 0.25);
        p.drawRoundedRect(QRectF(x, r.bottom() - margin - hole, hole, hole), hole * 0.25,
                          hole * 0.25);
    }
    const qreal frameTop = r.top() + margin * 2 + hole;
    const qreal frameH = r.height() - 2 * (margin * 2 + hole);
    const qreal frameStep = r.width() / frames;
    for (int i = 0; i < frames; ++i) {
        const QRectF f(r.left() + frameStep * i + frameStep * 0.07, frameTop, frameStep * 0.86,
                       frameH);
        QLinearGradient sky(f.topLeft(), f.bottomLeft());
        sky.setColorAt(0, QColor(0xB8, 0xDC, 0xF8));
        sky.setColorAt(1, QColor(0x5E, 0x94, 0xC8));
        p.setBrush(sky);
        p.drawRect(f);
    }
    p.restore();
}

// The large icons, drawn on a 256-unit square.
QImage LargeIcon(int size) {
    QImage image = NewImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 256.0;
    p.scale(unit, unit);
    // Lines must not thin out below about a pixel in the small sizes.
    const qreal line = std::max(3.0, 1.1 / unit);

    DrawFilmStrip(p, QRectF(62, 28, 180, 90), -12, 3, line * 0.8);

    const qreal staffLine = std::max(3.5, 1.0 / unit);
    const qreal staffTop = 150, staffGap = std::max(16.0, 3.0 / unit);
    p.setPen(QPen(QColor(0x50, 0x5A, 0x6A), staffLine, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(104, staffTop + staffGap * i), QPointF(250, staffTop + staffGap * i));

    const QPainterPath green = EighthNote(QRectF(132, 112, 50, 92));
    const QPainterPath orange = BeamedNotes(QRectF(178, 104, 72, 100));
    // The outline is in the notes' own saturated colour: in the small sizes it thickens the
    // stems to a visible pixel without muddying them.
    const qreal noteLine = std::max(2.0, 0.8 / unit);
    FillNote(p, green, NoteGreenLight, NoteGreen, QColor(0x22, 0x8C, 0x22), noteLine);
    FillNote(p, orange, NoteOrangeLight, NoteOrange, QColor(0xD0, 0x68, 0x00), noteLine);

    DrawPhone(p, QRectF(14, 64, 104, 184), line * 1.2);
    p.end();
    return image;
}

// At 16 px the picture is reduced to what a pixel grid can still show.
QImage SmallIcon() {
    QImage image = NewImage(16, 16);
    QPainter p(&image);
    // Film strip: dark band with sprocket dots and a light frame, top right.
    p.fillRect(5, 0, 11, 6, QColor(0x33, 0x33, 0x36));
    for (int x = 6; x < 16; x += 2) {
        p.fillRect(x, 0, 1, 1, QColor(0xE8, 0xE8, 0xE4));
        p.fillRect(x, 5, 1, 1, QColor(0xE8, 0xE8, 0xE4));
    }
    p.fillRect(6, 1, 9, 4, QColor(0x7C, 0xB0, 0xE0));
    p.fillRect(10, 1, 1, 4, QColor(0x33, 0x33, 0x36));
    // Staff lines.
    p.fillRect(7, 9, 9, 1, QColor(0x6A, 0x74, 0x84));
    p.fillRect(7, 12, 9, 1, QColor(0x6A, 0x74, 0x84));
    // Green note: head and stem; orange note: head, stem and flag.
    p.fillRect(8, 12, 2, 2, NoteGreen);
    p.fillRect(9, 7, 1, 6, QColor(0x1E, 0x7E, 0x1E));
    p.fillRect(12, 13, 3, 2, NoteOrange);
    p.fillRect(14, 7, 1, 7, QColor(0xC0, 0x5A, 0x00));
    p.fillRect(15, 8, 1, 2, QColor(0xC0, 0x5A, 0x00));
    // Phone in front, bottom left.
    p.fillRect(0, 3, 7, 13, PhoneOutline);
    p.fillRect(1, 4, 5, 11, PhoneBlue);
    p.fillRect(1, 4, 1, 11, PhoneBlueLight);
    p.fillRect(2, 5, 3, 4, QColor(0xD4, 0xEE, 0xFF));
    for (int y = 10; y <= 13; y += 2) p.fillRect(2, y, 3, 1, QColor(0xBF, 0xDD, 0xFF));
    // Round off the phone's outer corners.
    image.setPixel(0, 3, 0);
    image.setPixel(6, 3, 0);
    image.setPixel(0, 15, 0);
    image.setPixel(6, 15, 0);
    p.end();
    return image;
}

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A Windows icon file: ICONDIR, one ICONDIRENTRY per size, then the PNG-compressed images.
void SaveIco(const std::vector<QImage>& images, const QString& name) {
    QByteArray out;
    auto u8 = [&](int v) { out.append(char(v & 0xFF)); };
    auto u16 = [&](int v) {
        u8(v);
        u8(v >> 8);
    };
    auto u32 = [&](quint32 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) pngs.push_back(PngBytes(image));
    u16(0);  // reserved
    u16(1);  // type: icon
    u16(int(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        u8(images[i].width() >= 256 ? 0 : images[i].width());  // 0 stands for 256
        u8(images[i].height() >= 256 ? 0 : images[i].height());
        u8(0);   // no palette
        u8(0);   // reserved
        u16(1);  // colour planes
        u16(32);
        u32(quint32(pngs[i].size()));
        u32(offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) out.append(png);
    QFile file(OutDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        ++Failures;
    }
}

void DrawIcons() {
    const QImage i256 = LargeIcon(256), i48 = LargeIcon(48), i32 = LargeIcon(32), i16 = SmallIcon();
    Save(i256, "icon_256.png");
    SaveForStartUp(i48, "icon_48.png");
    SaveForStartUp(i32, "icon_32.png");
    SaveForStartUp(i16, "icon_16.png");
    SaveIco({i256, i48, i32, i16}, "tessaro.ico");
}

// ---------------------------------------------------------------------------------------------
// Contact sheet: every PNG at twice its size over a checkerboard, with the disabled look of the
// buttons beside them, for a person to look at.

int DrawSheet(const QString& dir, const QString& target, int scale, const QString& pattern) {
    const QStringList names = QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
    const int width = 1500;
    QImage sheet = NewImage(width, 4000, QColor(0x9A, 0x9A, 0x9A));
    QPainter p(&sheet);
    int x = 10, y = 10, rowHeight = 0;
    for (const QString& name : names) {
        const QImage image(dir + QLatin1Char('/') + name);
        QImage faded = image.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < faded.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(faded.scanLine(yy));
            for (int xx = 0; xx < faded.width(); ++xx)
                line[xx] =
                    qRgba(qRed(line[xx]), qGreen(line[xx]), qBlue(line[xx]), qAlpha(line[xx]) / 3);
        }
        const bool button = name.startsWith(QLatin1String("btn_")) && name.contains("normal");
        const int cellW = image.width() * scale * (button ? 2 : 1) + (button ? 8 : 0);
        const int cellH = image.height() * scale + 16;
        if (x + cellW > width - 10) {
            x = 10;
            y += rowHeight + 10;
            rowHeight = 0;
        }
        const QRect area(x, y, cellW, image.height() * scale);
        p.fillRect(area, QColor(0xF7, 0xF6, 0xF1));
        p.drawImage(QRect(x, y, image.width() * scale, image.height() * scale), image);
        if (button)
            p.drawImage(QRect(x + image.width() * scale + 8, y, image.width() * scale,
                              image.height() * scale),
                        faded);
        p.setPen(Qt::black);
        p.setFont(QFont(FontFamily, 8));
        p.drawText(QPoint(x, y + image.height() * scale + 12), name);
        x += cellW + 10;
        rowHeight = std::max(rowHeight, cellH);
    }
    p.end();
    return sheet.copy(0, 0, width, y + rowHeight + 10).save(target) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--sheet"))
        return DrawSheet(args[2], args[3], args.size() > 4 ? args[4].toInt() : 2,
                         args.size() > 5 ? args[5] : QStringLiteral("*.png"));
    if (args.size() != 2) {
        std::fprintf(
            stderr,
            "usage: draw_pictures <assets folder>\n"
            "       draw_pictures --sheet <assets folder> <sheet.png> [scale] [pattern]\n");
        return 2;
    }
    // A substitute font would silently give the pictures other labels' shapes and widths.
    if (QFontInfo(JapaneseFont(12, false)).family() != FontFamily) {
        std::fprintf(stderr, "the font %s is not installed\n", qPrintable(FontFamily));
        return 1;
    }
    OutDir = args[1];
    DrawConfigBackground();
    DrawSelectDvdBackground();
    DrawLeftPanelButtons();
    DrawConvertButton();
    DrawBeigeButtons();
    DrawIcons();
    return Failures == 0 ? 0 : 1;
}
