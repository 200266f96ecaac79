#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <functional>

// Backdrops behind the figures and the instruments in front of them.
class Stage
{
public:
    Stage(QPainter &painter, QSize size);

    void flag();
    void bookshelf();
    void curtain(const QColor &velvet);
    void blinds();
    void spotlights(const QColor &top, const QColor &bottom, const QList<QColor> &beams);

    void drumsticks();
    void guitar(QPointF body, double degrees, const QColor &finish);
    void bass(QPointF body, double degrees);
    void microphone(QPointF head, double degrees);

private:
    // Draws at a fraction of the size and stretches it back: the backdrop
    // comes out of focus, which keeps the face in front.
    void blurred(int factor, const std::function<void(QPainter &)> &draw);
    void neck(double length, double width, int strings, int frets);

    QPainter &m_p;
    QSize m_size;
};
