#pragma once

#include "musicsettings.h"
#include "soundfontfile.h"
#include "tuneendlatch.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CachedTune;
class PulseOutput;
class TuneCache;
class TuneLoop;

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

// One opened tune: FluidSynth's synthesizer with the soundfont loaded, its
// MIDI player holding the tune, and the audio output (or none, for offline
// rendering). Opening takes tens of milliseconds, so it belongs off the GUI
// thread; play, rewind and render are cheap and safe from any thread.
class FluidEngine
{
public:
    // The tune must already have been checked with MidiFileInfo, which also
    // tells which keys of which instruments it plays. On failure returns null
    // and sets why to a short reason. The outputs together get
    // settings.serverAnswerMs to open. Once abandoned is set (from another
    // thread) no more outputs are tried and a wait for one is cut short.
    // report hears, on another thread, when a sound server is lost and back.
    // endNoticed is called on the output's thread, and must not block, when
    // the tune reaches its end (and, through a sound server, when the tune
    // plays from the cache): time for takeEnd() and freeSynthesizerOnceCached().
    // Shared: an output that does not answer in time may hold the engine
    // until it does (see DriverOpener).
    static std::shared_ptr<FluidEngine> open(const MusicSettings &settings, const QByteArray &tune,
                                             qint64 totalTicks, double lengthSeconds,
                                             const QMap<int, QSet<int>> &keysByPreset, QString *why,
                                             const std::atomic<bool> *abandoned = nullptr,
                                             std::function<void(const QString &)> report = {},
                                             std::function<void()> endNoticed = {});
    ~FluidEngine();
    FluidEngine(const FluidEngine &) = delete;
    FluidEngine &operator=(const FluidEngine &) = delete;

    void play();
    void rewind();
    bool hasOutput() const { return m_driver != nullptr || m_pulse != nullptr; }
    // True once for each time the tune has reached its end since the last
    // call. Through a sound server the tune has started over by then.
    bool takeEnd();
    // Through a sound server, once the tune plays from the cache: lets the
    // synthesizer and the soundfont go. Call it on the thread that sends the
    // commands; true when they are gone (or were never needed).
    bool freeSynthesizerOnceCached();
    // Only without an output: runs the synthesizer (and with it the player)
    // for the given number of stereo frames.
    bool render(float *left, float *right, int frames);
    // The synthesizer runs this many frames at a time, here and for the sound
    // server, and the frame count moves on a piece at a time: it places the
    // tune's end and restart within a piece, about a hundredth of a second.
    static constexpr int PieceFrames = 512;

    // In sample time: how many times the tune has started over after reaching
    // its end, and the silence between its end and the last of these restarts.
    struct Restarts
    {
        int count = 0;
        qint64 lastGapFrames = -1;
        qint64 longestGapFrames = -1;
    };
    Restarts restarts() const;
    // Through a sound server: how often the server ran out of the tune and
    // played silence instead (0 with any other output).
    int underflows() const;

private:
    struct Opening;
    // The tune's entry in the player's cache, and the cached tune when it was found there.
    struct CacheEntry
    {
        std::shared_ptr<TuneCache> cache;
        QByteArray name;
        std::unique_ptr<CachedTune> playing;
    };
    // How trying one output ended: Fatal stops the trying (the synthesizer
    // could not be built), Failed goes on to the next.
    enum class Tried
    {
        Opened,
        Failed,
        Fatal
    };

    explicit FluidEngine(qint64 totalTicks);
    static int onTick(void *engine, int tick);
    // The synthesizer, its soundfont and its player, at this rate.
    bool build(const Opening &opening, double sampleRate, QString *why);
    bool makeSettings(const MusicSettings &settings, double sampleRate, QString *why);
    bool loadSoundFont(const MusicSettings &settings, const QMap<int, QSet<int>> &keysByPreset,
                       const std::function<void(const QString &)> &report, QString *why);
    bool startPlayer(QString *why);
    // The first of the settings' outputs that opens.
    static bool openOutput(const std::shared_ptr<FluidEngine> &engine, const Opening &opening,
                           QString *why);
    Tried openPulse(const Opening &opening, QString *failure, QString *why);
    CacheEntry lookUp(const Opening &opening, int rate, qint64 frames) const;
    std::unique_ptr<CachedTune> record(const Opening &opening, const CacheEntry &entry, int rate,
                                       qint64 frames) const;
    static Tried openDriver(const std::shared_ptr<FluidEngine> &engine, const Opening &opening,
                            const QString &name, QString *failure, QString *why);
    QByteArray setting(const Opening &opening, const char *name) const;
    void freeSynthesizer();

    TuneEndLatch m_latch;
    const qint64 m_totalTicks;
    std::function<void()> m_endNoticed;
    // Written only by the thread that runs the synthesizer.
    qint64 m_endFrame = -1;
    std::atomic<qint64> m_frames{0};
    std::atomic<int> m_restartCount{0};
    std::atomic<qint64> m_lastGap{-1};
    std::atomic<qint64> m_longestGap{-1};
    QByteArray m_tune;
    // The soundfont as it was opened and checked, read through its
    // descriptor for as long as the synthesizer is there.
    std::optional<SoundFontFile> m_font;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    fluid_player_t *m_player = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
    std::unique_ptr<TuneLoop> m_loop;
    // Goes before the loop it plays from.
    std::unique_ptr<PulseOutput> m_pulse;
};
