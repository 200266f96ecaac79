#include "picturebox.h"

#include "highscoretable.h"
#include "nametext.h"
#include "twips.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PictureBox::PictureBox(QWidget *parent) : QWidget(parent), m_back(palette().color(QPalette::Button))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setGeometryTwips(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    place();
}

void PictureBox::setTop(int top)
{
    m_top = top;
    place();
}

void PictureBox::place()
{
    const QRect r = Twips::toPixels(m_left, m_top, m_width, m_height);
    // Moving a widget costs a repaint of what it uncovers; skip moves that
    // stay within the same pixel.
    if (r != geometry())
        setGeometry(r);
}

void PictureBox::setBackColor(const QColor &color)
{
    m_back = color;
    update();
}

const QPixmap &PictureBox::picture() const
{
    if (!m_pictureFile.isEmpty())
        m_picture = loadPicture(std::exchange(m_pictureFile, QString()));
    return m_picture;
}

QPixmap PictureBox::loadPicture(const QString &fileName) const
{
    // Screens of more than one device pixel per pixel get the picture drawn
    // at twice the size, kept beside the bitmap as name@2x.png. Between the
    // two sizes it is scaled down once, smoothly, to the screen's own pixels:
    // the bitmap scaled up would look soft beside everything else.
    const qreal ratio = devicePixelRatioF();
    if (ratio > 1) {
        const QString twice =
            fileName.left(fileName.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("@2x.png");
        QImage image;
        if (QFileInfo::exists(twice) && image.load(twice)) {
            if (ratio != 2) {
                const QSize size = (QSizeF(image.size()) * (ratio / 2)).toSize();
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            image.setDevicePixelRatio(ratio);
            return QPixmap::fromImage(std::move(image));
        }
    }
    return QPixmap(fileName);
}

void PictureBox::setPictureFile(const QString &fileName)
{
    m_pictureFile = fileName;
    m_picture = QPixmap();
    update();
}

void PictureBox::setPicture(const QPixmap &picture)
{
    m_pictureFile.clear();
    m_picture = picture;
    if (m_autoSize && !m_picture.isNull()) {
        const QSize size = m_picture.deviceIndependentSize().toSize();
        m_width = Twips::fromPixels(size.width() + 2 * BorderPixels);
        m_height = Twips::fromPixels(size.height() + 2 * BorderPixels);
        place();
    }
    update();
}

void PictureBox::setAutoSize(bool on)
{
    // A picture still to be read sizes the box when it is read; the layout
    // already gives such a box its picture's size.
    m_autoSize = on;
    if (on && m_pictureFile.isEmpty())
        setPicture(m_picture);
}

void PictureBox::clear()
{
    m_printed.clear();
    m_lines.clear();
    m_zone = 0;
    update();
}

void PictureBox::print(const QStringList &items)
{
    QStringList blanked;
    for (const QString &item : items)
        blanked << NameText::blankControls(item);
    m_printed << blanked;
    layOutPrint();
    update();
}

int PictureBox::naturalZoneWidth() const
{
    // A full name's length of the widest character of the Latin letters and
    // signs, so that the column stands still for ordinary names, and a blank to
    // part the columns.
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (char16_t u = 0x20; u <= 0xFF; ++u) {
        if (u >= 0x7F && u < 0xA0)
            continue;
        widest = std::max(widest, fm.horizontalAdvance(QChar(u)));
    }
    return HighScoreTable::NameLength * widest + fm.horizontalAdvance(QLatin1Char(' '));
}

int PictureBox::printZoneWidth() const
{
    return m_zone > 0 ? m_zone : naturalZoneWidth();
}

void PictureBox::layOutPrint()
{
    const QFontMetrics fm = fontMetrics();
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    const int inside = width() - 2 * BorderPixels;
    int zone = naturalZoneWidth();
    int lastItems = 0;
    for (const QStringList &items : std::as_const(m_printed)) {
        if (items.size() < 2)
            continue;
        const QString first = NameText::leftChars(items.first(), HighScoreTable::NameLength);
        zone = std::max(zone, fm.horizontalAdvance(first) + blank);
        lastItems = std::max(lastItems, fm.horizontalAdvance(items.last()));
    }
    // The last item of every line must stay inside the box.
    if (lastItems > 0)
        zone = std::max(blank + 1, std::min(zone, inside - lastItems));
    m_zone = zone;

    m_lines.clear();
    for (const QStringList &items : std::as_const(m_printed)) {
        QStringList cut = items;
        for (int i = 0; i + 1 < cut.size(); ++i) {
            if (fm.horizontalAdvance(cut[i]) > zone - blank)
                cut[i] = fm.elidedText(cut[i], Qt::ElideRight, zone - blank);
        }
        m_lines << cut.join(QLatin1Char('\t'));
    }
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    const int b = BorderPixels;
    if (!picture().isNull()) {
        // Pixel for pixel where the picture's density matches the screen's,
        // from the first whole device pixel inside the border: at a
        // fractional scale the border's edge falls inside a device pixel,
        // and a picture started there would be resampled and blurred.
        // Anywhere else, smoothly rather than by repeating pixels.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPointF at(b, b);
        const qreal ratio = p.device()->devicePixelRatioF();
        if (qFuzzyCompare(m_picture.devicePixelRatio(), ratio)) {
            const QPointF origin = mapTo(window(), QPointF(0, 0)) * ratio;
            at = QPointF(std::ceil(origin.x() + b * ratio - 0.5) - origin.x(),
                         std::ceil(origin.y() + b * ratio - 0.5) - origin.y()) /
                 ratio;
        }
        p.drawPixmap(QRectF(at, m_picture.deviceIndependentSize()), m_picture,
                     QRectF(m_picture.rect()));
    }

    if (!m_lines.isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        const QFontMetrics fm = fontMetrics();
        const int zone = printZoneWidth();
        int y = b + fm.ascent();
        for (const QString &line : m_lines) {
            int x = b;
            const QStringList items = line.split(QLatin1Char('\t'));
            for (int i = 0; i < items.size(); ++i) {
                if (i > 0)
                    x = b + ((x - b) / zone + 1) * zone;
                p.drawText(x, y, items[i]);
                x += fm.horizontalAdvance(items[i]);
            }
            y += fm.height();
        }
    }

    drawSunkenBorder(p);
}

void PictureBox::drawSunkenBorder(QPainter &p) const
{
    // Filled bands rather than lines: on a screen of a fractional scale a
    // one-pixel line may round away, while bands that share their edges
    // always meet and cover the box out to its last device pixel.
    const int w = width(), h = height();
    p.fillRect(0, 0, w - 1, 1, QColor(128, 128, 128));
    p.fillRect(0, 0, 1, h - 1, QColor(128, 128, 128));
    p.fillRect(0, h - 1, w, 1, QColor(255, 255, 255));
    p.fillRect(w - 1, 0, 1, h, QColor(255, 255, 255));
    p.fillRect(1, 1, w - 3, 1, QColor(64, 64, 64));
    p.fillRect(1, 1, 1, h - 3, QColor(64, 64, 64));
    p.fillRect(1, h - 2, w - 2, 1, QColor(212, 208, 200));
    p.fillRect(w - 2, 1, 1, h - 2, QColor(212, 208, 200));
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Two turns in a row may pop the same button, and a quick player's
    // clicks on it then fall within the double-click time: the second one
    // must score as well. Qt sends the double-click beside the second press,
    // or alone where the box under the pointer changed between the clicks.
    mousePressEvent(event);
}
