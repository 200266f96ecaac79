#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPainter;

// A box with a back colour and an optional picture, positioned in twips.
// It can print lines of text, and reports a click: a press and a release of
// the left button on the box, however soon after the last click.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BorderPixels = 2;

    explicit PictureBox(QWidget *parent = nullptr);

    int top() const { return m_top; }
    void setGeometryTwips(int left, int top, int width, int height);
    void setTop(int top);

    QColor backColor() const { return m_back; }
    void setBackColor(const QColor &color);

    const QPixmap &picture() const;
    // Both boxes then show the same image.
    void setPicture(const QPixmap &picture);
    // The box's own picture, read from this file when it is first needed:
    // most pictures are never shown in a run, and start-up need not wait.
    void setPictureFile(const QString &fileName);
    void setAutoSize(bool on);

    void bringToFront() { raise(); }

    // Clears printed text; printing starts again at the top-left corner.
    void clear();
    // Prints one line; each further item starts at the next print zone.
    // Control characters show as blanks. The zone lies beyond the widest
    // ten-character first item, but never so far that a line's last item
    // leaves the box; an item that would reach into the next zone is cut.
    void print(const QStringList &items = {});
    int printZoneWidth() const;
    // As drawn: zones joined by tabs, items cut where they must be.
    const QStringList &printedLines() const { return m_lines; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The second press of a double-click is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void place();
    QPixmap loadPicture(const QString &fileName) const;
    void drawSunkenBorder(QPainter &p) const;

    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    QColor m_back;
    mutable QPixmap m_picture;
    mutable QString m_pictureFile; // not read yet
    bool m_autoSize = false;
    bool m_pressed = false;
    int naturalZoneWidth() const;
    void layOutPrint();

    QList<QStringList> m_printed; // items as given, control characters blanked
    QStringList m_lines;          // printed lines as drawn, zones joined by tabs
    int m_zone = 0;
};
