/*
 * Draws backdrops and props into a QPainter owned by the caller, sized by m_size in that painter's
 * units. Each backdrop is painted by a lambda through blurred(), which renders it on a coarser
 * off-screen image and stretches that back over the target. Backgrounds therefore come out soft,
 * while props drawn straight on m_p stay sharp. Each prop saves the painter, moves and rotates it
 * into its own local axes, draws around the origin and restores. The guitar and bass also call
 * neck(), which relies on the transform they leave, neither saves nor restores, and leaves its
 * brush set.
 */
#include "stage.h"

#include "dice.h"
#include "shade.h"

#include <QImage>
#include <QPainterPath>
#include <QtMath>

namespace {

void folds(QPainter &p, const QRectF &area, double period, int depth)
{
    // The gradient runs mostly along x with a slight tilt, and ReflectSpread mirrors it every
    // period, so the bands repeat every 2·period units. Example: period 13 and depth 90 give white
    // at alpha 45 at x 0, clear at 6.5, black at alpha 90 at 13, and white again at 26.
    QLinearGradient g(0, 0, period, period * 0.1);
    g.setSpread(QGradient::ReflectSpread);
    g.setColorAt(0, QColor(255, 255, 255, depth / 2));
    g.setColorAt(0.5, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, depth));
    p.setBrush(g);
    p.drawRect(area);
}

} // namespace

Stage::Stage(QPainter &painter, QSize size) : m_p(painter), m_size(size) {}

void Stage::blurred(int factor, const std::function<void(QPainter &)> &draw)
{
    // Detail is limited to 2/factor pixels per unit of m_size: factor 2 renders at that size and
    // factor 3 at two thirds of it. The + 1 covers what integer division drops. Example: m_size
    // 100×120 with factor 3 gives a 67×81 image, drawn back over 100.5×121.5 units.
    QImage small(m_size.width() * 2 / factor + 1, m_size.height() * 2 / factor + 1,
                 QImage::Format_ARGB32_Premultiplied);
    // Black goes under the drawing, so anything draw leaves transparent comes out black.
    small.fill(Qt::black);
    {
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by 2/factor lets each draw callback use the same units as m_size.
        p.scale(2.0 / factor, 2.0 / factor);
        p.setPen(Qt::NoPen);
        draw(p);
    }
    m_p.save();
    // Smooth filtering while stretching turns the low resolution into blur rather than blocks, and
    // restore() undoes the setting.
    m_p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_p.drawImage(QRectF(0, 0, small.width() * factor / 2.0, small.height() * factor / 2.0), small);
    m_p.restore();
}

void Stage::flag()
{
    const QSizeF s = m_size;
    blurred(3, [s](QPainter &p) {
        // A pale field is crossed by a blue horizontal band at 34–51 percent of the height and a
        // vertical one at 14–29 percent of the width. Soft folds and a halo then brighten the
        // upper middle and darken the edges.
        p.fillRect(QRectF(QPointF(0, 0), s), QColor(236, 240, 246));
        const QColor blue(0, 60, 150);
        p.fillRect(QRectF(0, s.height() * 0.34, s.width(), s.height() * 0.17), blue);
        p.fillRect(QRectF(s.width() * 0.14, 0, s.width() * 0.15, s.height()), blue);
        folds(p, QRectF(QPointF(0, 0), s), 13, 90);
        QRadialGradient halo(s.width() * 0.55, s.height() * 0.35, s.width() * 0.7);
        halo.setColorAt(0, QColor(255, 255, 255, 60));
        halo.setColorAt(1, QColor(0, 0, 20, 120));
        p.setBrush(halo);
        p.drawRect(QRectF(QPointF(0, 0), s));
    });
}

void Stage::bookshelf()
{
    const QSizeF s = m_size;
    blurred(3, [s](QPainter &p) {
        p.fillRect(QRectF(QPointF(0, 0), s), QColor(92, 58, 34));
        const QList<QColor> spines = {
            QColor(130, 30, 30),   QColor(30, 50, 100), QColor(40, 90, 60), QColor(190, 150, 70),
            QColor(220, 210, 185), QColor(90, 40, 70),  QColor(160, 80, 40)};
        Dice dice(41);
        const double shelf = s.height() * 0.3;
        // Boards are one shelf (30 percent of the height) apart, starting at 0.8 shelf, and rows
        // continue past the bottom. Example: height 120 gives shelf 36 and boards at 28.8, 64.8,
        // 100.8 and 136.8. The last board is off the canvas, but its books still reach up to about
        // y 106.
        for (double base = shelf * 0.8; base < s.height() + shelf; base += shelf) {
            // Each row starts 2 units left of the edge so the first spine is cut off. Books 2.5–6
            // wide with 0.3 gaps are added until one passes the right edge.
            double x = -2;
            while (x < s.width()) {
                const double width = dice.between(2.5, 6);
                const double height = shelf * dice.between(0.6, 0.85);
                // The % keeps the index in range even when the product reaches spines.size().
                const QColor c = spines[int(dice.next() * spines.size()) % spines.size()];
                QLinearGradient g(x, 0, x + width, 0);
                g.setColorAt(0, c.lighter(130));
                g.setColorAt(1, c.darker(150));
                p.setBrush(g);
                p.drawRect(QRectF(x, base - height, width, height));
                x += width + 0.3;
            }
            // Each board is a dark plank with a thin lighter strip along its top edge, at the
            // books' base.
            p.fillRect(QRectF(0, base, s.width(), shelf * 0.12), QColor(60, 36, 20));
            p.fillRect(QRectF(0, base, s.width(), shelf * 0.03), QColor(140, 95, 60));
        }
        // A warm light from the upper left darkens towards the far corners.
        QRadialGradient lamp(s.width() * 0.2, s.height() * 0.15, s.width() * 0.9);
        lamp.setColorAt(0, QColor(255, 220, 160, 90));
        lamp.setColorAt(1, QColor(0, 0, 0, 140));
        p.setBrush(lamp);
        p.drawRect(QRectF(QPointF(0, 0), s));
    });
}

void Stage::curtain(const QColor &velvet)
{
    const QSizeF s = m_size;
    blurred(2, [s, velvet](QPainter &p) {
        p.fillRect(QRectF(QPointF(0, 0), s), velvet);
        // The curtain folds are narrower and deeper than the flag's: period 9 and depth 170.
        folds(p, QRectF(QPointF(0, 0), s), 9, 170);
        QRadialGradient glow(s.width() * 0.5, s.height() * 0.4, s.width() * 0.75);
        glow.setColorAt(0, QColor(255, 200, 150, 70));
        glow.setColorAt(1, QColor(0, 0, 0, 150));
        p.setBrush(glow);
        p.drawRect(QRectF(QPointF(0, 0), s));
    });
}

void Stage::blinds()
{
    const QSizeF s = m_size;
    blurred(2, [s](QPainter &p) {
        QLinearGradient sky(0, 0, 0, s.height());
        sky.setColorAt(0, QColor(170, 205, 235));
        sky.setColorAt(1, QColor(225, 235, 240));
        p.fillRect(QRectF(QPointF(0, 0), s), sky);
        // Slats 3.6 units tall repeat every 5 units, leaving 1.4-unit strips of sky between them.
        for (double y = 2; y < s.height(); y += 5) {
            QLinearGradient slat(0, y, 0, y + 3.6);
            slat.setColorAt(0, QColor(250, 250, 245));
            slat.setColorAt(1, QColor(180, 182, 178));
            p.setBrush(slat);
            p.drawRect(QRectF(0, y, s.width(), 3.6));
        }
        // A wall strip covers the right 22 percent, with a darker edge line.
        p.fillRect(QRectF(s.width() * 0.78, 0, s.width() * 0.22, s.height()),
                   QColor(205, 200, 185));
        p.fillRect(QRectF(s.width() * 0.78, 0, 1.5, s.height()), QColor(150, 145, 135));
        QRadialGradient sun(s.width() * 0.25, s.height() * 0.2, s.width() * 0.8);
        sun.setColorAt(0, QColor(255, 250, 220, 90));
        sun.setColorAt(1, QColor(40, 50, 60, 90));
        p.setBrush(sun);
        p.drawRect(QRectF(QPointF(0, 0), s));
        Dice dice(7);
        // Eighteen leaves cluster at the right, some past the edge. Each rotates about its base,
        // because the ellipse sits 6 units above the rotation point, and its green channel varies
        // between 90 and 140.
        for (int i = 0; i < 18; ++i) {
            const QPointF c(s.width() * dice.between(0.82, 1.05),
                            s.height() * dice.between(0.45, 1.0));
            p.save();
            p.translate(c);
            p.rotate(dice.between(-70, 70));
            p.setBrush(QColor(40, int(dice.between(90, 140)), 50));
            p.drawEllipse(QPointF(0, -6), 2.6, 7);
            p.restore();
        }
    });
}

void Stage::spotlights(const QColor &top, const QColor &bottom, const QList<QColor> &beams)
{
    const QSizeF s = m_size;
    blurred(2, [s, top, bottom, beams](QPainter &p) {
        QLinearGradient g(0, 0, 0, s.height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(QRectF(QPointF(0, 0), s), g);
        Dice dice(53);
        // Fourteen blurred discs take their colours in turn from beams by i % beams.size().
        for (int i = 0; i < 14; ++i) {
            const QPointF c(s.width() * dice.next(), s.height() * dice.between(0.1, 0.8));
            const double r = dice.between(2, 6);
            QRadialGradient bokeh(c, r);
            const QColor tint = beams[i % beams.size()];
            bokeh.setColorAt(0, alpha(tint.lighter(150), 110));
            bokeh.setColorAt(0.8, alpha(tint, 70));
            bokeh.setColorAt(1, alpha(tint, 0));
            p.setBrush(bokeh);
            p.drawEllipse(c, r, r);
        }
        for (int i = 0; i < beams.size(); ++i) {
            // Beam sources are spread evenly across the middle 80 percent of the width, 8 units
            // above the top. Each cone leans towards the opposite side by (t − 0.5)·w·(−0.9).
            // Example: three beams and width 100 give sources at x 23.3, 50 and 76.7, leaning +30,
            // 0 and −30.
            const double t = (i + 0.5) / beams.size();
            const QPointF source(s.width() * (0.1 + 0.8 * t), -8);
            const double lean = (t - 0.5) * s.width() * -0.9;
            QPainterPath cone;
            // Each cone is 4 units wide at its source and 40 at the bottom edge.
            cone.moveTo(source + QPointF(-2, 0));
            cone.lineTo(source + QPointF(2, 0));
            cone.lineTo(QPointF(source.x() + lean + 20, s.height()));
            cone.lineTo(QPointF(source.x() + lean - 20, s.height()));
            cone.closeSubpath();
            // The light fades along the cone's axis, from bright at the lamp to clear at the
            // bottom.
            QLinearGradient light(source, QPointF(source.x() + lean, s.height()));
            light.setColorAt(0, alpha(beams[i].lighter(160), 200));
            light.setColorAt(1, alpha(beams[i], 0));
            p.setBrush(light);
            p.drawPath(cone);
            // The lamp glow is centred 8 below the source, right on the top edge, so only its
            // lower half shows.
            QRadialGradient lamp(source + QPointF(0, 8), 10);
            lamp.setColorAt(0, QColor(255, 255, 255, 230));
            lamp.setColorAt(0.3, alpha(beams[i].lighter(150), 160));
            lamp.setColorAt(1, alpha(beams[i], 0));
            p.setBrush(lamp);
            p.drawEllipse(source + QPointF(0, 8), 10, 10);
        }
    });
}

void Stage::drumsticks()
{
    const double w = m_size.width();
    const double h = m_size.height();
    // The two sticks cross in an X. Each starts below the bottom edge on one side and ends at 0.6
    // of the height near the opposite side.
    const QList<QLineF> sticks = {QLineF(w * 0.2, h * 1.05, w * 0.96, h * 0.6),
                                  QLineF(w * 0.8, h * 1.05, w * 0.04, h * 0.6)};
    for (const QLineF &line : sticks) {
        m_p.save();
        m_p.translate(line.p1());
        // QLineF::angle() counts counter-clockwise with y up. Rotating by its negative in the
        // painter's y-down space lays local +x along the stick, so the shape is drawn along x from
        // 0 to length.
        m_p.rotate(-line.angle());
        const double length = line.length();
        QPainterPath stick;
        // The stick tapers from half-width 1.5 at the butt to 1.2 at three quarters of its length,
        // and to 0.5 just before the tip.
        stick.moveTo(0, -1.5);
        stick.lineTo(length * 0.75, -1.2);
        stick.quadTo(length * 0.95, -0.6, length - 1.4, -0.5);
        stick.lineTo(length - 1.4, 0.5);
        stick.quadTo(length * 0.95, 0.6, length * 0.75, 1.2);
        stick.lineTo(0, 1.5);
        stick.closeSubpath();
        m_p.setBrush(QColor(0, 0, 0, 90));
        // The shadow offset is applied in the stick's own rotated axes, so it follows each stick's
        // direction.
        m_p.drawPath(stick.translated(0.5, 1.2));
        QLinearGradient wood(0, -1.5, 0, 1.5);
        wood.setColorAt(0, QColor(250, 225, 170));
        wood.setColorAt(0.4, QColor(215, 170, 105));
        wood.setColorAt(1, QColor(120, 75, 35));
        m_p.setBrush(wood);
        m_p.drawPath(stick);
        QRadialGradient tip(QPointF(length - 1.6, -0.4), 1.8);
        tip.setColorAt(0, QColor(255, 245, 220));
        tip.setColorAt(1, QColor(170, 120, 70));
        m_p.setBrush(tip);
        m_p.drawEllipse(QPointF(length - 1.4, 0), 1.5, 1.0);
        m_p.restore();
    }
}

// The caller must already have placed x 0 at the body joint; guitar() and bass() call this inside
// their own save()/restore(), which also undoes the brush it leaves.
void Stage::neck(double length, double width, int strings, int frets)
{
    // The neck runs from the body along negative x.
    m_p.setBrush(QColor(0, 0, 0, 100));
    m_p.drawRect(QRectF(-length, -width / 2 + 0.8, length, width));
    QLinearGradient maple(0, -width / 2, 0, width / 2);
    maple.setColorAt(0, QColor(90, 55, 35));
    maple.setColorAt(0.5, QColor(60, 35, 22));
    maple.setColorAt(1, QColor(35, 20, 12));
    m_p.setBrush(maple);
    m_p.drawRect(QRectF(-length, -width / 2, length, width));
    for (int i = 1; i <= frets; ++i) {
        // Fret positions follow a geometric series offset 6 units from the body end. With length
        // 110, the first fret is at x −15.7 and the twelfth at about −79.6, and the gaps shrink
        // from about 8.8 to 3.5 units.
        const double x = -length * (1 - std::pow(0.944, i * 1.6)) - 6;
        m_p.fillRect(QRectF(x, -width / 2, 0.45, width), QColor(225, 225, 215));
        // Inlay dots sit on frets 3, 5, 7 and 9, 2.4 units to the body side of each fret.
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            m_p.setBrush(QColor(240, 235, 220));
            m_p.drawEllipse(QPointF(x + 2.4, 0), 0.7, 0.7);
        }
    }
    for (int i = 0; i < strings; ++i) {
        // Strings are spaced evenly across the width and get thicker with i. They run 40 units
        // past x 0, so they cross onto the body.
        const double y = -width / 2 + width * (i + 0.5) / strings;
        m_p.fillRect(QRectF(-length, y - 0.13 - i * 0.02, length + 40, 0.26 + i * 0.04),
                     QColor(230, 230, 225, 230));
    }
}

void Stage::guitar(QPointF body, double degrees, const QColor &finish)
{
    m_p.save();
    m_p.translate(body);
    m_p.rotate(degrees);
    QPainterPath shape;
    // The body is the union of a large lower bout and a smaller upper bout, so its shadow,
    // gradient and pickguard clip all use one outline.
    shape.addEllipse(QPointF(10, 0), 22, 20);
    QPainterPath upper;
    upper.addEllipse(QPointF(-12, 0), 15, 16);
    shape = shape.united(upper);
    m_p.setBrush(QColor(0, 0, 0, 120));
    m_p.drawPath(shape.translated(1, 1.5));
    QRadialGradient burst(QPointF(2, -3), 28);
    burst.setColorAt(0, finish.lighter(170));
    burst.setColorAt(0.5, finish);
    burst.setColorAt(0.9, finish.darker(250));
    burst.setColorAt(1, QColor(20, 5, 5));
    m_p.setBrush(burst);
    m_p.drawPath(shape);
    QPainterPath guard;
    guard.addEllipse(QPointF(-6, 6), 11, 8);
    m_p.setBrush(QColor(245, 240, 230));
    // Intersecting with the body keeps the pickguard from overhanging its edge.
    m_p.drawPath(guard.intersected(shape));
    // There are two pickups with six pole pieces each, followed by the bridge bar at x 6.
    for (double x : {-16.0, -4.0}) {
        m_p.setBrush(QColor(30, 30, 30));
        m_p.drawRoundedRect(QRectF(x, -4.5, 5, 9), 1, 1);
        m_p.setBrush(QColor(200, 200, 200));
        for (int k = 0; k < 6; ++k)
            m_p.drawEllipse(QPointF(x + 2.5, -3.6 + k * 1.45), 0.4, 0.4);
    }
    m_p.fillRect(QRectF(6, -5, 2.2, 10), QColor(60, 60, 60));
    QPainterPath gleam;
    gleam.moveTo(-18, -13);
    gleam.quadTo(-4, -19, 14, -18);
    stroke(m_p, gleam, QColor(255, 255, 255, 150), 1.0);
    // This moves the origin 3 units inside the upper bout's left edge at −27, so the neck overlaps
    // the body. Its strings, which end at x 16 in body coordinates, cross both pickups and the
    // bridge.
    m_p.translate(-24, 0);
    neck(110, 6, 6, 12);
    m_p.restore();
}

void Stage::bass(QPointF body, double degrees)
{
    m_p.save();
    m_p.translate(body);
    m_p.rotate(degrees);
    QPainterPath shape;
    shape.addEllipse(QPointF(8, 0), 22, 20);
    QPainterPath horn;
    horn.moveTo(-6, -14);
    horn.cubicTo(-24, -24, -34, -18, -30, -12);
    horn.cubicTo(-22, -8, -12, -6, -6, 0);
    horn.closeSubpath();
    // A horn joined to the round body gives the bass its longer upper outline.
    shape = shape.united(horn);
    QRadialGradient wood(QPointF(0, -4), 30);
    wood.setColorAt(0, QColor(250, 210, 130));
    wood.setColorAt(0.6, QColor(200, 120, 40));
    wood.setColorAt(1, QColor(70, 30, 10));
    m_p.setBrush(wood);
    m_p.drawPath(shape);
    m_p.setBrush(QColor(25, 25, 25));
    m_p.drawRoundedRect(QRectF(-6, -5, 4, 10), 1, 1);
    QPainterPath gleam;
    gleam.moveTo(-14, -12);
    gleam.quadTo(0, -19, 16, -17);
    stroke(m_p, gleam, QColor(255, 255, 255, 150), 1.0);
    // After this shift the neck spans x −100..0, and the headstock below continues from −100 to
    // about −130.
    m_p.translate(-20, 0);
    neck(100, 5.5, 4, 10);
    // Headstock with four tuners along its top edge.
    QPainterPath head;
    head.moveTo(-100, -2.9);
    head.lineTo(-126, -4.5);
    head.quadTo(-130, -1, -126, 3.2);
    head.lineTo(-100, 2.9);
    head.closeSubpath();
    QLinearGradient black(0, -4, 0, 4);
    black.setColorAt(0, QColor(80, 80, 85));
    black.setColorAt(1, QColor(15, 15, 18));
    m_p.setBrush(black);
    m_p.drawPath(head);
    for (int k = 0; k < 4; ++k) {
        m_p.setBrush(QColor(215, 215, 220));
        // Four tuner pegs step 5.5 units along the headstock and slightly upward, each with a post
        // reaching down to the edge.
        m_p.drawEllipse(QPointF(-105 - k * 5.5, -4.9 - k * 0.15), 1.4, 1.4);
        m_p.fillRect(QRectF(-105.5 - k * 5.5, -4.5, 1, 3), QColor(180, 180, 185));
    }
    m_p.restore();
}

void Stage::microphone(QPointF head, double degrees)
{
    m_p.save();
    m_p.translate(head);
    m_p.rotate(degrees);
    QPainterPath body;
    // The handle runs along +x from the ball and tapers from half-height 3.4 to 2.4. head is the
    // ball's centre, and degrees turns the handle.
    body.moveTo(6, -3.4);
    body.lineTo(40, -2.4);
    body.lineTo(40, 2.4);
    body.lineTo(6, 3.4);
    body.closeSubpath();
    m_p.setBrush(QColor(0, 0, 0, 110));
    m_p.drawPath(body.translated(0.8, 1.2));
    QLinearGradient black(0, -3.4, 0, 3.4);
    black.setColorAt(0, QColor(110, 110, 120));
    black.setColorAt(0.3, QColor(40, 40, 45));
    black.setColorAt(1, QColor(10, 10, 12));
    m_p.setBrush(black);
    m_p.drawPath(body);
    QLinearGradient chrome(0, -4, 0, 4);
    chrome.setColorAt(0, QColor(255, 255, 255));
    chrome.setColorAt(0.5, QColor(150, 150, 160));
    chrome.setColorAt(1, QColor(60, 60, 70));
    m_p.setBrush(chrome);
    // A chrome ring joins the handle to the ball.
    m_p.drawRect(QRectF(4.5, -4.0, 2.8, 8.0));
    const double r = 6.2;
    QRadialGradient ball(QPointF(-2, -2.5), r * 1.4);
    ball.setColorAt(0, QColor(235, 235, 240));
    ball.setColorAt(0.5, QColor(130, 130, 140));
    ball.setColorAt(1, QColor(30, 30, 35));
    m_p.setBrush(ball);
    m_p.drawEllipse(QPointF(0, 0), r, r);
    QPainterPath grille;
    grille.addEllipse(QPointF(0, 0), r, r);
    // The nested save() drops the grille clip before the highlight, while the outer restore()
    // still undoes the translate and rotate.
    m_p.save();
    m_p.setClipPath(grille);
    // Grid lines run every 1.1 units in both directions, clipped to the ball.
    for (double k = -r; k <= r; k += 1.1) {
        m_p.fillRect(QRectF(k, -r, 0.25, 2 * r), QColor(20, 20, 25, 120));
        m_p.fillRect(QRectF(-r, k, 2 * r, 0.25), QColor(20, 20, 25, 120));
    }
    m_p.restore();
    m_p.setBrush(QColor(255, 255, 255, 200));
    m_p.drawEllipse(QPointF(-2.4, -2.8), 1.3, 0.9);
    m_p.restore();
}
