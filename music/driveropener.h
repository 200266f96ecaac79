#pragma once

#include <QString>

#include <atomic>
#include <memory>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

// Opens a FluidSynth audio driver without ever waiting on it for good. ALSA's
// default device may lead through the PulseAudio plug-in to a sound server
// that takes the call and never answers, and the plug-in then waits with no
// limit. So the driver is opened on a thread of its own, which is given a
// limited time; when that runs out (or the caller is abandoned) the thread is
// left behind. It holds what the driver needs (the owner keeps the settings
// and the synthesizer alive) and, should the driver come after all, closes it
// at once. Nothing ever joins that thread, so it holds up no one's end.
class DriverOpener
{
public:
    // owner keeps settings and synth alive for as long as the thread runs.
    // Returns the driver, or null with why set.
    static fluid_audio_driver_t *open(std::shared_ptr<void> owner, fluid_settings_t *settings,
                                      fluid_synth_t *synth, int withinMs,
                                      const std::atomic<bool> *abandoned, QString *why);
};
