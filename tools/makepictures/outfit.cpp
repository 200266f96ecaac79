/*
 * Paints clothes and jewellery below a face, with every point placed in FaceFrame units so a
 * garment grows and moves with the face it belongs to. Each public method paints one garment or
 * accessory over whatever is already there, so the call order sets the layering. They share a few
 * helpers: torso() cuts the shoulder silhouette, opening() cuts the V at the neck, cloth() fills a
 * shape with lighting and an outline, and lapels() and collar() add the upper front. The painter's
 * brush and pen are left as the last draw set them; save() and restore() wrap only the clipped
 * passes. suit() stores the shirt colour that collar() uses, so tie(), which redraws the collar,
 * relies on an earlier suit().
 */
#include "outfit.h"

#include "dice.h"
#include "shade.h"

namespace {

// Joins the points in order with straight lines and closes the shape back to the first point.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

} // namespace

Outfit::Outfit(QPainter &painter, const FaceFrame &frame) : m_p(painter), m_f(frame) {}

// Neck points at u = ±0.62, v = 1.18, curving out to shoulders at ±2.15 and down to v = 4, with
// the right half mirroring the left, so every garment built on it is symmetric.
QPainterPath Outfit::torso() const
{
    const FaceFrame &f = m_f;
    QPainterPath p;
    p.moveTo(f.at(-0.62, 1.18));
    p.cubicTo(f.at(-1.0, 1.38), f.at(-1.7, 1.42), f.at(-2.15, 1.62));
    p.cubicTo(f.at(-2.55, 1.82), f.at(-2.7, 2.3), f.at(-2.85, 4));
    p.lineTo(f.at(2.85, 4));
    p.cubicTo(f.at(2.7, 2.3), f.at(2.55, 1.82), f.at(2.15, 1.62));
    p.cubicTo(f.at(1.7, 1.42), f.at(1.0, 1.38), f.at(0.62, 1.18));
    p.closeSubpath();
    return p;
}

// A triangle from the two neck points at u = ±0.64 down to a point at the centre line; depth is
// the v of that point, 2.55 for the suit and 2.4 for the blazer.
QPainterPath Outfit::opening(double depth) const
{
    return polygon({m_f.at(-0.64, 1.16), m_f.at(0.64, 1.16), m_f.at(0, depth)});
}

// contrast is the darker() factor at the lower right end of the gradient: the default 150 for
// suits, and up to 200 for the tank top, which gives a steeper fall into shadow.
void Outfit::cloth(const QPainterPath &shape, const QColor &colour, int contrast)
{
    const FaceFrame &f = m_f;
    QLinearGradient g(f.at(-2.6, 1.4), f.at(2.6, 2.6));
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(0.45, colour);
    g.setColorAt(1, colour.darker(contrast));
    m_p.setBrush(g);
    m_p.drawPath(shape);
    // The shoulder highlights are clipped to the garment so their round glow does not spill onto
    // the background; restore() also clears that clip again.
    m_p.save();
    m_p.setClipPath(shape);
    // Shoulder tops catch the light; the sleeves fall away into shade.
    for (int side : {-1, 1}) {
        QRadialGradient top(f.at(side * 1.7, 1.6), f.w * 0.9);
        // The left shoulder gets alpha 60 and the right 25, which puts the light on the viewer's
        // left, as the lighter left lapels and creases do elsewhere.
        top.setColorAt(0, QColor(255, 255, 255, side < 0 ? 60 : 25));
        top.setColorAt(1, QColor(255, 255, 255, 0));
        m_p.setBrush(top);
        m_p.drawEllipse(f.at(side * 1.7, 1.6), f.w * 0.9, f.w * 0.9);
    }
    m_p.restore();
    // The outline is drawn after restore(), so it is not cut in half by the clip.
    stroke(m_p, shape, alpha(colour.darker(250), 160), 0.5);
}

void Outfit::lapels(const QColor &colour, double depth, bool notched)
{
    const FaceFrame &f = m_f;
    for (int side : {-1, 1}) {
        QPainterPath lapel;
        // The notched lapel adds the step near (1.02, 1.82) and has seven points against five;
        // both tips meet the neck opening at u = ±0.02, v = depth.
        if (notched)
            lapel =
                polygon({f.at(side * 0.62, 1.18), f.at(side * 0.02, depth),
                         f.at(side * 0.5, depth - 0.3), f.at(side * 1.02, 1.82),
                         f.at(side * 0.86, 1.7), f.at(side * 1.0, 1.56), f.at(side * 0.86, 1.3)});
        else
            lapel = polygon({f.at(side * 0.62, 1.18), f.at(side * 0.02, depth),
                             f.at(side * 0.55, depth - 0.3), f.at(side * 1.05, 1.55),
                             f.at(side * 0.86, 1.3)});
        QLinearGradient g(f.at(side * 0.3, 1.3), f.at(side * 0.9, 1.9));
        g.setColorAt(0, side < 0 ? colour.lighter(135) : colour.lighter(105));
        g.setColorAt(1, side < 0 ? colour : colour.darker(140));
        m_p.setBrush(g);
        m_p.drawPath(lapel);
        stroke(m_p, lapel, alpha(colour.darker(260), 200), 0.55);
        // The lapel is folded over, which shows as a soft shadow beside it.
        QPainterPath edge;
        edge.moveTo(f.at(side * 0.52, depth - 0.3));
        edge.lineTo(f.at(side * 1.02, 1.82));
        // translated() moves the shadow in painter units, not frame units, so it keeps the same
        // small outward offset at any face size.
        stroke(m_p, edge.translated(side * 0.6, 0.4), alpha(colour.darker(300), 110), 0.9);
    }
}

void Outfit::suit(const QColor &colour, const QColor &shirt, bool pinstripes)
{
    const FaceFrame &f = m_f;
    const QPainterPath body = torso();
    cloth(body, colour);
    // The stripes are clipped to the body; u runs from -3 to 3 in steps of 0.2, and each line
    // spreads to 1.12 times its u at the hem, so the stripes fan out downwards.
    if (pinstripes) {
        m_p.save();
        m_p.setClipPath(body);
        for (double u = -3; u <= 3; u += 0.2) {
            QPainterPath line;
            line.moveTo(f.at(u, 1.0));
            line.lineTo(f.at(u * 1.12, 4));
            stroke(m_p, line, QColor(255, 255, 255, 28), 0.3);
        }
        m_p.restore();
    }
    const double depth = 2.55;
    // The shirt is painted into the V after the cloth and before the lapels, so the lapels cover
    // its edges.
    const QPainterPath vee = opening(depth);
    QLinearGradient g(f.at(-0.5, 1.2), f.at(0.5, 2.2));
    g.setColorAt(0, shirt.lighter(105));
    g.setColorAt(1, shirt.darker(125));
    m_p.setBrush(g);
    m_p.drawPath(vee);
    lapels(colour, depth, true);
    // m_shirt must be set before collar(), which reads it, and it is kept for a later tie() call.
    m_shirt = shirt;
    collar();
}

void Outfit::collar()
{
    const FaceFrame &f = m_f;
    // The right collar point is darker by factor 118, keeping the light on the left.
    for (int side : {-1, 1}) {
        const QPainterPath collar = polygon({f.at(side * 0.66, 1.02), f.at(side * 0.04, 1.46),
                                             f.at(side * 0.36, 1.76), f.at(side * 0.78, 1.3)});
        m_p.setBrush(side < 0 ? m_shirt : m_shirt.darker(118));
        m_p.drawPath(collar);
        stroke(m_p, collar, alpha(m_shirt.darker(170), 200), 0.4);
    }
}

void Outfit::tie(const QColor &colour, const QColor &stripe)
{
    const FaceFrame &f = m_f;
    const QPainterPath blade = polygon(
        {f.at(-0.1, 1.66), f.at(0.1, 1.66), f.at(0.26, 2.45), f.at(0, 2.7), f.at(-0.26, 2.45)});
    const QPainterPath knot =
        polygon({f.at(-0.17, 1.4), f.at(0.17, 1.4), f.at(0.11, 1.68), f.at(-0.11, 1.68)});
    // The gradient runs across the tie, from u = -0.25 to 0.25, so the blade looks rounded and the
    // knot reuses the same shading.
    QLinearGradient g(f.at(-0.25, 0), f.at(0.25, 0));
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(1, colour.darker(140));
    m_p.setBrush(g);
    m_p.drawPath(blade);
    // Passing an invalid QColor as stripe gives a plain tie.
    if (stripe.isValid()) {
        m_p.save();
        m_p.setClipPath(blade);
        // Diagonal bands every 0.22 in v, each 0.12 face heights thick, clipped to the blade; the
        // knot is drawn afterwards so it covers the band ends at the top.
        for (double v = 1.5; v < 2.9; v += 0.22) {
            QPainterPath band;
            band.moveTo(f.at(-0.4, v));
            band.lineTo(f.at(0.4, v + 0.3));
            stroke(m_p, band, stripe, 0.12 * f.h);
        }
        m_p.restore();
    }
    m_p.setBrush(g);
    m_p.drawPath(knot);
    m_p.setBrush(QColor(0, 0, 0, 60));
    // A dark strip from v = 1.68 to 1.8 just under the knot sets it off from the blade.
    m_p.drawPath(polygon({f.at(-0.11, 1.68), f.at(0.11, 1.68), f.at(0.14, 1.8), f.at(-0.14, 1.8)}));
    stroke(m_p, knot, alpha(colour.darker(250), 200), 0.4);
    stroke(m_p, blade, alpha(colour.darker(250), 200), 0.4);
    // The collar points sit over the knot.
    collar();
}

void Outfit::blazer(const QColor &colour, const QColor &blouse)
{
    const FaceFrame &f = m_f;
    const QPainterPath body = torso();
    cloth(body, colour);
    const double depth = 2.4;
    m_p.setBrush(blouse);
    m_p.drawPath(opening(depth));
    // A shadow clipped to the V falls from the neckline and fades to nothing 40% of the way down,
    // so the blouse looks set inside the jacket.
    m_p.save();
    m_p.setClipPath(opening(depth));
    QLinearGradient g(f.at(0, 1.2), f.at(0, 2.4));
    g.setColorAt(0, QColor(0, 0, 0, 90));
    g.setColorAt(0.4, QColor(0, 0, 0, 0));
    m_p.setBrush(g);
    m_p.drawPath(opening(depth));
    m_p.restore();
    // Plain lapels and no collar: the blazer never calls collar(), so it does not need m_shirt.
    lapels(colour, depth, false);
}

void Outfit::scarf(const QColor &colour, const QColor &pattern)
{
    const FaceFrame &f = m_f;
    QPainterPath wrap;
    wrap.moveTo(f.at(-0.72, 1.05));
    wrap.cubicTo(f.at(-0.5, 1.3), f.at(0.5, 1.3), f.at(0.72, 1.05));
    wrap.lineTo(f.at(0.8, 1.3));
    wrap.cubicTo(f.at(0.6, 1.62), f.at(-0.6, 1.62), f.at(-0.8, 1.3));
    wrap.closeSubpath();
    QPainterPath tails;
    tails.moveTo(f.at(0.15, 1.5));
    tails.cubicTo(f.at(0.45, 1.8), f.at(0.2, 2.2), f.at(0.4, 2.75));
    tails.lineTo(f.at(0.05, 2.75));
    tails.cubicTo(f.at(-0.05, 2.2), f.at(0.1, 1.8), f.at(-0.1, 1.55));
    tails.closeSubpath();
    tails.moveTo(f.at(0.3, 1.5));
    tails.cubicTo(f.at(0.7, 1.8), f.at(0.8, 2.2), f.at(0.95, 2.6));
    tails.lineTo(f.at(0.6, 2.7));
    tails.cubicTo(f.at(0.5, 2.2), f.at(0.4, 1.9), f.at(0.15, 1.6));
    tails.closeSubpath();
    // Band and tails are merged into one outline, so the final stroke follows only the outside
    // edge and not the places where the parts overlap.
    const QPainterPath silk = wrap.united(tails);
    QLinearGradient g(f.at(-0.8, 1.1), f.at(0.9, 2.4));
    g.setColorAt(0, colour.lighter(140));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, colour.darker(160));
    m_p.setBrush(g);
    m_p.drawPath(silk);
    m_p.save();
    m_p.setClipPath(silk);
    Dice dice(23);
    m_p.setBrush(pattern);
    // Dots sit on a grid of 0.13 in v by 0.16 in u; int(v * 10) % 2 shifts every other row by 0.08
    // (v = 1.0 gives 10, no shift; v = 1.13 gives 11, shifted), which staggers the rows.
    for (double v = 1.0; v < 2.8; v += 0.13)
        for (double u = -0.9; u < 1.0; u += 0.16)
            m_p.drawEllipse(f.at(u + dice.between(-0.03, 0.03) + (int(v * 10) % 2) * 0.08, v), 0.5,
                            0.5);
    for (int k = 0; k < 3; ++k) {
        QPainterPath fold;
        fold.moveTo(f.at(-0.6 + k * 0.5, 1.2 + (k == 1 ? 0.13 : 0.05)));
        fold.quadTo(f.at(-0.4 + k * 0.5, 1.45), f.at(-0.2 + k * 0.5, 1.38));
        stroke(m_p, fold, QColor(0, 0, 0, 70), 0.6);
    }
    m_p.restore();
    // The knot is painted after restore(), so it lies over both the pattern and the folds.
    m_p.setBrush(colour.darker(130));
    m_p.drawEllipse(f.at(0.22, 1.52), 0.17 * f.w, 0.09 * f.h);
    stroke(m_p, silk, alpha(colour.darker(250), 170), 0.45);
}

void Outfit::pearls()
{
    const FaceFrame &f = m_f;
    // Thirteen pearls, from i = 0 to 12. u runs evenly from -0.44 to 0.44, and v follows a
    // parabola: 1.12 at both ends and 1.12 + 0.45 = 1.57 at t = 0.5, the lowest point of the
    // string.
    for (int i = 0; i <= 12; ++i) {
        const double t = i / 12.0;
        const double u = -0.44 + 0.88 * t;
        const double v = 1.12 + 0.45 * (1 - (2 * t - 1) * (2 * t - 1));
        const QPointF c = f.at(u, v);
        m_p.setBrush(QColor(0, 0, 0, 70));
        // The shadow is offset down and right, and the highlight centre up and left, matching the
        // light on the left.
        m_p.drawEllipse(c + QPointF(0.3, 0.4), 1.0, 1.0);
        QRadialGradient g(c + QPointF(-0.4, -0.4), 1.3);
        g.setColorAt(0, QColor(255, 255, 250));
        g.setColorAt(1, QColor(175, 165, 160));
        m_p.setBrush(g);
        m_p.drawEllipse(c, 1.0, 1.0);
    }
}

void Outfit::pin(QPointF c, double r, const QColor &enamel)
{
    // The metal gradient's centre is moved toward the upper left, which puts the bright spot where
    // the light falls.
    QRadialGradient gold(c + QPointF(-0.3 * r, -0.3 * r), r * 1.3);
    gold.setColorAt(0, QColor(255, 240, 170));
    gold.setColorAt(0.5, QColor(215, 170, 60));
    gold.setColorAt(1, QColor(120, 80, 20));
    m_p.setBrush(QColor(0, 0, 0, 90));
    m_p.drawEllipse(c + QPointF(0.4, 0.5), r, r);
    m_p.setBrush(gold);
    m_p.drawEllipse(c, r, r);
    m_p.setBrush(enamel);
    m_p.drawEllipse(c, r * 0.62, r * 0.62);
    QPainterPath star;
    // A five-pointed star from ten points, 36 degrees apart and starting straight up: even i reach
    // 0.52 r (tips), odd i 0.22 r (inner corners).
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double reach = (i % 2 ? 0.22 : 0.52) * r;
        const QPointF pt = c + QPointF(std::cos(angle), std::sin(angle)) * reach;
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    m_p.setBrush(QColor(255, 235, 150));
    m_p.drawPath(star);
    m_p.setBrush(QColor(255, 255, 255, 170));
    m_p.drawEllipse(c + QPointF(-0.4 * r, -0.45 * r), 0.2 * r, 0.14 * r);
}

void Outfit::tankTop(const QColor &colour, const QColor &print)
{
    const FaceFrame &f = m_f;
    QPainterPath top;
    top.moveTo(f.at(-1.0, 1.4));
    top.lineTo(f.at(-1.45, 1.48));
    top.cubicTo(f.at(-1.45, 1.9), f.at(-1.75, 2.2), f.at(-1.85, 2.45));
    top.lineTo(f.at(-1.95, 4));
    top.lineTo(f.at(1.95, 4));
    top.lineTo(f.at(1.85, 2.45));
    top.cubicTo(f.at(1.75, 2.2), f.at(1.45, 1.9), f.at(1.45, 1.48));
    top.lineTo(f.at(1.0, 1.4));
    // The last curve dips to about v = 2.05 between the straps, cutting the scoop neck out of the
    // top.
    top.cubicTo(f.at(0.9, 2.05), f.at(-0.9, 2.05), f.at(-1.0, 1.4));
    top.closeSubpath();
    cloth(top, colour, 200);
    m_p.save();
    m_p.setClipPath(top);
    // The print is clipped to the top, so its point is cut off where it passes the hem or the
    // armholes.
    QPainterPath bolt =
        polygon({f.at(0.12, 2.05), f.at(-0.32, 2.55), f.at(-0.02, 2.55), f.at(-0.18, 3.0),
                 f.at(0.32, 2.42), f.at(0.02, 2.42), f.at(0.18, 2.05)});
    m_p.setBrush(print);
    m_p.drawPath(bolt);
    stroke(m_p, bolt, print.darker(160), 0.4);
    m_p.restore();
}

void Outfit::leatherJacket(const QColor &tee)
{
    const FaceFrame &f = m_f;
    const QPainterPath body = torso();
    cloth(body, QColor(38, 34, 38), 160);
    m_p.setBrush(tee);
    // The tee panel ends at u = 0.3 on the right but -0.6 on the left at the hem, so the jacket
    // hangs open unevenly.
    m_p.drawPath(polygon({f.at(-0.64, 1.16), f.at(0.64, 1.16), f.at(0.3, 4), f.at(-0.6, 4)}));
    m_p.setBrush(QColor(0, 0, 0, 80));
    m_p.drawPath(polygon({f.at(-0.5, 1.16), f.at(0.5, 1.16), f.at(0, 1.5)}));
    // Wide asymmetric lapels, with hard highlights where leather creases.
    for (int side : {-1, 1}) {
        const QPainterPath lapel =
            polygon({f.at(side * 0.62, 1.18), f.at(side * (side < 0 ? 0.55 : 0.25), 3.0),
                     f.at(side * 1.1, 2.3), f.at(side * 1.45, 1.75), f.at(side * 1.05, 1.62),
                     f.at(side * 1.1, 1.4)});
        QLinearGradient g(f.at(side * 0.5, 1.3), f.at(side * 1.3, 2.2));
        g.setColorAt(0, QColor(70, 64, 70));
        g.setColorAt(1, QColor(20, 18, 20));
        m_p.setBrush(g);
        m_p.drawPath(lapel);
        stroke(m_p, lapel, QColor(10, 8, 10), 0.5);
        QPainterPath shine;
        shine.moveTo(f.at(side * 0.8, 1.45));
        shine.lineTo(f.at(side * 0.65, 2.2));
        stroke(m_p, shine, QColor(255, 255, 255, 120), 0.5);
        m_p.setBrush(QColor(210, 210, 215));
        m_p.drawEllipse(f.at(side * 1.15, 1.85), 0.7, 0.7);
    }
    QPainterPath zip;
    zip.moveTo(f.at(0.9, 1.7));
    zip.lineTo(f.at(0.35, 4));
    // The zip runs from high on the right lapel down toward the centre, matching the narrower
    // right opening.
    stroke(m_p, zip, QColor(190, 190, 200), 0.8, Qt::DotLine);
    for (int side : {-1, 1}) {
        QPainterPath crease;
        crease.moveTo(f.at(side * 1.8, 1.9));
        crease.quadTo(f.at(side * 2.0, 2.3), f.at(side * 2.3, 2.6));
        stroke(m_p, crease, QColor(255, 255, 255, side < 0 ? 110 : 50), 0.6);
    }
}

void Outfit::denimJacket(const QColor &tee)
{
    const FaceFrame &f = m_f;
    const QColor denim(62, 100, 160);
    const QPainterPath body = torso();
    cloth(body, denim, 170);
    m_p.save();
    m_p.setClipPath(body);
    // Twill lines every 0.09 in u, slanted by 1.2 over their length and clipped to the body, give
    // the cloth a woven grain.
    for (double u = -3; u < 3; u += 0.09) {
        QPainterPath twill;
        twill.moveTo(f.at(u, 1.0));
        twill.lineTo(f.at(u + 1.2, 4));
        stroke(m_p, twill, QColor(255, 255, 255, 18), 0.25);
    }
    m_p.restore();
    const QPainterPath shirt =
        polygon({f.at(-0.64, 1.16), f.at(0.64, 1.16), f.at(0.55, 4), f.at(-0.55, 4)});
    m_p.setBrush(tee);
    m_p.drawPath(shirt);
    m_p.setBrush(QColor(0, 0, 0, 90));
    m_p.drawPath(polygon({f.at(-0.55, 1.16), f.at(0.55, 1.16), f.at(0, 1.55)}));
    m_p.save();
    m_p.setClipPath(shirt);
    // The print's pen is set inside save(), so restore() returns the pen as well as the clip.
    m_p.setPen(QPen(QColor(235, 225, 200), 0.7));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawEllipse(f.at(0, 2.6), 0.4 * f.w, 0.4 * f.w);
    m_p.drawLine(f.at(-0.3, 2.6), f.at(0.3, 2.6));
    m_p.restore();
    for (int side : {-1, 1}) {
        const QPainterPath collar = polygon({f.at(side * 0.62, 1.16), f.at(side * 0.55, 2.1),
                                             f.at(side * 1.25, 1.6), f.at(side * 1.05, 1.3)});
        QLinearGradient g(f.at(side * 0.6, 1.3), f.at(side * 1.2, 1.8));
        g.setColorAt(0, side < 0 ? denim.lighter(140) : denim.lighter(110));
        g.setColorAt(1, denim.darker(side < 0 ? 110 : 150));
        m_p.setBrush(g);
        m_p.drawPath(collar);
        stroke(m_p, collar, denim.darker(220), 0.5);
        // The stitching is moved inward by 0.6 painter units (the sign flips per side), so it sits
        // just inside the collar edge.
        stroke(m_p, collar.translated(side * -0.6, 0), QColor(225, 150, 70, 180), 0.3,
               Qt::DashLine);
        const QPainterPath edge = polygon({f.at(side * 0.55, 2.1), f.at(side * 0.6, 4),
                                           f.at(side * 0.56, 4), f.at(side * 0.52, 2.1)});
        m_p.setBrush(denim.darker(180));
        m_p.drawPath(edge);
        QPainterPath pocket =
            polygon({f.at(side * 0.9, 2.35), f.at(side * 1.6, 2.3), f.at(side * 1.6, 2.55),
                     f.at(side * 1.25, 2.65), f.at(side * 0.9, 2.55)});
        m_p.setBrush(QColor(0, 0, 0, 40));
        // The pocket shadow is a copy pushed 0.5 down, drawn before the dashed stitching.
        m_p.drawPath(pocket.translated(0, 0.5));
        stroke(m_p, pocket, QColor(225, 150, 70, 200), 0.35, Qt::DashLine);
        m_p.setBrush(QColor(200, 170, 110));
        m_p.drawEllipse(f.at(side * 1.25, 2.5), 0.6, 0.6);
        QPainterPath seam;
        seam.moveTo(f.at(side * 1.75, 1.5));
        seam.quadTo(f.at(side * 1.85, 2.0), f.at(side * 2.1, 2.4));
        stroke(m_p, seam, QColor(225, 150, 70, 170), 0.3, Qt::DashLine);
    }
}

void Outfit::sequinTop(const QColor &colour)
{
    const FaceFrame &f = m_f;
    QPainterPath top;
    // A strapless top starting near v = 2.2, so pearls or skin above it stay visible.
    top.moveTo(f.at(-2.0, 2.3));
    top.cubicTo(f.at(-1.2, 2.05), f.at(-0.5, 2.35), f.at(0, 2.2));
    top.cubicTo(f.at(0.5, 2.35), f.at(1.2, 2.05), f.at(2.0, 2.3));
    top.lineTo(f.at(2.1, 4));
    top.lineTo(f.at(-2.1, 4));
    top.closeSubpath();
    cloth(top, colour, 170);
    m_p.save();
    m_p.setClipPath(top);
    Dice dice(31);
    for (double v = 2.0; v < 4; v += 0.09) {
        for (double u = -2.2; u < 2.2; u += 0.12) {
            const QPointF c = f.at(u + dice.between(-0.03, 0.03), v);
            const double glint = dice.next();
            // The value from dice.next() chooses a bright glint above 0.8, a dark speck below 0.3,
            // and a fully transparent dot otherwise, so only some sequins show.
            m_p.setBrush(glint > 0.8   ? QColor(255, 255, 230, 220)
                         : glint < 0.3 ? QColor(0, 0, 0, 70)
                                       : QColor(255, 255, 255, 0));
            m_p.drawEllipse(c, 0.45, 0.45);
        }
    }
    m_p.restore();
    // Thin straps over the shoulders.
    for (int side : {-1, 1}) {
        QPainterPath strap;
        strap.moveTo(f.at(side * 0.9, 2.25));
        strap.quadTo(f.at(side * 1.0, 1.8), f.at(side * 1.1, 1.45));
        // The straps are stroked after restore() so they run outside the clipped top, up over the
        // shoulders.
        stroke(m_p, strap, colour.darker(120), 0.9);
    }
}
