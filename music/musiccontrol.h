#pragma once

#include <QObject>
#include <QString>

// The music player as the window drives it: the tune's file name and four
// commands. Sending a command carries it out; nothing is reported back except
// the done() event at the end of the tune. The player has nothing to show and
// plays one kind of device, a MIDI sequencer, so there is nothing else to set.
class MusicControl : public QObject
{
    Q_OBJECT
public:
    // The game's tune in the play folder, opened by its bare name.
    static constexpr char TuneFile[] = "Musa.mid";

    enum class Command
    {
        Open,  // opens the tune of the file name set last
        Play,  // plays from where the tune stands
        Prev,  // back to the tune's start
        Close, // stops and lets the tune go
    };
    Q_ENUM(Command)

    using QObject::QObject;
    ~MusicControl() override = default;

    virtual void setFileName(const QString &fileName) = 0;
    virtual void setCommand(Command command) = 0;

signals:
    // Raised on the GUI thread when the tune has played to its end.
    void done(int notifyCode);
};
