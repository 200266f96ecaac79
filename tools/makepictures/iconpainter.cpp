#include "iconpainter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a 256-unit grid and scaled, so every size has the same layout.
constexpr double Grid = 256;
constexpr double Cell = 78;
constexpr double Gap = 20;
constexpr double Margin = (Grid - 2 * Cell - Gap) / 2;

void button(QPainter &p, const QRectF &face, const QColor &colour)
{
    p.setBrush(colour);
    p.drawRoundedRect(face, 7, 7);
    // A thin bevel: light along the top and left, shade along the bottom.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRoundedRect(QRectF(face.left() + 5, face.top() + 4, face.width() - 10, 6), 3, 3);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(QRectF(face.left() + 5, face.bottom() - 9, face.width() - 10, 5), 2.5, 2.5);
}

} // namespace

QImage IconPainter::paint(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / Grid, size / Grid);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, Grid, Grid), 30, 30);

    const QColor colours[4] = {QColor(0xff, 0, 0), QColor(0xff, 0xff, 0), QColor(0, 0xff, 0),
                               QColor(0, 0, 0xff)};
    const int popped = 1;
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(Margin + (i % 2) * (Cell + Gap), Margin + (i / 2) * (Cell + Gap), Cell,
                          Cell);
        if (i != popped) {
            button(p, cell, colours[i]);
            continue;
        }
        // The popped button has jumped up and to the left; its sides show as
        // a darker block back down to where it sat.
        const QRectF face = cell.translated(-9, -11).adjusted(-3, -3, 3, 3);
        QPainterPath side;
        side.moveTo(face.topRight() + QPointF(-4, 2));
        side.lineTo(cell.topRight() + QPointF(0, 4));
        side.lineTo(cell.bottomRight() + QPointF(0, -4));
        side.quadTo(cell.bottomRight(), cell.bottomRight() + QPointF(-4, 0));
        side.lineTo(cell.bottomLeft() + QPointF(4, 0));
        side.lineTo(face.bottomLeft() + QPointF(2, -4));
        side.lineTo(face.bottomRight());
        side.closeSubpath();
        p.setBrush(colours[i].darker(230));
        p.drawPath(side);
        QRadialGradient glow(face.center(), Cell);
        glow.setColorAt(0.5, QColor(255, 255, 160, 90));
        glow.setColorAt(1, QColor(255, 255, 160, 0));
        p.setBrush(glow);
        p.drawEllipse(face.center(), Cell, Cell);
        button(p, face, colours[i]);
        // Short burst strokes off the free corner say "it just jumped".
        p.setPen(QPen(QColor(255, 255, 255), 7, Qt::SolidLine, Qt::RoundCap));
        const QPointF corner = face.topRight();
        p.drawLine(corner + QPointF(-8, -9), corner + QPointF(-10, -19));
        p.drawLine(corner + QPointF(5, -6), corner + QPointF(13, -14));
        p.drawLine(corner + QPointF(9, 7), corner + QPointF(19, 8));
        p.setPen(Qt::NoPen);
    }
    p.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}
