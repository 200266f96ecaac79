/*
 * Paints a stylised head and shoulders onto a private ARGB canvas Supersample times the requested
 * size. One QPainter does all the drawing and is scaled so that every coordinate is in output
 * pixels; finish() ends that painter and shrinks the canvas. The caller drives the layers through
 * hairBack(), neck() and head(), and can paint backdrop and clothes through painter() between
 * them, so later calls cover earlier ones. Most shapes are placed through the FaceFrame's at(),
 * x(), y(), w and h, so proportions follow the frame, though a few offsets and widths are plain
 * output-pixel numbers. The Look supplies colours, shapes and switches; each feature method sets
 * its own brush, wraps any clipping in save()/restore(), and rim() adds a coloured back light when
 * Look::rim is valid.
 */
#include "portrait.h"

#include "dice.h"
#include "hair.h"
#include "imagefilters.h"
#include "shade.h"

namespace {

// Control point that makes a quadratic curve pass through `through` halfway.
QPointF through(QPointF from, QPointF mid, QPointF to)
{
    // A quadratic curve at t = 0.5 lies at (from + 2·control + to) / 4, and solving that for
    // control gives this. Example: from (0,0), mid (2,1), to (4,0) gives control (2,2), and the
    // curve's midpoint is ((0,0) + (4,4) + (4,0)) / 4 = (2,1).
    return 2 * mid - (from + to) / 2;
}

} // namespace

// The canvas is allocated at size × Supersample, so every output pixel is built from Supersample ×
// Supersample canvas pixels.
Portrait::Portrait(QSize size, const Look &look, const FaceFrame &frame)
    : m_size(size), m_look(look), m_frame(frame),
      m_canvas(size * Supersample, QImage::Format_ARGB32_Premultiplied)
{
    // An opaque black fill means any area the caller leaves unpainted stays black rather than
    // transparent.
    m_canvas.fill(Qt::black);
    // The painter stays active on m_canvas for the whole drawing life of the object; finish() ends
    // it, so finish() must come after every drawing call.
    m_painter.begin(&m_canvas);
    m_painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by Supersample lets all later code work in output-pixel units: a point at (10, 10)
    // lands on canvas pixel (40, 40).
    m_painter.scale(Supersample, Supersample);
    // With no default pen, shapes are plain fills; stroke() installs a pen only for its own path,
    // inside save()/restore().
    m_painter.setPen(Qt::NoPen);
}

QImage Portrait::finish(int scale)
{
    m_painter.end();
    // Integer division picks the factor handed to ImageFilters::shrink: scale 1 gives 4, scale 2
    // gives 2, and scale 4 gives 1.
    return ImageFilters::shrink(m_canvas, Supersample / scale);
}

QPainterPath Portrait::facePath() const
{
    const FaceFrame &f = m_frame;
    // jaw widens both the jaw corners and the chin. jaw 0 gives corner 0.55 and chin 0.12, a
    // narrow pointed face; jaw 1 gives 0.85 and 0.37, a broad square one.
    const double corner = 0.55 + 0.3 * m_look.jaw;
    const double chin = 0.12 + 0.25 * m_look.jaw;
    QPainterPath p;
    // The outline starts at the left temple and arcs over the crown with controls 1.3 above. It
    // runs down the right cheek to the jaw corner at v 0.74 and the chin at 1.02, then mirrors the
    // same points back to the start.
    p.moveTo(f.at(-1, -0.1));
    p.cubicTo(f.at(-1, -1.3), f.at(1, -1.3), f.at(1, -0.1));
    p.cubicTo(f.at(1, 0.28), f.at(corner + 0.12, 0.6), f.at(corner, 0.74));
    p.cubicTo(f.at(corner - 0.15, 0.92), f.at(chin + 0.1, 1.0), f.at(0, 1.02));
    p.cubicTo(f.at(-chin - 0.1, 1.0), f.at(-corner + 0.15, 0.92), f.at(-corner, 0.74));
    p.cubicTo(f.at(-corner - 0.12, 0.6), f.at(-1, 0.28), f.at(-1, -0.1));
    p.closeSubpath();
    return p;
}

void Portrait::hairBack()
{
    // Hair keeps nothing between calls here: a new Hair is built on the shared painter each time,
    // and head() builds another one for the front layer.
    Hair(m_painter, m_look, m_frame).back();
}

void Portrait::neck()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor s = m_look.skin;
    QPainterPath body;
    // n is the neck's half-width in frame units. The outline leaves the jaw at v 0.4, flares into
    // shoulders out to ±2.6 and runs down to v 4, well below the face.
    const double n = m_look.neck;
    body.moveTo(f.at(-n, 0.4));
    body.lineTo(f.at(n, 0.4));
    body.cubicTo(f.at(n - 0.02, 1.0), f.at(n + 0.05, 1.3), f.at(n + 0.45, 1.45));
    body.cubicTo(f.at(1.6, 1.6), f.at(2.3, 1.7), f.at(2.6, 2.2));
    body.lineTo(f.at(2.8, 4));
    body.lineTo(f.at(-2.8, 4));
    body.lineTo(f.at(-2.6, 2.2));
    body.cubicTo(f.at(-2.3, 1.7), f.at(-1.6, 1.6), f.at(-n - 0.45, 1.45));
    body.cubicTo(f.at(-n - 0.05, 1.3), f.at(-n + 0.02, 1.0), f.at(-n, 0.4));
    body.closeSubpath();

    // Both ends of the shoulders are darkened with warm(), the right end more (150 against 135),
    // matching the key light from the upper left that skin() uses.
    QLinearGradient across(f.at(-2.6, 0), f.at(2.6, 0));
    across.setColorAt(0, warm(s, 135));
    across.setColorAt(0.3, s.lighter(104));
    across.setColorAt(0.6, warm(s, 106));
    across.setColorAt(1, warm(s, 150));
    p.setBrush(across);
    p.drawPath(body);

    // The clip keeps the chin shadow, collarbones and throat pit inside the body; restore() drops
    // it before rim(), which sets its own clip.
    p.save();
    p.setClipPath(body);
    // The chin throws its shadow down the throat.
    QLinearGradient chin(f.at(0, 0.9), f.at(0, 1.45));
    // The shadow fades from alpha 210 under the chin at v 0.9 to nothing by v 1.45. The rectangle
    // is wider than the neck, and the clip trims it.
    chin.setColorAt(0, alpha(warm(s, 200), 210));
    chin.setColorAt(1, alpha(warm(s, 200), 0));
    p.setBrush(chin);
    p.drawRect(QRectF(f.at(-1, 0.4), f.at(1, 1.5)));
    // Collarbones and the pit between them, seen only on bare shoulders.
    for (int side : {-1, 1}) {
        QPainterPath bone;
        bone.moveTo(f.at(side * 0.2, 1.68));
        bone.cubicTo(f.at(side * 0.6, 1.6), f.at(side * 1.0, 1.62), f.at(side * 1.6, 1.6));
        // Each collarbone gets a dark stroke plus a lighter one shifted 0.3 left and 0.7 up in
        // output pixels, so the bone reads as lit from above.
        stroke(p, bone, alpha(warm(s, 150), 90), 0.8);
        stroke(p, bone.translated(-0.3, -0.7), alpha(s.lighter(125), 70), 0.6);
    }
    radialSpot(p, f.at(0, 1.62), f.w * 0.22, alpha(warm(s, 160), 110));
    p.restore();
    rim(body);
}

void Portrait::rim(const QPainterPath &shape)
{
    // A default-constructed QColor is invalid, so a look without a rim colour gets no rim on
    // either the face or the neck.
    if (!m_look.rim.isValid())
        return;
    // Stage light from behind and to the right paints a thin coloured edge.
    QPainter &p = m_painter;
    p.save();
    // Subtracting a copy shifted 1.1 left and 0.5 down leaves only a thin crescent along the
    // shape's right and upper edges, about one output pixel wide. Only that band gets painted.
    p.setClipPath(shape.subtracted(shape.translated(-1.1, 0.5)));
    // The ramp runs only in x, from frame x(-0.5) to x(1.2). The rim is invisible at the left and
    // reaches alpha 200 at the right, and it keeps that alpha past x(1.2) because the default pad
    // spread holds the end colour.
    QLinearGradient g(QPointF(m_frame.x(-0.5), 0), QPointF(m_frame.x(1.2), 0));
    g.setColorAt(0, alpha(m_look.rim, 0));
    g.setColorAt(1, alpha(m_look.rim, 200));
    p.setBrush(g);
    p.drawPath(shape);
    p.restore();
}

void Portrait::head()
{
    // Later calls paint over earlier ones. Ears come before skin so the face hides their inner
    // parts, and the beard comes before the eyes and mouth so those stay visible. The moustache
    // follows the mouth so it overhangs the upper lip, the front hair follows the brows, and
    // glasses go last, on top of everything. The face outline is built once and shared by skin()
    // and the front hair.
    const QPainterPath face = facePath();
    ears();
    skin(face);
    if (m_look.freckles)
        freckles();
    ageLines();
    beard();
    eye(-1);
    eye(1);
    brow(-1);
    brow(1);
    nose();
    mouth();
    moustache();
    Hair(m_painter, m_look, m_frame).front(face);
    glasses();
}

void Portrait::ears()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor s = m_look.skin;
    for (int side : {-1, 1}) {
        // Ears sit just inside the face's sides at ±0.98, so the face drawn after them covers
        // their inner part. The gradient centre is nudged up and left, and the left ear (side −1)
        // stays lighter than the right.
        const QPointF c = f.at(side * 0.98, 0.12);
        QRadialGradient g(c + QPointF(-0.1 * f.w, -0.05 * f.h), f.h * 0.32);
        g.setColorAt(0, side < 0 ? s : warm(s, 115));
        g.setColorAt(1, warm(s, side < 0 ? 125 : 150));
        p.setBrush(g);
        p.drawEllipse(c, f.w * 0.16, f.h * 0.27);
        QPainterPath fold;
        // The fold's x offsets are multiplied by side, so the inner curl mirrors between the two
        // ears.
        fold.moveTo(c + QPointF(-side * 0.02 * f.w, -0.18 * f.h));
        fold.cubicTo(c + QPointF(side * 0.12 * f.w, -0.16 * f.h),
                     c + QPointF(side * 0.1 * f.w, 0.08 * f.h), c + QPointF(0, 0.14 * f.h));
        stroke(p, fold, alpha(warm(s, 170), 170), 0.6);
    }
}

void Portrait::skin(const QPainterPath &face)
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor s = m_look.skin;

    // The base tone is a radial gradient centred up and to the left of the face. It runs from a
    // paler mix of the skin, through the skin itself, to warmer shade at the far edge.
    QRadialGradient base(f.at(-0.3, -0.3), f.h * 1.6);
    base.setColorAt(0, mix(s, QColor(255, 236, 220), 0.3));
    base.setColorAt(0.45, s);
    base.setColorAt(0.8, warm(s, 112));
    base.setColorAt(1, warm(s, 128));
    p.setBrush(base);
    p.drawPath(face);

    p.save();
    p.setClipPath(face);
    // The key light is up on the left, so the right cheek turns into shade.
    QLinearGradient turn(f.at(0.25, 0), f.at(1.05, 0));
    turn.setColorAt(0, alpha(warm(s, 170), 0));
    turn.setColorAt(1, alpha(warm(s, 170), 150));
    p.setBrush(turn);
    p.drawRect(QRectF(f.at(0.2, -1.5), f.at(1.2, 1.2)));
    // A second ramp darkens the underside of the jaw, from v 0.72 down to the chin.
    QLinearGradient under(f.at(0, 0.72), f.at(0, 1.02));
    under.setColorAt(0, alpha(warm(s, 160), 0));
    under.setColorAt(1, alpha(warm(s, 160), 110));
    p.setBrush(under);
    p.drawRect(QRectF(f.at(-1.2, 0.7), f.at(1.2, 1.1)));
    // Eye sockets sit a little deeper than the brow and cheek.
    for (int side : {-1, 1})
        radialSpot(p, f.at(side * 0.4, -0.14), f.w * 0.34, alpha(warm(s, 135), 110));
    // Cheek colour is the skin mixed 55 percent towards a red, laid on at low alpha on both
    // cheeks.
    for (int side : {-1, 1})
        radialSpot(p, f.at(side * 0.5, 0.3), f.w * 0.3,
                   alpha(mix(s, QColor(235, 80, 90), 0.55), 70));
    for (int side : {-1, 1}) {
        // These are shadows at the jaw sides and temples. The jaw shadow is stronger on the right
        // (70) than on the left (45), again following the light.
        radialSpot(p, f.at(side * 0.78, 0.48), f.w * 0.32, alpha(warm(s, 150), side < 0 ? 45 : 70));
        radialSpot(p, f.at(side * 0.95, -0.45), f.w * 0.3, alpha(warm(s, 150), 50));
    }
    // Highlights keep the skin's own warmth; pure white would look ashen
    // on darker skin.
    const QColor shine = mix(s.lighter(160), QColor(255, 245, 235), 0.4);
    // Highlights go only on the forehead, left cheek and chin, the parts facing the key light.
    radialSpot(p, f.at(-0.25, -0.62), f.w * 0.45, alpha(shine, 80));
    radialSpot(p, f.at(-0.55, 0.12), f.w * 0.24, alpha(shine, 75));
    radialSpot(p, f.at(-0.08, 0.86), f.w * 0.16, alpha(shine, 60));
    p.restore();

    // The outline is stroked after restore() so it is not clipped, and half of its 0.5-pixel width
    // falls outside the face.
    stroke(p, face, alpha(warm(s, 220), 140), 0.5);
    rim(face);
}

void Portrait::freckles()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    Dice dice(11);
    p.setBrush(alpha(warm(m_look.skin, 150), 150));
    for (int i = 0; i < 46; ++i) {
        const double u = dice.between(-0.72, 0.72);
        // Subtracting 0.12·(1 − u²) arches the band over the nose. At u = 0, v lies in
        // −0.10..0.22; at u = ±0.72 it lies in about −0.04..0.28.
        const double v = dice.between(0.02, 0.34) - 0.12 * (1 - u * u);
        // The freckle radius is 0.3 output pixels, fixed rather than scaled by the frame, and the
        // dots are not clipped to the face.
        p.drawEllipse(f.at(u, v), 0.3, 0.3);
    }
}

void Portrait::ageLines()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const double age = m_look.age;
    const QColor line = warm(m_look.skin, 150);
    for (int side : {-1, 1}) {
        // Smile folds from the nose wings to the mouth corners.
        QPainterPath fold;
        fold.moveTo(f.at(side * 0.24, 0.3));
        fold.cubicTo(f.at(side * 0.4, 0.4), f.at(side * 0.45, 0.52), f.at(side * 0.45, 0.68));
        // Alpha grows with age. The smile folds are already faint at age 0 (alpha 40) and reach
        // 160 at age 1, while the under-eye bags start from 0.
        stroke(p, fold, alpha(line, int(40 + 120 * age)), 0.7);
        QPainterPath bag;
        bag.moveTo(f.at(side * 0.24, 0.03));
        bag.quadTo(f.at(side * 0.42, 0.12), f.at(side * 0.6, 0.0));
        stroke(p, bag, alpha(line, int(120 * age)), 0.5);
        // Crow's feet appear only above age 0.55. They are three short lines from the eye's outer
        // side, with start points 0.06 apart and end points 0.12 apart, so they fan out.
        if (age > 0.55) {
            for (int k = -1; k <= 1; ++k) {
                QPainterPath crow;
                crow.moveTo(f.at(side * 0.66, -0.1 + k * 0.06));
                crow.lineTo(f.at(side * 0.8, -0.1 + k * 0.12));
                stroke(p, crow, alpha(line, int(110 * age)), 0.4);
            }
        }
    }
    // Two forehead creases, 0.1 apart, appear only above age 0.45.
    if (age > 0.45) {
        for (int k = 0; k < 2; ++k) {
            QPainterPath crease;
            crease.moveTo(f.at(-0.45, -0.58 - k * 0.1));
            crease.quadTo(f.at(0, -0.64 - k * 0.1), f.at(0.45, -0.58 - k * 0.1));
            stroke(p, crease, alpha(line, int(90 * age)), 0.5);
        }
    }
}

void Portrait::eye(int side)
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    // side is −1 for the left eye and 1 for the right, and multiplying x offsets by it mirrors the
    // eye. a is the half-width and b a height unit, both scaled by eyeSize.
    const double ex = f.x(side * 0.4);
    const double ey = f.y(-0.1);
    const double a = 0.22 * f.w * m_look.eyeSize;
    const double b = 0.09 * f.h * m_look.eyeSize;
    // The inner corner sits 0.01·h below the centre and the outer 0.02·h above it, tilting the eye
    // slightly upward towards its outer end.
    const QPointF inner(ex - side * a, ey + 0.01 * f.h);
    const QPointF outer(ex + side * a, ey - 0.02 * f.h);

    QPainterPath upper;
    upper.moveTo(inner);
    // The upper lid's controls sit 1.9·b above the centre line and the lower lid's only 1.3·b
    // below it, so the almond is fuller on top.
    upper.cubicTo(QPointF(ex - side * a * 0.45, ey - 1.9 * b),
                  QPointF(ex + side * a * 0.5, ey - 1.9 * b), outer);
    QPainterPath almond = upper;
    almond.cubicTo(QPointF(ex + side * a * 0.4, ey + 1.3 * b),
                   QPointF(ex - side * a * 0.5, ey + 1.3 * b), inner);
    almond.closeSubpath();

    // The white is darker at the top, under the lid, and brightest just below the middle.
    QLinearGradient white(QPointF(ex, ey - 1.5 * b), QPointF(ex, ey + b));
    white.setColorAt(0, QColor(175, 165, 160));
    white.setColorAt(0.55, QColor(246, 243, 238));
    white.setColorAt(1, QColor(225, 220, 215));
    p.setBrush(white);
    p.drawPath(almond);

    p.save();
    // Clipping to the almond lets the lids cut off the top and bottom of the iris for any iris
    // size or gaze.
    p.setClipPath(almond);
    const double r = 0.118 * f.w * m_look.eyeSize;
    // gaze moves both irises by the same amount in the same direction, 0.3·a per unit of gaze, so
    // the two eyes look the same way.
    const QPointF iris(ex + m_look.gaze * a * 0.3, ey + 0.05 * b);
    // The gradient centre sits 0.3·r below the iris centre, so the iris is lightest in its lower
    // part.
    QRadialGradient g(iris + QPointF(0, 0.3 * r), r);
    g.setColorAt(0, m_look.iris.lighter(150));
    g.setColorAt(0.6, m_look.iris);
    g.setColorAt(1, m_look.iris.darker(220));
    p.setBrush(g);
    p.drawEllipse(iris, r, r);
    p.setBrush(QColor(12, 10, 10));
    p.drawEllipse(iris, r * 0.45, r * 0.45);
    // The lid shades the top of the eyeball.
    QLinearGradient lid(QPointF(ex, ey - 1.6 * b), QPointF(ex, ey - 0.2 * b));
    lid.setColorAt(0, QColor(40, 25, 20, 150));
    lid.setColorAt(1, QColor(40, 25, 20, 0));
    p.setBrush(lid);
    // The lid shadow comes after the iris and pupil but before the catchlights, so the catchlights
    // stay bright.
    p.drawRect(QRectF(ex - a, ey - 2 * b, 2 * a, 2 * b));
    p.setBrush(Qt::white);
    // The main catchlight sits up and to the left, towards the key light, with a fainter one down
    // and to the right.
    p.drawEllipse(iris + QPointF(-0.35 * r, -0.4 * r), r * 0.3, r * 0.3);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawEllipse(iris + QPointF(0.4 * r, 0.35 * r), r * 0.14, r * 0.14);
    p.restore();

    // The lash line is drawn outside the clip so it can run past the almond. Eyeliner makes it
    // darker and thicker (1.1 against 0.8) and adds a flick out and up from the outer corner.
    const QColor lash = m_look.eyeliner ? QColor(15, 10, 12) : QColor(45, 30, 25);
    stroke(p, upper, lash, m_look.eyeliner ? 1.1 : 0.8);
    if (m_look.eyeliner) {
        QPainterPath wing;
        wing.moveTo(outer);
        wing.lineTo(outer + QPointF(side * 0.1 * f.w, -0.05 * f.h));
        stroke(p, wing, lash, 0.8);
    }
    // The lower lid is rebuilt as its own open path with the almond's lower controls, because
    // stroking almond would redraw the upper lid as well.
    QPainterPath lower;
    lower.moveTo(outer);
    lower.cubicTo(QPointF(ex + side * a * 0.4, ey + 1.3 * b),
                  QPointF(ex - side * a * 0.5, ey + 1.3 * b), inner);
    stroke(p, lower, alpha(warm(m_look.skin, 190), 110), 0.4);
    // A paler copy of the upper lid, raised 0.07·h, draws the lid crease.
    stroke(p, upper.translated(0, -0.07 * f.h), alpha(warm(m_look.skin, 160), 120), 0.45);
}

void Portrait::brow(int side)
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    // browLift raises both brows, while browSkew raises the right brow and lowers the left by the
    // same amount. Example: lift 0 and skew 0.5 put the left brow at y(−0.335) and the right at
    // y(−0.405).
    const double by = f.y(-0.37 - (m_look.browLift + side * m_look.browSkew) * 0.07);
    // t is the brow's half-thickness at its inner end, scaled by browWeight.
    const double t = 0.05 * f.h * m_look.browWeight;
    const QPointF inner(f.x(side * 0.15), by + 0.02 * f.h);
    const QPointF peak(f.x(side * 0.46), by - 0.07 * f.h);
    const QPointF tip(f.x(side * 0.68), by + 0.03 * f.h);
    QPainterPath shape;
    // Two quadratics meet at the tip, one bowed through a control below the peak and one through a
    // control above it. The brow is 1.1·t thick at the inner end and tapers to a point at the
    // outer end.
    shape.moveTo(inner + QPointF(0, t * 0.55));
    shape.quadTo(peak + QPointF(0, t * 0.6), tip);
    shape.quadTo(peak - QPointF(0, t * 0.6), inner - QPointF(0, t * 0.55));
    shape.closeSubpath();
    // The brow is lighter at its inner end and darker towards the tip.
    QLinearGradient g(inner, tip);
    g.setColorAt(0, m_look.brows.lighter(115));
    g.setColorAt(0.35, m_look.brows);
    g.setColorAt(1, m_look.brows.darker(115));
    p.setBrush(g);
    p.drawPath(shape);
}

void Portrait::nose()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor s = m_look.skin;

    // The far side of the nose is in shade; the near side only hints at it.
    QPainterPath far;
    // The shaded side lies on positive x, away from the key light.
    far.moveTo(f.at(0.1, -0.1));
    far.cubicTo(f.at(0.14, 0.06), f.at(0.18, 0.16), f.at(0.24, 0.26));
    far.cubicTo(f.at(0.26, 0.32), f.at(0.2, 0.36), f.at(0.12, 0.33));
    far.cubicTo(f.at(0.12, 0.2), f.at(0.06, 0.05), f.at(0.03, -0.08));
    far.closeSubpath();
    p.setBrush(alpha(warm(s, 165), 120));
    p.drawPath(far);
    QPainterPath nearSide;
    nearSide.moveTo(f.at(-0.1, -0.04));
    nearSide.cubicTo(f.at(-0.14, 0.08), f.at(-0.16, 0.16), f.at(-0.2, 0.24));
    stroke(p, nearSide, alpha(warm(s, 150), 70), 0.6);
    QPainterPath bridgeLight;
    bridgeLight.moveTo(f.at(-0.03, -0.04));
    bridgeLight.lineTo(f.at(-0.04, 0.2));
    stroke(p, bridgeLight, alpha(mix(s.lighter(160), Qt::white, 0.4), 80), 1.0);

    // A soft shadow sits under the nose tip, nudged towards the shaded side.
    p.setBrush(alpha(warm(s, 170), 90));
    p.drawEllipse(f.at(0.04, 0.4), 0.2 * f.w, 0.05 * f.h);
    QPainterPath base;
    base.moveTo(f.at(-0.22, 0.27));
    base.cubicTo(f.at(-0.26, 0.36), f.at(-0.14, 0.38), f.at(-0.06, 0.35));
    base.quadTo(f.at(0, 0.38), f.at(0.06, 0.35));
    base.cubicTo(f.at(0.14, 0.38), f.at(0.26, 0.36), f.at(0.22, 0.27));
    // One stroke traces the nostril wings and the low arch between them, and two dark ellipses
    // after it form the nostril openings.
    stroke(p, base, alpha(warm(s, 200), 170), 0.6);
    for (int side : {-1, 1}) {
        p.setBrush(alpha(warm(s, 240), 190));
        p.drawEllipse(f.at(side * 0.1, 0.345), 0.06 * f.w, 0.025 * f.h);
    }
    // The highlight on the tip sits just left of centre.
    radialSpot(p, f.at(-0.03, 0.25), 0.11 * f.w, alpha(mix(s.lighter(170), Qt::white, 0.5), 150));

    // redNose paints a red ball over the nose already drawn. It has radius 0.21·w, is lit from the
    // upper left, carries a white gleam, and has a faint red glow of twice the radius centred a
    // little below it.
    if (m_look.redNose) {
        const QPointF c = f.at(0.0, 0.27);
        const double r = 0.21 * f.w;
        QRadialGradient ball(c + QPointF(-0.3 * r, -0.35 * r), r * 1.3);
        ball.setColorAt(0, QColor(255, 110, 90));
        ball.setColorAt(0.45, QColor(235, 10, 10));
        ball.setColorAt(1, QColor(120, 0, 0));
        p.setBrush(ball);
        p.drawEllipse(c, r, r);
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawEllipse(c + QPointF(-0.35 * r, -0.4 * r), 0.22 * r, 0.16 * r);
        radialSpot(p, c + QPointF(0, 0.4 * r), r * 2.0, QColor(255, 40, 30, 40));
    }
}

void Portrait::mouth()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor lip = m_look.lips;
    const QColor dark(70, 18, 22);
    // my is the mouth's vertical centre in frame units, and every mouth shape is built around it.
    const double my = 0.6;

    // Smile and Smirk are closed mouths. Smile raises both corners by 0.08, while Smirk leaves the
    // left corner level and raises the right by 0.12. Every other value falls through to the open
    // mouth below.
    if (m_look.mouth == Mouth::Smile || m_look.mouth == Mouth::Smirk) {
        const double liftLeft = m_look.mouth == Mouth::Smile ? 0.08 : 0.0;
        const double liftRight = m_look.mouth == Mouth::Smile ? 0.08 : 0.12;
        const QPointF left = f.at(-0.34, my - liftLeft);
        const QPointF right = f.at(0.34, my - liftRight);
        const QPointF middle = f.at(0, my + 0.04);
        // The lip line is a quadratic between the corners. through() picks its control so the line
        // passes through middle at my + 0.04, below the corners.
        const QPointF control = through(left, middle, right);

        QPainterPath upper;
        upper.moveTo(left);
        upper.cubicTo(f.at(-0.22, my - 0.1), f.at(-0.1, my - 0.12), f.at(0, my - 0.08));
        // The right half of the upper lip follows the raised right corner: its second control is
        // lifted by liftRight − 0.05 relative to the left's, which is 0.03 for Smile and 0.07 for
        // Smirk.
        upper.cubicTo(f.at(0.1, my - 0.12), f.at(0.22, my - 0.1 - liftRight + 0.05), right);
        // Closing along the same quadratic as the lip line makes the upper lip's lower edge match
        // the lower lip and the dark line exactly.
        upper.quadTo(control, left);
        p.setBrush(lip.darker(118));
        p.drawPath(upper);

        QPainterPath lower;
        lower.moveTo(left);
        lower.quadTo(control, right);
        lower.cubicTo(f.at(0.22, my + 0.16), f.at(-0.22, my + 0.16), left);
        QLinearGradient g(f.at(0, my), f.at(0, my + 0.15));
        g.setColorAt(0, lip);
        g.setColorAt(1, lip.darker(112));
        p.setBrush(g);
        p.drawPath(lower);
        // This puts a gleam on the lower lip, left of centre.
        radialSpot(p, f.at(-0.06, my + 0.08), 0.1 * f.w, QColor(255, 255, 255, 90));

        QPainterPath line;
        line.moveTo(left);
        line.quadTo(control, right);
        stroke(p, line, dark, 0.6);
        // Small creases tuck the raised corners into the cheeks.
        for (const QPointF &corner : {left, right}) {
            // out is −1 for the corner left of the face centre and 1 for the other, which turns
            // each crease outwards. Its offsets are output pixels, not frame units.
            const double out = corner.x() < f.x(0) ? -1 : 1;
            QPainterPath crease;
            crease.moveTo(corner + QPointF(out * 0.2, -0.5));
            crease.quadTo(corner + QPointF(out * 1.0, 0.2), corner + QPointF(out * 0.5, 1.0));
            stroke(p, crease, alpha(warm(m_look.skin, 170), 150), 0.45);
        }
        // This adds a shadow under the lower lip.
        radialSpot(p, f.at(0, my + 0.2), 0.16 * f.w, alpha(warm(m_look.skin, 170), 80));
        return;
    }

    // Open mouths: a dark opening with teeth, framed by lips.
    const bool grin = m_look.mouth == Mouth::Grin;
    // Grin opens wide, with raised corners and a shallow opening (top my, bottom my + 0.22). Other
    // open mouths are narrower and deeper, with half-width 0.24 and a span from my − 0.1 to my +
    // 0.36.
    const double side = grin ? 0.4 : 0.24;
    const double corner = grin ? my - 0.08 : my + 0.04;
    const double top = grin ? my + 0.0 : my - 0.1;
    const double bottom = grin ? my + 0.22 : my + 0.36;
    const QPointF left = f.at(-side, corner);
    const QPointF right = f.at(side, corner);
    QPainterPath opening;
    opening.moveTo(left);
    opening.cubicTo(f.at(-side * 0.5, top), f.at(side * 0.5, top), right);
    opening.cubicTo(f.at(side * 0.7, bottom), f.at(-side * 0.7, bottom), left);
    opening.closeSubpath();
    p.setBrush(dark);
    // The dark opening is filled first, and the teeth and tongue are then clipped to it.
    p.drawPath(opening);
    p.save();
    p.setClipPath(opening);
    QLinearGradient teeth(f.at(0, top), f.at(0, top + 0.14));
    teeth.setColorAt(0, QColor(252, 250, 244));
    teeth.setColorAt(1, QColor(205, 198, 190));
    p.setBrush(teeth);
    QPainterPath row;
    // The teeth band starts above the opening and extends past its corners. Its lower edge curves
    // at top + 0.14 for Grin or top + 0.08 otherwise, so under the clip only an upper row of teeth
    // shows.
    row.moveTo(f.at(-side - 0.1, corner - 0.1));
    row.lineTo(f.at(side + 0.1, corner - 0.1));
    row.lineTo(f.at(side + 0.1, corner + 0.04));
    row.cubicTo(f.at(side * 0.5, top + (grin ? 0.14 : 0.08)),
                f.at(-side * 0.5, top + (grin ? 0.14 : 0.08)), f.at(-side - 0.1, corner + 0.04));
    row.closeSubpath();
    p.drawPath(row);
    p.setBrush(QColor(185, 65, 78));
    // The tongue is an ellipse near the bottom of the opening.
    p.drawEllipse(f.at(0, bottom - 0.02), side * 0.65 * f.w, 0.09 * f.h);
    p.restore();

    // The lips are drawn after restore(), outside the clip, so they overlap the edge of the
    // opening. The upper lip's lower edge reuses the opening's top curve and the lower lip's upper
    // edge reuses its bottom curve, so lips and opening meet without gaps.
    const double lipUp = grin ? 0.06 : 0.08;
    QPainterPath upper;
    upper.moveTo(left);
    upper.cubicTo(f.at(-side * 0.6, top - lipUp), f.at(-0.1, top - lipUp - 0.03),
                  f.at(0, top - lipUp));
    upper.cubicTo(f.at(0.1, top - lipUp - 0.03), f.at(side * 0.6, top - lipUp), right);
    upper.cubicTo(f.at(side * 0.5, top), f.at(-side * 0.5, top), left);
    upper.closeSubpath();
    p.setBrush(lip.darker(115));
    p.drawPath(upper);
    const double lipDown = grin ? 0.08 : 0.1;
    QPainterPath lower;
    lower.moveTo(left);
    lower.cubicTo(f.at(-side * 0.7, bottom), f.at(side * 0.7, bottom), right);
    lower.cubicTo(f.at(side * 0.75, bottom + lipDown), f.at(-side * 0.75, bottom + lipDown), left);
    lower.closeSubpath();
    QLinearGradient g(f.at(0, bottom - 0.05), f.at(0, bottom + 0.1));
    g.setColorAt(0, lip);
    g.setColorAt(1, lip.darker(115));
    p.setBrush(g);
    p.drawPath(lower);
    radialSpot(p, f.at(-0.08, bottom - 0.01), 0.08 * f.w, QColor(255, 255, 255, 100));
    radialSpot(p, f.at(0, bottom + 0.16), 0.16 * f.w, alpha(warm(m_look.skin, 170), 70));
}

void Portrait::beard()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    const QColor h = m_look.hair;
    // The stubble region runs from the cheeks down past the chin and is cut along the upper lip at
    // v 0.44.
    if (m_look.beard == Beard::Stubble) {
        QPainterPath jaw;
        jaw.moveTo(f.at(-1.1, 0.05));
        jaw.cubicTo(f.at(-0.7, 0.35), f.at(-0.45, 0.38), f.at(-0.25, 0.44));
        jaw.lineTo(f.at(0.25, 0.44));
        jaw.cubicTo(f.at(0.45, 0.38), f.at(0.7, 0.35), f.at(1.1, 0.05));
        jaw.lineTo(f.at(1.2, 1.3));
        jaw.lineTo(f.at(-1.2, 1.3));
        jaw.closeSubpath();
        // Intersecting with the face keeps the tint and the dots off the neck and background.
        const QPainterPath area = jaw.intersected(facePath());
        p.setBrush(alpha(mix(h.darker(140), warm(m_look.skin, 140), 0.5), 60));
        p.drawPath(area);
        Dice dice(5);
        p.setBrush(alpha(h.darker(170), 110));
        // These are 320 random candidate points over the lower face, and only those inside area
        // are drawn.
        for (int i = 0; i < 320; ++i) {
            const QPointF dot = f.at(dice.between(-1, 1), dice.between(0.3, 1.05));
            if (area.contains(dot))
                p.drawEllipse(dot, 0.18, 0.18);
        }
        return;
    }
    // Any other beard value draws nothing here; moustache() handles Moustache and Full.
    if (m_look.beard != Beard::Full)
        return;
    QPainterPath full;
    // The full beard runs from the temples to a point at v 1.42, below the chin at 1.02. Its inner
    // edge leaves the cheeks bare above a curve that meets the upper-lip line at v 0.42.
    full.moveTo(f.at(-1.02, -0.15));
    full.cubicTo(f.at(-1.12, 0.7), f.at(-0.8, 1.35), f.at(0, 1.42));
    full.cubicTo(f.at(0.8, 1.35), f.at(1.12, 0.7), f.at(1.02, -0.15));
    full.lineTo(f.at(0.9, -0.15));
    full.cubicTo(f.at(0.85, 0.3), f.at(0.6, 0.34), f.at(0.28, 0.42));
    full.lineTo(f.at(-0.28, 0.42));
    full.cubicTo(f.at(-0.6, 0.34), f.at(-0.85, 0.3), f.at(-0.9, -0.15));
    full.closeSubpath();
    QLinearGradient g(f.at(-1, 0), f.at(1, 1.4));
    g.setColorAt(0, h.lighter(125));
    g.setColorAt(0.5, h);
    g.setColorAt(1, h.darker(160));
    p.setBrush(g);
    p.drawPath(full);
    p.save();
    p.setClipPath(full);
    Dice dice(9);
    for (int i = 0; i < 140; ++i) {
        // The beard gets 140 strands at random places, each curving down 2.4 output pixels. Each
        // strand's end is pulled towards the face centre by 8 percent of its distance from it, and
        // odd and even strands alternate light and dark.
        const QPointF start = f.at(dice.between(-1.1, 1.1), dice.between(-0.1, 1.4));
        const double bend = dice.between(-0.6, 0.6);
        QPainterPath hair;
        hair.moveTo(start);
        hair.quadTo(start + QPointF(bend, 1.2),
                    start + QPointF(bend * 0.5 - (start.x() - f.x(0)) * 0.08, 2.4));
        stroke(p, hair, i % 2 ? alpha(h.lighter(150), 90) : alpha(h.darker(170), 110), 0.35);
    }
    p.restore();
    stroke(p, full, alpha(h.darker(200), 120), 0.5);
    // The lips sit in a shadowed gap in the beard.
    p.setBrush(QColor(40, 20, 15, 160));
    // head() calls mouth() after beard(), so the lips are painted over this shadow.
    p.drawEllipse(f.at(0, 0.66), 0.4 * f.w, 0.17 * f.h);
}

void Portrait::moustache()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    // It is drawn for both Moustache and Full, so a full beard always carries a moustache on top.
    if (m_look.beard != Beard::Moustache && m_look.beard != Beard::Full)
        return;
    const QColor h = m_look.hair;
    QPainterPath shape;
    // Two wings meet in the middle, at v 0.42 on top and 0.55 below, and their tips droop to ±0.48
    // at v 0.66.
    shape.moveTo(f.at(0, 0.42));
    shape.cubicTo(f.at(0.22, 0.38), f.at(0.44, 0.46), f.at(0.48, 0.66));
    shape.cubicTo(f.at(0.36, 0.56), f.at(0.2, 0.54), f.at(0, 0.55));
    shape.cubicTo(f.at(-0.2, 0.54), f.at(-0.36, 0.56), f.at(-0.48, 0.66));
    shape.cubicTo(f.at(-0.44, 0.46), f.at(-0.22, 0.38), f.at(0, 0.42));
    QLinearGradient g(f.at(-0.5, 0.4), f.at(0.5, 0.66));
    g.setColorAt(0, h.lighter(140));
    g.setColorAt(0.5, h);
    g.setColorAt(1, h.darker(160));
    p.setBrush(g);
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    // Thirteen strands fan outwards, starting 0.06 apart and ending 0.09 apart. k % 2 is nonzero
    // for odd k of either sign, so the shades also alternate across the centre.
    for (int k = -6; k <= 6; ++k) {
        QPainterPath hair;
        hair.moveTo(f.at(k * 0.06, 0.42));
        hair.lineTo(f.at(k * 0.09, 0.62));
        stroke(p, hair, k % 2 ? alpha(h.lighter(170), 90) : alpha(h.darker(180), 110), 0.3);
    }
    p.restore();
    stroke(p, shape, alpha(h.darker(220), 150), 0.4);
}

void Portrait::glasses()
{
    QPainter &p = m_painter;
    const FaceFrame &f = m_frame;
    if (m_look.glasses == Glasses::None)
        return;
    QPainterPath lenses;
    QColor frame(35, 35, 40);
    double weight = 0.8;
    // Rectangular keeps the dark default frame, and each lens is a rounded rectangle 0.64 wide
    // centred at ±0.42.
    if (m_look.glasses == Glasses::Rectangular) {
        for (int side : {-1, 1})
            lenses.addRoundedRect(
                QRectF(f.at(side * 0.42 - 0.32, -0.25), f.at(side * 0.42 + 0.32, 0.08)), 0.1 * f.w,
                0.1 * f.w);
    } else if (m_look.glasses == Glasses::Round) {
        frame = QColor(196, 152, 62);
        weight = 0.7;
        for (int side : {-1, 1})
            lenses.addEllipse(f.at(side * 0.42, -0.09), 0.31 * f.w, 0.31 * f.w);
    } else {
        frame = QColor(205, 170, 90);
        weight = 0.6;
        for (int side : {-1, 1}) {
            QPainterPath drop;
            drop.moveTo(f.at(side * 0.1, -0.27));
            drop.cubicTo(f.at(side * 0.4, -0.31), f.at(side * 0.75, -0.31),
                         f.at(side * 0.86, -0.25));
            drop.cubicTo(f.at(side * 0.92, 0.0), f.at(side * 0.7, 0.16), f.at(side * 0.45, 0.14));
            drop.cubicTo(f.at(side * 0.2, 0.12), f.at(side * 0.08, 0.0), f.at(side * 0.1, -0.27));
            drop.closeSubpath();
            lenses.addPath(drop);
        }
        QLinearGradient tint(f.at(0, -0.3), f.at(0, 0.15));
        tint.setColorAt(0, QColor(20, 22, 28, 250));
        tint.setColorAt(1, QColor(80, 60, 45, 235));
        p.setBrush(tint);
        p.drawPath(lenses);
    }
    p.save();
    p.setClipPath(lenses);
    // Inside the lenses go a faint white wash and a slanted glint per lens, both stronger on the
    // Aviator's dark glass.
    p.setBrush(QColor(255, 255, 255, m_look.glasses == Glasses::Aviator ? 30 : 22));
    p.drawPath(lenses);
    for (int side : {-1, 1}) {
        QPainterPath glint;
        const double u = side * 0.42;
        glint.moveTo(f.at(u - 0.3, -0.05));
        glint.lineTo(f.at(u - 0.05, -0.3));
        glint.lineTo(f.at(u + 0.08, -0.3));
        glint.lineTo(f.at(u - 0.25, 0.05));
        glint.closeSubpath();
        p.setBrush(QColor(255, 255, 255, m_look.glasses == Glasses::Aviator ? 110 : 70));
        p.drawPath(glint);
    }
    if (m_look.glasses == Glasses::Aviator && m_look.rim.isValid()) {
        // Dark lenses mirror the stage lights.
        for (int side : {-1, 1})
            radialSpot(p, f.at(side * 0.42 + 0.2, -0.02), 0.3 * f.w, alpha(m_look.rim, 170));
    }
    p.restore();
    // Frames are stroked after restore(), so the full line width shows on both sides of the lens
    // edge.
    stroke(p, lenses, frame, weight);
    QPainterPath bridge;
    // The bridge arc sits higher for Aviator, which also gets a straight bar across the top.
    const double top = m_look.glasses == Glasses::Aviator ? -0.26 : -0.16;
    bridge.moveTo(f.at(-0.1, top + 0.04));
    bridge.quadTo(f.at(0, top - 0.04), f.at(0.1, top + 0.04));
    if (m_look.glasses == Glasses::Aviator) {
        bridge.moveTo(f.at(-0.12, -0.27));
        bridge.lineTo(f.at(0.12, -0.27));
    }
    QPainterPath arms;
    // Temple arms run from each lens's outer side out to the face sides at ±1.0.
    arms.moveTo(f.at(-0.74, -0.2));
    arms.lineTo(f.at(-1.0, -0.14));
    arms.moveTo(f.at(0.74, -0.2));
    arms.lineTo(f.at(1.0, -0.14));
    stroke(p, bridge, frame, weight);
    stroke(p, arms, frame, weight);
    // Only frames that differ from the dark default, here the Round and teardrop styles, get a
    // pale highlight offset up and to the left by 0.25 output pixels.
    if (frame != QColor(35, 35, 40))
        stroke(p, lenses.translated(-0.25, -0.25), QColor(255, 240, 200, 120), 0.3);
}
