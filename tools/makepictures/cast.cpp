/*
 * Each function paints one invented character into a true-colour portrait and returns it at
 * `scale` times its button size. It first fills a Look with colours and feature choices and fixes
 * a FaceFrame, the face position and size that every later shape is placed against. The drawing
 * order is the same in every function and is what layers the picture: Stage backdrop, the hair
 * behind the head, neck, Outfit, then the head on top. Some characters also get props after the
 * head, so those cover the face and clothes. `Portrait::finish(scale)` is always the last call and
 * produces the returned image.
 */
#include "cast.h"

#include "outfit.h"
#include "portrait.h"
#include "stage.h"

namespace Cast {

// Dark suit with a red tie and a blue pin, in front of a flag backdrop.
QImage nappi2(int scale)
{
    // Any Look field not set here keeps its default, so each character states only how it differs.
    Look look;
    look.skin = QColor(236, 190, 165);
    look.hair = QColor(88, 66, 50);
    look.brows = QColor(80, 62, 50);
    look.iris = QColor(70, 110, 150);
    look.lips = QColor(196, 128, 118);
    look.hairStyle = HairStyle::SidePart;
    look.mouth = Mouth::Smile;
    look.glasses = Glasses::Rectangular;
    look.greyTemples = 0.7;
    look.age = 0.6;
    look.jaw = 0.8;
    // The frame's first value is the face position in portrait pixels; here 53 is half of the
    // 106-pixel width, so the face sits centred.
    const FaceFrame frame{QPointF(53, 57), 21, 29};
    Portrait portrait(QSize(106, 128), look, frame);
    // The Stage is a temporary because this character has no prop drawn after the head; the
    // backdrop must be painted first or it would cover everything else.
    Stage(portrait.painter(), portrait.size()).flag();
    // The back of the hair goes down before neck, clothes and head so that all three cover it.
    portrait.hairBack();
    portrait.neck();
    Outfit outfit(portrait.painter(), frame);
    outfit.suit(QColor(30, 42, 80), QColor(245, 245, 250), true);
    outfit.tie(QColor(190, 25, 35), QColor());
    // The pin position comes from `frame.at` rather than pixels, so it follows the face if the
    // frame is moved or resized.
    outfit.pin(frame.at(-1.4, 2.1), 1.9, QColor(0, 70, 160));
    // The head is painted after the outfit so the face and front hair overlap the collar and tie.
    portrait.head();
    return portrait.finish(scale);
}

// Red blazer and patterned scarf against a bookshelf; 50 is half of the 100-pixel width.
QImage nappi3(int scale)
{
    Look look;
    look.skin = QColor(240, 196, 170);
    look.hair = QColor(212, 166, 92);
    look.brows = QColor(140, 100, 60);
    look.iris = QColor(60, 120, 170);
    look.lips = QColor(205, 70, 88);
    look.hairStyle = HairStyle::Bob;
    look.mouth = Mouth::Grin;
    look.eyeliner = true;
    look.age = 0.35;
    look.jaw = 0.6;
    look.browWeight = 0.8;
    look.neck = 0.4;
    const FaceFrame frame{QPointF(50, 58), 20, 28};
    Portrait portrait(QSize(100, 128), look, frame);
    Stage(portrait.painter(), portrait.size()).bookshelf();
    portrait.hairBack();
    portrait.neck();
    Outfit outfit(portrait.painter(), frame);
    outfit.blazer(QColor(185, 30, 45), QColor(250, 245, 240));
    outfit.scarf(QColor(20, 130, 140), QColor(240, 200, 80));
    portrait.head();
    return portrait.finish(scale);
}

// The frame centre 48.5 is half of the odd 97-pixel width, which keeps the face centred to the
// half pixel.
QImage nappi4(int scale)
{
    Look look;
    look.skin = QColor(236, 198, 174);
    look.hair = QColor(196, 196, 204);
    look.brows = QColor(150, 140, 135);
    look.iris = QColor(110, 90, 60);
    look.lips = QColor(185, 105, 112);
    look.hairStyle = HairStyle::Bun;
    look.mouth = Mouth::Smile;
    look.glasses = Glasses::Round;
    look.eyeSize = 0.92;
    look.age = 0.85;
    look.jaw = 0.65;
    look.browWeight = 0.8;
    look.neck = 0.42;
    const FaceFrame frame{QPointF(48.5, 61), 20, 27};
    Portrait portrait(QSize(97, 128), look, frame);
    Stage(portrait.painter(), portrait.size()).curtain(QColor(110, 20, 35));
    portrait.hairBack();
    portrait.neck();
    Outfit outfit(portrait.painter(), frame);
    outfit.blazer(QColor(30, 85, 62), QColor(250, 248, 242));
    outfit.pearls();
    outfit.pin(frame.at(-1.35, 2.1), 2.4, QColor(30, 110, 70));
    portrait.head();
    return portrait.finish(scale);
}

// `redNose` only feeds `look.redNose`, so the two variants differ in that single feature and share
// every other setting.
QImage virkamo(bool redNose, int scale)
{
    Look look;
    look.skin = QColor(160, 108, 76);
    look.hair = QColor(32, 26, 26);
    look.brows = QColor(28, 22, 22);
    look.iris = QColor(70, 42, 24);
    look.lips = QColor(150, 86, 76);
    look.hairStyle = HairStyle::ShortCurly;
    look.mouth = Mouth::Smile;
    look.beard = Beard::Moustache;
    look.age = 0.4;
    look.jaw = 0.8;
    look.browWeight = 1.5;
    look.browLift = 0.3;
    look.redNose = redNose;
    const FaceFrame frame{QPointF(52, 58), 21, 28};
    Portrait portrait(QSize(104, 129), look, frame);
    Stage(portrait.painter(), portrait.size()).blinds();
    portrait.hairBack();
    portrait.neck();
    Outfit outfit(portrait.painter(), frame);
    outfit.suit(QColor(112, 114, 122), QColor(200, 222, 245), false);
    outfit.tie(QColor(25, 40, 95), QColor(205, 170, 60));
    portrait.head();
    return portrait.finish(scale);
}

// This character and the three after it share one pattern: spotlight backdrop, a rim colour on the
// Look, and a prop drawn after the head.
QImage tumo(int scale)
{
    Look look;
    look.skin = QColor(236, 188, 160);
    look.hair = QColor(205, 92, 30);
    look.brows = QColor(170, 80, 35);
    look.iris = QColor(70, 130, 80);
    look.lips = QColor(205, 112, 104);
    look.hairStyle = HairStyle::Spiky;
    look.mouth = Mouth::Grin;
    look.beard = Beard::Stubble;
    look.freckles = true;
    look.eyeSize = 1.05;
    look.browLift = 0.4;
    look.age = 0.15;
    look.jaw = 0.75;
    look.neck = 0.55;
    look.rim = QColor(90, 210, 255);
    const FaceFrame frame{QPointF(49.5, 56), 20, 27};
    Portrait portrait(QSize(99, 120), look, frame);
    // Kept as a named object, unlike the backdrop-only characters, because the same Stage draws
    // the drumsticks once the head is done.
    Stage stage(portrait.painter(), portrait.size());
    stage.spotlights(QColor(45, 10, 80), QColor(10, 0, 25),
                     {QColor(255, 60, 200), QColor(60, 200, 255), QColor(255, 180, 40)});
    portrait.hairBack();
    portrait.neck();
    // One outfit call is enough, so the Outfit is a temporary destroyed at the end of the
    // statement.
    Outfit(portrait.painter(), frame).tankTop(QColor(28, 28, 34), QColor(250, 210, 40));
    portrait.head();
    // Drawn after `head()` so the sticks lie over the face and shoulders instead of behind them.
    stage.drumsticks();
    return portrait.finish(scale);
}

QImage kerpo(int scale)
{
    Look look;
    look.skin = QColor(218, 168, 124);
    look.hair = QColor(26, 22, 28);
    look.brows = QColor(25, 20, 20);
    look.iris = QColor(90, 60, 30);
    look.lips = QColor(150, 25, 45);
    look.hairStyle = HairStyle::LongStraight;
    look.mouth = Mouth::Smirk;
    look.eyeliner = true;
    look.age = 0.25;
    look.jaw = 0.6;
    look.gaze = -0.4;
    look.browSkew = 0.35;
    look.neck = 0.4;
    look.rim = QColor(60, 230, 210);
    const FaceFrame frame{QPointF(53.5, 54), 19.5, 27};
    Portrait portrait(QSize(107, 120), look, frame);
    Stage stage(portrait.painter(), portrait.size());
    stage.spotlights(QColor(90, 10, 60), QColor(15, 0, 30),
                     {QColor(255, 50, 80), QColor(40, 220, 200)});
    portrait.hairBack();
    portrait.neck();
    Outfit(portrait.painter(), frame).leatherJacket(QColor(150, 20, 40));
    portrait.head();
    // The guitar is anchored at (100, 118), near the bottom-right corner of the 107 by 120
    // portrait, and drawn over the finished head.
    stage.guitar(QPointF(100, 118), 28, QColor(200, 30, 30));
    return portrait.finish(scale);
}

QImage jusla(int scale)
{
    Look look;
    look.skin = QColor(226, 180, 146);
    look.hair = QColor(112, 90, 74);
    look.brows = QColor(90, 70, 60);
    look.iris = QColor(80, 90, 60);
    look.lips = QColor(172, 100, 90);
    look.hairStyle = HairStyle::LongWavy;
    look.mouth = Mouth::Smile;
    look.glasses = Glasses::Aviator;
    look.beard = Beard::Full;
    look.greyTemples = 0.3;
    look.age = 0.65;
    look.jaw = 0.8;
    look.rim = QColor(255, 180, 70);
    // Here the face is not centred: 57 is 3.5 pixels right of the middle of the 107-pixel width,
    // which leaves room on the left for the bass.
    const FaceFrame frame{QPointF(57, 52), 19, 26};
    Portrait portrait(QSize(107, 120), look, frame);
    Stage stage(portrait.painter(), portrait.size());
    stage.spotlights(QColor(120, 40, 0), QColor(30, 5, 0),
                     {QColor(255, 160, 30), QColor(255, 80, 20), QColor(255, 230, 120)});
    portrait.hairBack();
    portrait.neck();
    Outfit(portrait.painter(), frame).denimJacket(QColor(30, 30, 35));
    portrait.head();
    // The bass starts at (10, 140), below the 120-pixel bottom edge, so only the part rising into
    // the picture shows.
    stage.bass(QPointF(10, 140), 94);
    return portrait.finish(scale);
}

QImage vaako(int scale)
{
    Look look;
    look.skin = QColor(112, 68, 48);
    look.hair = QColor(205, 40, 145);
    look.brows = QColor(30, 15, 15);
    look.iris = QColor(55, 32, 20);
    look.lips = QColor(150, 62, 72);
    look.hairStyle = HairStyle::Afro;
    look.mouth = Mouth::Sing;
    look.eyeliner = true;
    look.age = 0.1;
    look.jaw = 0.62;
    look.browLift = 0.5;
    look.eyeSize = 1.1;
    look.neck = 0.42;
    look.rim = QColor(60, 235, 255);
    // The frame centre 50 is 3 pixels left of the middle of the 106-pixel width.
    const FaceFrame frame{QPointF(50, 58), 19, 26};
    Portrait portrait(QSize(106, 120), look, frame);
    Stage stage(portrait.painter(), portrait.size());
    stage.spotlights(QColor(0, 70, 90), QColor(0, 15, 30),
                     {QColor(40, 230, 255), QColor(80, 255, 140), QColor(180, 200, 255)});
    portrait.hairBack();
    portrait.neck();
    Outfit(portrait.painter(), frame).sequinTop(QColor(222, 172, 40));
    portrait.head();
    // The rings are painted straight onto the portrait's painter because no Outfit or Stage call
    // draws them.
    QPainter &p = portrait.painter();
    // Runs once for each side, mirroring the ring at x = ±1.0 frame units, each 0.2 frame widths
    // in radius.
    for (int side : {-1, 1}) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(240, 200, 80), 0.8));
        p.drawEllipse(frame.at(side * 1.0, 0.62), 0.2 * frame.w, 0.2 * frame.w);
        // Puts the painter back to no outline after each ring, so the gold pen does not carry over
        // into later drawing.
        p.setPen(Qt::NoPen);
    }
    // The microphone is placed by frame units, near the mouth side of the face, and comes last so
    // it covers the head and rings.
    stage.microphone(frame.at(0.62, 1.04), 50);
    return portrait.finish(scale);
}

} // namespace Cast
