#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class CachedTune;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

// The tune as the sound server output plays it, over and over. Each pass is exactly the tune's
// length, and the next one follows on the very next frame, whatever the size of the pieces the
// output asks for. With the player's cache the first pass is synthesized piece by piece and
// recorded, and every later pass plays from the file, the synthesizer gone; a start that finds
// the tune in the cache plays every pass from it, with no synthesizer at all. Without a cache
// (or once its recording failed) every pass is synthesized, the player starting over on the frame
// after the last.
//
// The output thread calls fill(); the control's worker calls play(), rewind(), takeEnd() and
// synthesizerDone(). The end of each pass is still told, and the window answers it with a rewind
// and a play; the output has looped by then, so that rewind is taken as done and does not jump
// back.
class TuneLoop
{
public:
    // The longest tune written to the cache, to bound what it takes of the disk (about 6 MB a
    // minute); a longer one is synthesized at every pass.
    static constexpr int CachedSecondsMax = 600;

    // Synthesized, the first pass recorded by cached when there is one. frames: the tune's
    // length at the output's rate. passEnded is called on the output thread at the end of each
    // pass; it must not block.
    TuneLoop(fluid_synth_t *synth, fluid_player_t *player, qint64 frames,
             std::unique_ptr<CachedTune> cached, std::function<void()> passEnded = {});
    // Every pass from the cache.
    TuneLoop(qint64 frames, std::unique_ptr<CachedTune> cached,
             std::function<void()> passEnded = {});
    ~TuneLoop();

    // Writes frames stereo 16-bit frames. Returns false, writing nothing, until play() has come.
    bool fill(qint16 *out, int frames);

    void play();
    // Back to the start of the tune, unless it answers a notice of an end that no earlier
    // rewind answered: then the output has already started over. Each notice takeEnd() gave is
    // answered once.
    void rewind();
    // True once for the ends of passes since the last call: a notice.
    bool takeEnd();
    // fill() no longer touches the synthesizer: it can go.
    bool synthesizerDone() const;
    int passesEnded() const { return m_ends.load(); }
    qint64 frames() const { return m_frames; }
    // Frames of silence played because the file's frames came late (a stalled disk).
    qint64 lateFrames() const { return m_late.load(std::memory_order_relaxed); }

private:
    int synthesize(qint16 *out, int frames);
    int fromFile(qint16 *out, int frames);
    void endPass();
    void synthesizeEveryPass();

    fluid_synth_t *const m_synth;
    fluid_player_t *const m_player;
    const qint64 m_frames;
    const std::function<void()> m_passEnded;
    const std::unique_ptr<CachedTune> m_cached;
    std::atomic<bool> m_fromFile{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_rewindAsked{false};
    std::atomic<int> m_ends{0};
    std::atomic<qint64> m_late{0};
    // Worker only.
    int m_endsTold = 0;
    int m_notices = 0;         // true answers of takeEnd()
    int m_noticesAnswered = 0; // rewinds taken as answers to them

    // Output thread only.
    bool m_playerStarted = false;
    bool m_recording = false;
    qint64 m_position = 0;
};
