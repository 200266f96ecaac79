#pragma once

#include "fluidengine.h"
#include "musiccontrol.h"
#include "musicsettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class SerialWorker;

// The background music over FluidSynth. Commands return at once; a worker
// thread carries them out in order (opening the synthesizer and the device is
// slow), and done() follows the tune's last bar at once: the output wakes it.
// Whatever goes wrong (no device, no soundfont, no usable tune) is said in one
// line and the game carries on silently.
class FluidMusicControl : public MusicControl
{
    Q_OBJECT
public:
    explicit FluidMusicControl(MusicSettings settings = {}, QObject *parent = nullptr);
    ~FluidMusicControl() override;

    void setFileName(const QString &fileName) override;
    void setCommand(Command command) override;

    // With no audio driver configured, runs the open tune for the given number
    // of stereo frames at settings.sampleRate, in sample time: the end of the
    // tune is noticed right after the block that reaches it. Returns false, with
    // silence in the buffers, when no tune is open.
    bool renderOffline(float *left, float *right, int frames);
    // Blocks until every command sent so far has been carried out.
    void waitForIdle();
    // The restarts of the open tune, in sample time (none when nothing is open).
    FluidEngine::Restarts restarts();
    // How often a sound server ran out of the open tune (see FluidEngine).
    int underflows();

    static constexpr int notifySuccessful = 1;

private:
    void open(const QString &fileName);
    void close();
    void checkEnd();
    void report(const QString &line) const;
    // Says the line through the settings' report, or on stderr. Static, since
    // an output may speak after the control is gone.
    static void say(const std::function<void(const QString &)> &report, const QString &line);

    const MusicSettings m_settings;
    QString m_fileName;
    std::mutex m_engineMutex; // guards swapping m_engine against renderOffline()
    std::shared_ptr<FluidEngine> m_engine;
    // Set when the control goes: the running job gives up its wait for a
    // sound server and starts no sound, so going away never waits on it.
    std::atomic<bool> m_abandoned{false};
    std::unique_ptr<SerialWorker> m_worker;
};
