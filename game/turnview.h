#pragma once

#include <QString>

// What the turn rules ask of the window. The window implements it; tests use a
// recording double.
class TurnView
{
public:
    virtual ~TurnView() = default;

    virtual void hideHighScores() = 0;
    virtual void showScoreLabels() = 0;
    virtual void setTimerEnabled(bool enabled) = 0;
    virtual void setScoreCaption(const QString &caption) = 0;
    // Modal: returns once the player has closed the message.
    virtual void showScoreMessage(const QString &text) = 0;
    // Offers a finished game's score to the high-score table.
    virtual void offerScore(int score) = 0;
    // The checked button set pops button `target` (1..4).
    virtual void pop(int target) = 0;
    virtual void endProgram() = 0;
};
