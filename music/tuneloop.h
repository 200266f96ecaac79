#pragma once

#include "packedtune.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

// The tune as the sound server output plays it, over and over. The first
// pass is synthesized piece by piece as the output asks for it, and kept
// (packed, block by block); the
// pass is exactly the tune's length, and the next one follows on the very next
// frame, from memory, whatever the size of the pieces. From then on nothing is
// synthesized any more: the synthesizer and its soundfont can go.
//
// The output thread calls fill(); the control's worker calls play(), rewind(),
// takeEnd() and wholeTuneHeld(). The end of each pass is still told, and the
// window answers it with a rewind and a play; the output has looped by then,
// so that rewind is taken as done and does not jump back.
class TuneLoop
{
public:
    // Longest tune held in memory. Packed, a minute of dense music takes
    // about 6.5 MB, so two minutes stay within the music's 16 MB once the
    // synthesizer is gone (noise, the worst case, takes up to 10.5 bytes
    // a frame); the 60 s tune is held with room to spare. A longer tune is
    // synthesized at every pass instead, and its memory never grows.
    static constexpr int HeldSecondsMax = 120;

    // frames: the tune's length at the output's rate. The synthesizer and
    // its player are used only by fill(), and only until wholeTuneHeld().
    // A tune longer than heldFramesMax is never held: every pass is
    // synthesized, the player starting over on the frame after the last.
    // passEnded is called on the output thread at the end of each pass
    // (after the first, the tune is held by then); it must not block.
    TuneLoop(fluid_synth_t *synth, fluid_player_t *player, qint64 frames, qint64 heldFramesMax,
             std::function<void()> passEnded = {});

    // Writes frames stereo 16-bit frames. Returns false, writing nothing,
    // until play() has come.
    bool fill(qint16 *out, int frames);

    void play();
    // Back to the start of the tune, unless it answers a notice of an end
    // that no earlier rewind answered: then the output has already started
    // over. Each notice takeEnd() gave is answered once.
    void rewind();
    // True once for the ends of passes since the last call: a notice.
    bool takeEnd();
    // The first pass has been synthesized whole: fill() no longer touches
    // the synthesizer.
    bool wholeTuneHeld() const { return m_held.load(std::memory_order_acquire); }
    int passesEnded() const { return m_ends.load(); }
    qint64 frames() const { return m_frames; }
    // False for a tune too long to hold: the synthesizer stays.
    bool keepsTune() const { return m_tune != nullptr; }

private:
    void endPass();
    int framesInBlock(int block) const;

    fluid_synth_t *const m_synth;
    fluid_player_t *const m_player;
    const qint64 m_frames;
    const std::function<void()> m_passEnded;
    std::unique_ptr<PackedTune> m_tune; // the first pass; null if never held
    // The block being made during the first pass, the one being played after.
    qint16 m_block[PackedTune::BlockFrames * 2];
    int m_unpacked = -1; // which block m_block holds once the tune is held
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_rewindAsked{false};
    std::atomic<int> m_ends{0};
    // Worker only.
    int m_endsTold = 0;
    int m_notices = 0;         // true answers of takeEnd()
    int m_noticesAnswered = 0; // rewinds taken as answers to them

    // Output thread only.
    bool m_playerStarted = false;
    qint64 m_position = 0;
};
