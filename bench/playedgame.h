#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <vector>

class GameApp;
class PictureBox;

// One whole game played by a perfect player who presses every target with
// a real key press shortly after it pops. Records when each tick started,
// what the counts say it should last, and when the pop was first painted.
class PlayedGame : public QObject
{
    Q_OBJECT
public:
    explicit PlayedGame(GameApp &game);

    void start();
    // Ends the measurement before the game ends by itself.
    void stop();

    struct Figures
    {
        std::vector<double> turnErrorMs; // measured minus expected turn length
        std::vector<double> popPaintMs;  // tick start to the first frame showing the move
        double cpuShare = 0;
        double wallSeconds = 0;
        long peakRssKb = 0;
    };
    Figures figures() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ticked();
    void press(int digit);
    static double cpuSeconds();

    GameApp &m_game;
    QElapsedTimer m_clock;
    double m_cpuAtStart = 0;
    double m_cpuAtEnd = 0;
    qint64 m_wallNs = 0;
    std::vector<qint64> m_tickNs;
    std::vector<qint64> m_expectedNs;
    std::vector<double> m_paintMs;
    PictureBox *m_popping = nullptr;
    int m_restingY = 0;
};
