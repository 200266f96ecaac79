#pragma once

#include "look.h"

#include <QPainter>
#include <QPainterPath>

// The hair styles: what grows behind the head and what falls in front of it.
class Hair
{
public:
    Hair(QPainter &painter, const Look &look, const FaceFrame &frame);

    void back();
    // Drawn over the face; the face outline lets the hair cast its shadow.
    void front(const QPainterPath &face);

private:
    QPainterPath frontShape() const;
    QPainterPath cloud(double bump) const;
    void fill(const QPainterPath &shape, const QColor &base);
    void strands(const QPainterPath &shape, int count, double sweep);
    void curls(const QPainterPath &shape, double size);
    void headband();

    QPainter &m_p;
    const Look &m_look;
    const FaceFrame &m_f;
};
