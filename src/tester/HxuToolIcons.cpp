/*
 * Draws each kind of tool icon with QPainter into a transparent pixmap 16 units square, at scale 1
 * and 2, and collects both in one QIcon. DrawOn picks the shapes for each kind, and DrawPage draws
 * a white ruled sheet that paste and copy lay over other shapes.
 */
#include "tester/HxuToolIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

void DrawPage(QPainter &Painter, const QRect &Rect)
{
    Painter.setPen(QColor(70, 70, 70));
    Painter.setBrush(Qt::white);
    Painter.drawRect(Rect);
    Painter.setPen(QColor(120, 140, 200));
    // Ruled lines run every 2 pixels from 3 below the top to before the bottom: for QRect(6, 6, 9,
    // 9), whose bottom is 14, they fall at y 9 and 11, from x 8 to 12.
    for (int y = Rect.top() + 3; y < Rect.bottom() - 1; y += 2)
        Painter.drawLine(Rect.left() + 2, y, Rect.right() - 2, y);
}

void DrawOn(QPainter &Painter, TToolIcon Kind)
{
    switch (Kind) {
    case tiPaste:
        Painter.setPen(QColor(90, 60, 20));
        Painter.setBrush(QColor(190, 140, 70));
        Painter.drawRect(1, 2, 10, 13);
        Painter.setBrush(QColor(160, 160, 160));
        Painter.drawRect(3, 0, 6, 3);
        // The page is drawn last so that it lies over the board and its clip.
        DrawPage(Painter, QRect(6, 6, 9, 9));
        break;
    case tiCopy:
        DrawPage(Painter, QRect(1, 1, 9, 10));
        // The second page is drawn after the first, so it covers the first page's lower right
        // part.
        DrawPage(Painter, QRect(5, 5, 9, 10));
        break;
    case tiClear:
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(QPen(QColor(200, 30, 30), 2.5));
        Painter.drawLine(3, 3, 13, 13);
        Painter.drawLine(13, 3, 3, 13);
        break;
    case tiFind:
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(QPen(QColor(70, 70, 70), 1.5));
        Painter.setBrush(QColor(200, 225, 250));
        Painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        Painter.setPen(QPen(QColor(90, 60, 20), 3, Qt::SolidLine, Qt::RoundCap));
        Painter.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    }
}

} // namespace

// At one and two pixels a point, so that the icon stays sharp on a scaled desktop.
QIcon DrawToolIcon(TToolIcon Kind)
{
    QIcon Icon;
    for (const int Scale : {1, 2}) {
        QPixmap Pixmap(16 * Scale, 16 * Scale);
        // With the ratio set, the painter keeps working in 16-unit coordinates, so DrawOn's
        // numbers fit both scales.
        Pixmap.setDevicePixelRatio(Scale);
        Pixmap.fill(Qt::transparent);
        QPainter Painter(&Pixmap);
        DrawOn(Painter, Kind);
        // The painter is ended before the pixmap goes into the icon, so the icon gets the finished
        // drawing.
        Painter.end();
        Icon.addPixmap(Pixmap);
    }
    return Icon;
}
