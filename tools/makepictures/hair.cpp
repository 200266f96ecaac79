/*
 * Paints a character's hair in two passes that frame the head: `back()` runs before the neck,
 * clothes and head, and `front(face)` runs after the head. Every shape is placed in face-frame
 * units through `f.at`, `f.x` and `f.y`, and scaled by `f.w` and `f.h`, so the hair follows the
 * frame. `frontShape()` picks an outline for the style, `fill()` shades it with gradients and
 * optional grey, sheen and rim light, then `strands()` or `curls()` add texture. Texture comes
 * from fixed-seed Dice, so repeated runs give the same picture. The painter, Look and FaceFrame
 * are held by reference, so all three must outlive the Hair object.
 */
#include "hair.h"

#include "dice.h"
#include "shade.h"

#include <QtMath>

namespace {

// Lays points along the top of an ellipse, left ear over the crown to the right.
QPointF around(const FaceFrame &f, QPointF centre, double rx, double ry, double t)
{
    // `t` runs from 0 to 1 and the angle from π to 2π, which on a y-down canvas sweeps the top
    // half of the ellipse. For example, t = 0.5 gives 1.5π: cos is 0 and sin is −1, so the point
    // is straight above the centre by `ry`.
    const double angle = M_PI * (1 + t);
    return {f.x(centre.x() + rx * std::cos(angle)), f.y(centre.y() + ry * std::sin(angle))};
}

} // namespace

// The constructor only stores the three references; nothing is drawn until `back()` or `front()`
// is called.
Hair::Hair(QPainter &painter, const Look &look, const FaceFrame &frame)
    : m_p(painter), m_look(look), m_f(frame)
{
}

// Draws whatever shows behind the head. Most styles are filled as one flat shadow tone, which the
// head and front hair later cover.
void Hair::back()
{
    const FaceFrame &f = m_f;
    // The back is one colour darker than the front hair, which reads as depth behind the head.
    const QColor shadow = m_look.hair.darker(175);
    QPainterPath shape;
    // Styles without a case here, such as SidePart, ShortCurly and Spiky, reach `default` and draw
    // nothing behind the head.
    switch (m_look.hairStyle) {
    case HairStyle::Bob:
        // The bob outline goes over the crown with two cubics and closes along the bottom with a
        // curve that dips to 0.95 under the chin.
        shape.moveTo(f.at(-1.32, 0.75));
        shape.cubicTo(f.at(-1.55, -0.2), f.at(-1.35, -1.35), f.at(0, -1.35));
        shape.cubicTo(f.at(1.35, -1.35), f.at(1.55, -0.2), f.at(1.32, 0.75));
        shape.quadTo(f.at(0, 0.95), f.at(-1.32, 0.75));
        break;
    // The bun is drawn fully here and returns early, skipping the shared close-and-fill at the end
    // of the function.
    case HairStyle::Bun: {
        const QPointF c = f.at(0.05, -1.28);
        QRadialGradient g(c + QPointF(-0.2 * f.w, -0.15 * f.h), 0.55 * f.w);
        g.setColorAt(0, m_look.hair.lighter(125));
        g.setColorAt(1, m_look.hair.darker(140));
        m_p.setBrush(g);
        m_p.drawEllipse(c, 0.5 * f.w, 0.3 * f.h);
        // Four strokes, each starting 0.12 frame widths further right, suggest hair wound around
        // the bun.
        for (int k = 0; k < 4; ++k) {
            QPainterPath wrap;
            wrap.moveTo(c + QPointF(-0.45 * f.w + k * 0.12 * f.w, -0.2 * f.h));
            wrap.quadTo(c + QPointF(0.1 * f.w + k * 0.06 * f.w, -0.05 * f.h),
                        c + QPointF(0.1 * f.w + k * 0.1 * f.w, 0.26 * f.h));
            stroke(m_p, wrap, alpha(m_look.hair.darker(150), 150), 0.5);
        }
        return;
    }
    case HairStyle::LongStraight:
        // Both long styles run straight down the sides from the crown; the straight style reaches
        // 2.6 frame heights and the wavy one 1.6.
        shape.moveTo(f.at(-1.45, 2.6));
        shape.lineTo(f.at(-1.45, -0.2));
        shape.cubicTo(f.at(-1.45, -1.3), f.at(-0.8, -1.35), f.at(0, -1.35));
        shape.cubicTo(f.at(0.8, -1.35), f.at(1.45, -1.3), f.at(1.45, -0.2));
        shape.lineTo(f.at(1.45, 2.6));
        break;
    case HairStyle::LongWavy:
        shape.moveTo(f.at(-1.5, 1.6));
        shape.lineTo(f.at(-1.5, -0.2));
        shape.cubicTo(f.at(-1.5, -1.3), f.at(-0.8, -1.3), f.at(0, -1.3));
        shape.cubicTo(f.at(0.8, -1.3), f.at(1.5, -1.3), f.at(1.5, -0.2));
        shape.lineTo(f.at(1.5, 1.6));
        break;
    // The afro's back is the whole cloud with full gradient and curls rather than a flat shadow,
    // because it shows widely around the head.
    case HairStyle::Afro: {
        const QPainterPath puff = cloud(0.34);
        fill(puff, m_look.hair);
        curls(puff, 1.6);
        return;
    }
    default:
        return;
    }
    shape.closeSubpath();
    m_p.setBrush(shadow);
    m_p.drawPath(shape);
}

// Builds the afro outline: a central ellipse with 22 circles around its rim, united one at a time
// into a bumpy edge. `bump` sets circle radius in frame widths, and every odd-numbered circle is
// 85% of that size, so the bumps alternate in size. `back()`, `frontShape()` and `fill()` each
// call it with 0.34, and they must keep the same value for the front, back and gradient to line
// up.
QPainterPath Hair::cloud(double bump) const
{
    const FaceFrame &f = m_f;
    QPainterPath shape;
    const QPointF core(0, -0.55);
    shape.addEllipse(f.at(core.x(), core.y()), 1.65 * f.w, 1.12 * f.h);
    for (int i = 0; i < 22; ++i) {
        // Each circle is centred on the ellipse rim at a step of 2π/22, so the bumps are evenly
        // spaced all round.
        const double angle = 2 * M_PI * i / 22;
        const QPointF c =
            f.at(core.x() + 1.65 * std::cos(angle), core.y() + 1.12 * std::sin(angle));
        const double r = bump * f.w * (i % 2 ? 0.85 : 1.0);
        QPainterPath puff;
        puff.addEllipse(c, r, r);
        shape = shape.united(puff);
    }
    return shape;
}

// Returns the outline of the hair that lies over the face for the current style. Any style without
// a case here leaves `p` empty, so nothing is drawn in front.
QPainterPath Hair::frontShape() const
{
    const FaceFrame &f = m_f;
    QPainterPath p;
    switch (m_look.hairStyle) {
    case HairStyle::SidePart:
        // Each outline runs over the head on the outside, then comes back along the hairline on
        // the inside, so the face shows through between the two edges.
        p.moveTo(f.at(-1.04, -0.02));
        p.cubicTo(f.at(-1.12, -0.55), f.at(-1.0, -1.15), f.at(-0.45, -1.3));
        p.cubicTo(f.at(0.2, -1.5), f.at(1.2, -1.2), f.at(1.06, -0.06));
        p.lineTo(f.at(0.94, -0.08));
        p.cubicTo(f.at(0.95, -0.35), f.at(0.9, -0.5), f.at(0.8, -0.62));
        p.cubicTo(f.at(0.55, -0.62), f.at(0.3, -0.7), f.at(0.05, -0.72));
        p.cubicTo(f.at(-0.15, -0.74), f.at(-0.3, -0.8), f.at(-0.4, -0.86));
        p.cubicTo(f.at(-0.6, -0.76), f.at(-0.85, -0.66), f.at(-0.9, -0.46));
        p.lineTo(f.at(-0.94, -0.02));
        break;
    case HairStyle::Bob:
        p.moveTo(f.at(-1.3, 0.78));
        p.cubicTo(f.at(-1.5, 0.0), f.at(-1.45, -1.3), f.at(-0.1, -1.34));
        p.cubicTo(f.at(1.4, -1.36), f.at(1.5, -0.1), f.at(1.32, 0.7));
        p.quadTo(f.at(1.25, 0.9), f.at(1.02, 0.82));
        p.cubicTo(f.at(1.0, 0.5), f.at(0.98, 0.0), f.at(0.92, -0.32));
        p.cubicTo(f.at(0.65, -0.46), f.at(0.1, -0.6), f.at(-0.32, -0.95));
        p.cubicTo(f.at(-0.6, -0.85), f.at(-0.88, -0.7), f.at(-0.93, -0.4));
        p.cubicTo(f.at(-1.0, 0.0), f.at(-1.0, 0.5), f.at(-1.02, 0.82));
        p.quadTo(f.at(-1.2, 0.9), f.at(-1.3, 0.78));
        break;
    case HairStyle::Bun:
        p.moveTo(f.at(-1.02, -0.02));
        p.cubicTo(f.at(-1.14, -0.7), f.at(-0.8, -1.2), f.at(0, -1.2));
        p.cubicTo(f.at(0.8, -1.2), f.at(1.14, -0.7), f.at(1.02, -0.02));
        p.lineTo(f.at(0.93, -0.1));
        p.cubicTo(f.at(0.9, -0.5), f.at(0.6, -0.78), f.at(0.15, -0.8));
        p.cubicTo(f.at(-0.3, -0.84), f.at(-0.6, -0.6), f.at(-0.75, -0.62));
        p.cubicTo(f.at(-0.88, -0.6), f.at(-0.92, -0.4), f.at(-0.93, -0.1));
        break;
    case HairStyle::ShortCurly:
    case HairStyle::Spiky: {
        // The two short styles share a cap; Spiky has a slightly lower crown so its spikes start
        // nearer the scalp.
        const double crown = m_look.hairStyle == HairStyle::Spiky ? -1.15 : -1.18;
        p.moveTo(f.at(-1.03, -0.08));
        p.cubicTo(f.at(-1.12, -0.8), f.at(-0.7, crown), f.at(0, crown));
        p.cubicTo(f.at(0.7, crown), f.at(1.12, -0.8), f.at(1.03, -0.08));
        p.lineTo(f.at(0.94, -0.08));
        p.cubicTo(f.at(0.93, -0.4), f.at(0.85, -0.62), f.at(0.6, -0.66));
        p.quadTo(f.at(0, -0.74), f.at(-0.6, -0.66));
        p.cubicTo(f.at(-0.85, -0.62), f.at(-0.93, -0.4), f.at(-0.94, -0.08));
        p.closeSubpath();
        const bool spiky = m_look.hairStyle == HairStyle::Spiky;
        const int tufts = spiky ? 11 : 18;
        const QPointF centre(0, -0.35);
        for (int i = 0; i < tufts; ++i) {
            // This spreads the tufts evenly from t = 0.04 to t = 0.96 along the top arc, stopping
            // short of both ears. With 11 tufts, i = 5 gives t = 0.5, the crown.
            const double t = 0.04 + 0.92 * i / (tufts - 1);
            const QPointF base = around(f, centre, 1.02, 0.8, t);
            QPainterPath tuft;
            if (spiky) {
                // For spikes, `out` points away from the head at that arc position and `side` is
                // at right angles to it. Each spike has a base 0.4 frame widths wide and leans
                // toward `side` by the bend.
                const double angle = M_PI * (1 + t);
                const QPointF out(std::cos(angle), std::sin(angle));
                const QPointF side(-out.y(), out.x());
                // Every third spike, where i % 3 == 1, is longer (0.5 instead of 0.36 frame
                // heights), which breaks up the row.
                const double length = (i % 3 == 1 ? 0.5 : 0.36) * f.h;
                const double bend = 0.15 * f.w;
                tuft.moveTo(base - side * 0.2 * f.w);
                tuft.quadTo(base + out * length * 0.6 + side * bend * 0.3,
                            base + out * length + side * bend);
                tuft.quadTo(base + out * length * 0.4 + side * 0.15 * f.w, base + side * 0.2 * f.w);
                tuft.closeSubpath();
            } else {
                tuft.addEllipse(base, 0.16 * f.w, 0.16 * f.w);
            }
            // Each tuft is united into the cap, so the result is one outline that `fill` and the
            // final stroke treat as a single shape.
            p = p.united(tuft);
        }
        // Returns at once because the cap was already closed; the shared close at the end would
        // add nothing.
        return p;
    }
    case HairStyle::LongStraight:
        p.moveTo(f.at(-1.5, 2.6));
        p.cubicTo(f.at(-1.55, 1.0), f.at(-1.52, -0.4), f.at(-1.3, -0.85));
        p.cubicTo(f.at(-1.05, -1.32), f.at(-0.5, -1.38), f.at(0, -1.38));
        p.cubicTo(f.at(0.5, -1.38), f.at(1.05, -1.32), f.at(1.3, -0.85));
        p.cubicTo(f.at(1.52, -0.4), f.at(1.55, 1.0), f.at(1.5, 2.6));
        p.lineTo(f.at(0.98, 2.6));
        p.cubicTo(f.at(0.98, 1.4), f.at(0.96, 0.6), f.at(0.93, 0.2));
        p.cubicTo(f.at(0.9, -0.1), f.at(0.9, -0.3), f.at(0.86, -0.44));
        // The fringe is a zig-zag of 13 points stepping 1.72/14 frame widths leftward, alternating
        // between heights −0.39 and −0.45 to give a cut edge.
        for (int i = 1; i < 14; ++i)
            p.lineTo(f.at(0.86 - 1.72 * i / 14, i % 2 ? -0.39 : -0.45));
        p.lineTo(f.at(-0.86, -0.44));
        p.cubicTo(f.at(-0.9, -0.3), f.at(-0.9, -0.1), f.at(-0.93, 0.2));
        p.cubicTo(f.at(-0.96, 0.6), f.at(-0.98, 1.4), f.at(-0.98, 2.6));
        break;
    case HairStyle::LongWavy:
        p.moveTo(f.at(-0.98, 1.5));
        p.quadTo(f.at(-1.08, 1.85), f.at(-1.2, 1.62));
        p.quadTo(f.at(-1.34, 1.9), f.at(-1.46, 1.58));
        p.quadTo(f.at(-1.64, 1.78), f.at(-1.62, 1.35));
        p.cubicTo(f.at(-1.78, 0.9), f.at(-1.45, 0.6), f.at(-1.56, 0.1));
        p.cubicTo(f.at(-1.66, -0.5), f.at(-1.35, -1.28), f.at(0, -1.3));
        p.cubicTo(f.at(1.35, -1.28), f.at(1.66, -0.5), f.at(1.56, 0.1));
        p.cubicTo(f.at(1.45, 0.6), f.at(1.78, 0.9), f.at(1.62, 1.35));
        p.quadTo(f.at(1.64, 1.78), f.at(1.46, 1.58));
        p.quadTo(f.at(1.34, 1.9), f.at(1.2, 1.62));
        p.quadTo(f.at(1.08, 1.85), f.at(0.98, 1.5));
        p.cubicTo(f.at(0.95, 0.9), f.at(1.0, 0.3), f.at(0.95, -0.2));
        p.cubicTo(f.at(0.9, -0.6), f.at(0.5, -0.86), f.at(0.03, -0.92));
        p.lineTo(f.at(-0.03, -0.92));
        p.cubicTo(f.at(-0.5, -0.86), f.at(-0.9, -0.6), f.at(-0.95, -0.2));
        p.cubicTo(f.at(-1.0, 0.3), f.at(-0.95, 0.9), f.at(-0.98, 1.5));
        break;
    // The afro's front is only the part of the cloud above a curve around the forehead. The region
    // is a large box reaching ±3 frame units, with the face's upper arc cut out, intersected with
    // the same cloud as the back.
    case HairStyle::Afro: {
        QPainterPath above;
        above.moveTo(f.at(-3, 0.0));
        above.lineTo(f.at(-0.99, 0.0));
        above.cubicTo(f.at(-0.97, -0.5), f.at(-0.75, -0.66), f.at(0, -0.7));
        above.cubicTo(f.at(0.75, -0.66), f.at(0.97, -0.5), f.at(0.99, 0.0));
        above.lineTo(f.at(3, 0.0));
        above.lineTo(f.at(3, -3));
        above.lineTo(f.at(-3, -3));
        above.closeSubpath();
        return above.intersected(cloud(0.34));
    }
    }
    p.closeSubpath();
    return p;
}

// Gives the hair a diagonal gradient from lighter at top-left to darker at bottom-right. It then
// clips to the shape and lays on optional grey temples, a sheen and a rim light, so none of these
// spill outside the hair.
void Hair::fill(const QPainterPath &shape, const QColor &base)
{
    // The afro's front and back share one gradient so no seam shows.
    const QRectF box =
        m_look.hairStyle == HairStyle::Afro ? cloud(0.34).boundingRect() : shape.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(0.45, base);
    g.setColorAt(1, base.darker(170));
    m_p.setBrush(g);
    m_p.drawPath(shape);
    m_p.save();
    m_p.setClipPath(shape);
    // The silver is strongest at both sides and fully clear between 38% and 62% across, so only
    // the temples grey. Its alpha is 230 times `greyTemples`: 0.7 gives 161 and 0.3 gives 69.
    if (m_look.greyTemples > 0) {
        const QColor silver(200, 200, 205);
        QLinearGradient sides(QPointF(m_f.x(-1.2), 0), QPointF(m_f.x(1.2), 0));
        sides.setColorAt(0, alpha(silver, int(230 * m_look.greyTemples)));
        sides.setColorAt(0.38, alpha(silver, 0));
        sides.setColorAt(0.62, alpha(silver, 0));
        sides.setColorAt(1, alpha(silver.darker(130), int(230 * m_look.greyTemples)));
        m_p.setBrush(sides);
        m_p.drawRect(box);
    }
    const bool curly =
        m_look.hairStyle == HairStyle::Afro || m_look.hairStyle == HairStyle::ShortCurly;
    // Curly styles get a broad soft glow at the upper left instead of a ring, because a ring would
    // not read on their textured surface.
    if (curly) {
        QRadialGradient glow(m_f.at(-0.5, -1.1), m_f.w * 0.9);
        glow.setColorAt(0, QColor(255, 255, 255, 70));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        m_p.setBrush(glow);
        m_p.drawRect(box);
    } else {
        // A soft ring of sheen where the rounded crown catches the key light.
        QRadialGradient ring(m_f.at(0.1, -0.2), 1.05 * m_f.h);
        // The highlight peaks at 74% of a radius 1.05 frame heights wide, so it falls as a band
        // across the crown.
        ring.setColorAt(0.62, QColor(255, 255, 255, 0));
        ring.setColorAt(0.74, QColor(255, 255, 255, 75));
        ring.setColorAt(0.86, QColor(255, 255, 255, 0));
        // The inner save and restore confine the ring to the upper left and then drop that clip,
        // so the rim light below sees only the shape clip.
        m_p.save();
        m_p.setClipRect(QRectF(m_f.at(-2, -2), m_f.at(0.6, -0.5)), Qt::IntersectClip);
        m_p.setBrush(ring);
        m_p.drawRect(box);
        m_p.restore();
    }
    if (m_look.rim.isValid()) {
        // Only the outer right edge faces the light; inner edges by the face stay dark.
        QPainterPath edge = shape.subtracted(shape.translated(-1.2, 0.6));
        QPainterPath farSide;
        farSide.addRect(QRectF(m_f.at(0.6, -3), m_f.at(4, 4)));
        m_p.setClipPath(edge.intersected(farSide), Qt::IntersectClip);
        m_p.setBrush(alpha(m_look.rim, 170));
        m_p.drawRect(box);
    }
    // This matches the first `save()` and removes the clip to the hair shape.
    m_p.restore();
}

// Scatters up to `count` short curved strokes inside `shape`, each pointing away from a crown
// point and then turned by `sweep` radians. Start points are tried at random in the bounding box,
// and any that land outside the shape are skipped, so fewer than `count` strokes are usually
// drawn.
void Hair::strands(const QPainterPath &shape, int count, double sweep)
{
    const FaceFrame &f = m_f;
    // For the side parting, the crown point sits at x = −0.35, next to the parting line that
    // `front()` draws, so strands fan away from the part.
    const QPointF crown = f.at(m_look.hairStyle == HairStyle::SidePart ? -0.35 : 0.0, -1.25);
    // The seed depends on the style, so each style has its own fixed pattern, identical on every
    // run.
    Dice dice(3 + int(m_look.hairStyle));
    const QRectF box = shape.boundingRect();
    m_p.save();
    m_p.setClipPath(shape);
    for (int i = 0; i < count; ++i) {
        const QPointF start(dice.between(box.left(), box.right()),
                            dice.between(box.top(), box.bottom()));
        if (!shape.contains(start))
            continue;
        QPointF dir = start - crown;
        const double length = std::hypot(dir.x(), dir.y());
        // A start point within half a pixel of the crown has no clear direction, and dividing by
        // so small a length is avoided.
        if (length < 0.5)
            continue;
        dir /= length;
        // This is a plain 2-D rotation of the unit direction by `sweep`; a negative sweep, as for
        // the side parting, turns the strands the other way.
        const QPointF turned(dir.x() * std::cos(sweep) - dir.y() * std::sin(sweep),
                             dir.x() * std::sin(sweep) + dir.y() * std::cos(sweep));
        const double reach = dice.between(0.15, 0.35) * f.h;
        QPainterPath line;
        line.moveTo(start);
        // The control point is pushed 0.6 px to one side of the direction, so each strand bows
        // slightly instead of running straight.
        line.quadTo(start + turned * reach * 0.5 + QPointF(dir.y(), -dir.x()) * 0.6,
                    start + turned * reach);
        // One strand in three is a light highlight and the rest are dark, which keeps the hair
        // mostly shaded.
        const bool light = i % 3 == 0;
        stroke(m_p, line,
               light ? alpha(m_look.hair.lighter(170), 80) : alpha(m_look.hair.darker(190), 90),
               0.3);
    }
    m_p.restore();
}

// Covers `shape` with small curl marks on a grid of `size`-pixel cells, one per cell at a random
// point inside it. Each curl is a dark lower arc and a light upper arc. The fixed seed 17 makes
// the pattern repeatable.
void Hair::curls(const QPainterPath &shape, double size)
{
    Dice dice(17);
    const QRectF box = shape.boundingRect();
    m_p.save();
    m_p.setClipPath(shape);
    for (double y = box.top(); y < box.bottom(); y += size) {
        for (double x = box.left(); x < box.right(); x += size) {
            const QPointF c(x + dice.between(0, size), y + dice.between(0, size));
            // Cells whose point falls outside the shape are skipped, but they have already used
            // their Dice values, so the pattern stays the same whatever is skipped.
            if (!shape.contains(c))
                continue;
            const double r = size * dice.between(0.3, 0.5);
            const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
            QPainterPath dark;
            dark.arcMoveTo(ring, 200);
            // Qt angles are in degrees, counter-clockwise from 3 o'clock. The dark arc spans 220°
            // from 200°, covering the lower side; the light arc spans 100° from 60°, across the
            // top.
            dark.arcTo(ring, 200, 220);
            stroke(m_p, dark, alpha(m_look.hair.darker(200), 120), 0.35);
            QPainterPath light;
            light.arcMoveTo(ring, 60);
            light.arcTo(ring, 60, 100);
            stroke(m_p, light, alpha(m_look.hair.lighter(170), 90), 0.3);
        }
    }
    m_p.restore();
}

// Draws a red band across the forehead for the Spiky style. It is a strip between two matching
// curves 0.16 frame heights apart, shaded top to bottom, with a white shine stroke.
void Hair::headband()
{
    const FaceFrame &f = m_f;
    QPainterPath band;
    band.moveTo(f.at(-1.07, -0.42));
    band.quadTo(f.at(0, -0.9), f.at(1.07, -0.42));
    band.lineTo(f.at(1.07, -0.26));
    band.quadTo(f.at(0, -0.74), f.at(-1.07, -0.26));
    band.closeSubpath();
    QLinearGradient g(f.at(0, -0.66), f.at(0, -0.48));
    g.setColorAt(0, QColor(240, 60, 50));
    g.setColorAt(0.4, QColor(205, 20, 25));
    g.setColorAt(1, QColor(110, 8, 12));
    m_p.setBrush(g);
    m_p.drawPath(band);
    QPainterPath shine;
    shine.moveTo(f.at(-0.9, -0.4));
    shine.quadTo(f.at(-0.3, -0.74), f.at(0.3, -0.68));
    stroke(m_p, shine, QColor(255, 255, 255, 90), 0.5);
}

// Draws the front hair over an already painted head. `face` is used only to limit the hair's
// shadow to the skin.
void Hair::front(const QPainterPath &face)
{
    const QPainterPath shape = frontShape();
    // The hair casts a soft shadow onto the forehead before it is drawn.
    m_p.save();
    m_p.setClipPath(face);
    m_p.setBrush(alpha(m_look.skin.darker(200), 90));
    // The shadow is the hair shape shifted 0.5 px right and 1 px down, clipped to the face, so
    // only the skin just under the hairline darkens.
    m_p.drawPath(shape.translated(0.5, 1.0));
    m_p.restore();

    // Drawn after the shadow so the hair itself covers all but the offset edge of it.
    fill(shape, m_look.hair);
    switch (m_look.hairStyle) {
    case HairStyle::ShortCurly:
        curls(shape, 1.5);
        break;
    case HairStyle::Afro:
        // Uses the same curl size as `back()` so the afro's front and back textures match.
        curls(shape, 1.6);
        break;
    case HairStyle::Spiky:
        strands(shape, 160, 0.0);
        // The headband comes after the strands so it lies over them.
        headband();
        break;
    case HairStyle::SidePart: {
        strands(shape, 220, -0.9);
        QPainterPath part;
        part.moveTo(m_f.at(-0.4, -0.84));
        part.quadTo(m_f.at(-0.46, -1.05), m_f.at(-0.44, -1.3));
        stroke(m_p, part, alpha(m_look.hair.darker(220), 200), 0.5);
        stroke(m_p, part.translated(0.6, 0), alpha(m_look.hair.lighter(160), 120), 0.5);
        break;
    }
    case HairStyle::Bun:
        strands(shape, 220, 0.15);
        break;
    default:
        strands(shape, 300, 0.0);
        break;
    }
    // The final outline goes on last so it frames both the fill and the texture.
    stroke(m_p, shape, alpha(m_look.hair.darker(230), 170), 0.45);
}
