/*
 * Declares Outfit, which paints garments through a borrowed QPainter against a FaceFrame; it keeps
 * references to both, so the painter and the frame must outlive it. The stored shirt colour links
 * suit() to the collar that a later tie() paints.
 */
#pragma once

#include "look.h"

#include <QPainter>
#include <QPainterPath>

// Clothes from the collarbones down, cut to the shoulders of a FaceFrame.
class Outfit
{
public:
    Outfit(QPainter &painter, const FaceFrame &frame);

    void suit(const QColor &cloth, const QColor &shirt, bool pinstripes);
    void tie(const QColor &colour, const QColor &stripe);
    void blazer(const QColor &cloth, const QColor &blouse);
    void scarf(const QColor &colour, const QColor &pattern);
    void pearls();
    void pin(QPointF centre, double radius, const QColor &enamel);
    void tankTop(const QColor &colour, const QColor &print);
    void leatherJacket(const QColor &tee);
    void denimJacket(const QColor &tee);
    void sequinTop(const QColor &colour);

private:
    QPainterPath torso() const;
    QPainterPath opening(double depth) const;
    void lapels(const QColor &cloth, double depth, bool notched);
    void collar();
    void cloth(const QPainterPath &shape, const QColor &colour, int contrast = 150);

    QPainter &m_p;
    const FaceFrame &m_f;
    QColor m_shirt;
};
