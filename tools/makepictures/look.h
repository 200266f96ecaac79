#pragma once

#include <QColor>
#include <QPointF>

enum class HairStyle
{
    SidePart,
    Bob,
    Bun,
    ShortCurly,
    Spiky,
    LongStraight,
    LongWavy,
    Afro
};
enum class Mouth
{
    Smile,
    Grin,
    Smirk,
    Sing
};
enum class Glasses
{
    None,
    Rectangular,
    Round,
    Aviator
};
enum class Beard
{
    None,
    Stubble,
    Moustache,
    Full
};

// Everything that makes one invented face different from the next.
struct Look
{
    QColor skin;
    QColor hair;
    QColor brows;
    QColor iris;
    QColor lips;
    QColor rim; // coloured stage light on the far edge, if any
    HairStyle hairStyle = HairStyle::SidePart;
    Mouth mouth = Mouth::Smile;
    Glasses glasses = Glasses::None;
    Beard beard = Beard::None;
    double greyTemples = 0.0; // 0 none .. 1 silver at the sides
    double age = 0.3;         // 0 young .. 1 old: lines around eyes and mouth
    double jaw = 0.7;         // chin width relative to the cheeks
    double browWeight = 1.0;
    double neck = 0.5;     // half width, in face widths
    double browLift = 0.0; // raised brows read as friendly or surprised
    double browSkew = 0.0; // lifts the right brow and drops the left: a knowing look
    double eyeSize = 1.0;
    double gaze = 0.0; // iris shift, -1 left .. 1 right
    bool freckles = false;
    bool eyeliner = false;
    bool redNose = false;
};

// The face oval every part is placed against: u runs -1..1 across the
// cheeks, v runs -1..1 from the top of the forehead to the chin.
struct FaceFrame
{
    QPointF centre;
    double w = 20;
    double h = 28;

    double x(double u) const { return centre.x() + u * w; }
    double y(double v) const { return centre.y() + v * h; }
    QPointF at(double u, double v) const { return {x(u), y(v)}; }
};
