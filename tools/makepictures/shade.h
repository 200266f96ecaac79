#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>
#include <algorithm>

// Colour arithmetic and small painting helpers shared by the drawing code.
inline QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

inline QColor alpha(const QColor &c, int a)
{
    QColor out = c;
    out.setAlpha(a);
    return out;
}

// Skin falling into shade turns warmer and richer rather than grey: like
// QColor::darker(factor), with the hue pulled towards red.
inline QColor warm(const QColor &skin, int factor)
{
    float h, s, v, a;
    skin.getHsvF(&h, &s, &v, &a);
    const double depth = 1.0 - 100.0 / factor;
    if (h < 0)
        h = 0;
    double hue = h - 0.03 * depth;
    if (hue < 0)
        hue += 1;
    const double saturation = std::min(1.0, s * (1 + 0.6 * depth));
    return QColor::fromHsvF(float(hue), float(saturation), float(v * 100.0 / factor), a);
}

inline void stroke(QPainter &p, const QPainterPath &path, const QColor &colour, double width,
                   Qt::PenStyle style = Qt::SolidLine)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, style, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

// A soft round glow or shadow fading out to its edge.
inline void radialSpot(QPainter &p, QPointF centre, double radius, const QColor &colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    g.setColorAt(1, alpha(colour, 0));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}
