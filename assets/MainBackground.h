#pragma once

class QPainter;

// The main window's background, 607 × 224 client pixels: the panels, their divider, the bands
// and lines. Painted by code where it is needed, not read from a picture: decoding a picture
// this size was the largest part of the window's own work before its first paint.
void PaintMainBackground(QPainter& painter);
