#pragma once

#include "musiccontrol.h"

#include <QStringList>

// A music player that plays nothing and writes down every property and
// command the window sends, in order; finishTune() raises the player's event
// as a tune's end would.
class RecordingMusic : public MusicControl
{
public:
    QStringList sent;
    void setVisible(bool v) override { sent << QString("visible=%1").arg(v); }
    void setDeviceType(const QString &t) override { sent << "device=" + t; }
    void setFileName(const QString &f) override { sent << "file=" + f; }
    void setCommand(const QString &c) override { sent << c; }
    void finishTune() { emit done(1); }
};
