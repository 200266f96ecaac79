#pragma once

#include "musiccontrol.h"

#include <QMetaEnum>
#include <QStringList>

// A music player that plays nothing and writes down the file name and every
// command the window sends, in order, commands by their names ("Open");
// finishTune() raises the player's event as a tune's end would.
class RecordingMusic : public MusicControl
{
public:
    QStringList sent;
    void setFileName(const QString &f) override { sent << "file=" + f; }
    void setCommand(Command c) override
    {
        sent << QMetaEnum::fromType<Command>().valueToKey(int(c));
    }
    void finishTune() { emit done(1); }
};
