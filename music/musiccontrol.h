#pragma once

#include <QObject>
#include <QString>

// The music player as the window drives it: a handful of properties and a
// command text ("Open", "Play", "Prev", "Close"). Writing a command carries it
// out; nothing is reported back except the done() event at the end of the tune.
class MusicControl : public QObject
{
    Q_OBJECT
public:
    // The game's tune in the play folder, opened by its bare name.
    static constexpr char TuneFile[] = "Musa.mid";

    using QObject::QObject;
    ~MusicControl() override = default;

    virtual void setVisible(bool visible) = 0;
    virtual void setDeviceType(const QString &type) = 0;
    virtual void setFileName(const QString &fileName) = 0;
    virtual void setCommand(const QString &command) = 0;

signals:
    // Raised on the GUI thread when the tune has played to its end.
    void done(int notifyCode);
};
