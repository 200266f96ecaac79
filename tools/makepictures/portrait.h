#pragma once

#include "look.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

// One head and shoulders drawn on a supersampled canvas. The caller paints
// the backdrop and clothes between the layers, then takes the shrunk result.
class Portrait
{
public:
    static constexpr int Supersample = 4;

    Portrait(QSize size, const Look &look, const FaceFrame &frame);

    QPainter &painter() { return m_painter; }
    const FaceFrame &frame() const { return m_frame; }
    QSize size() const { return m_size; }

    void hairBack();
    void neck();
    void head();
    // The picture at `scale` times its size; the canvas allows up to Supersample.
    QImage finish(int scale = 1);

private:
    QPainterPath facePath() const;
    void ears();
    void skin(const QPainterPath &face);
    void ageLines();
    void freckles();
    void eye(int side);
    void brow(int side);
    void nose();
    void mouth();
    void beard();
    void moustache();
    void glasses();
    void rim(const QPainterPath &shape);

    QSize m_size;
    Look m_look;
    FaceFrame m_frame;
    QImage m_canvas;
    QPainter m_painter;
};
