#include "tuneloop.h"

#include "fluidengine.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int channels = 2;

qint16 toSample(float value)
{
    return qint16(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

TuneLoop::TuneLoop(fluid_synth_t *synth, fluid_player_t *player, qint64 frames,
                   qint64 heldFramesMax, std::function<void()> passEnded)
    : m_synth(synth), m_player(player), m_frames(std::max<qint64>(1, frames)),
      m_passEnded(std::move(passEnded)),
      m_tune(m_frames <= heldFramesMax ? std::make_unique<PackedTune>(m_frames) : nullptr)
{
}

int TuneLoop::framesInBlock(int block) const
{
    return int(std::clamp<qint64>(m_frames - qint64(block) * PackedTune::BlockFrames, 0,
                                  PackedTune::BlockFrames));
}

bool TuneLoop::fill(qint16 *out, int frames)
{
    if (!m_playing.load(std::memory_order_acquire))
        return false;
    const bool held = m_held.load(std::memory_order_relaxed);
    if (!held && !m_playerStarted) {
        // Started here, on the thread that runs the synthesizer, so that the
        // pass begins within a synthesizer block of the player.
        fluid_player_play(m_player);
        m_playerStarted = true;
    }
    if (m_rewindAsked.exchange(false)) {
        // During the first pass the synthesizer starts over and the pass is
        // kept from its new beginning.
        if (!held) {
            fluid_player_seek(m_player, 0);
            if (m_tune)
                m_tune->clear();
        }
        m_position = 0;
    }
    constexpr int blockFrames = PackedTune::BlockFrames;
    float piece[FluidEngine::PieceFrames * channels];
    for (int done = 0; done < frames;) {
        const int block = int(m_position / blockFrames);
        const int inBlock = int(m_position % blockFrames);
        const int n = std::min(
            {frames - done, framesInBlock(block) - inBlock,
             m_held.load(std::memory_order_relaxed) ? blockFrames : FluidEngine::PieceFrames});
        qint16 *kept = m_block + inBlock * channels;
        if (!m_held.load(std::memory_order_relaxed)) {
            fluid_synth_write_float(m_synth, n, piece, 0, channels, piece, 1, channels);
            for (int i = 0; i < n * channels; ++i)
                kept[i] = toSample(piece[i]);
            if (m_tune && inBlock + n == framesInBlock(block))
                m_tune->append(m_block);
        } else if (m_unpacked != block) {
            m_tune->unpack(block, m_block);
            m_unpacked = block;
        }
        std::memcpy(out + qsizetype(done) * channels, kept, size_t(n) * channels * sizeof(qint16));
        done += n;
        m_position += n;
        if (m_position == m_frames) {
            m_position = 0;
            if (!m_tune) {
                // Too long to hold: the player starts the next pass, as the
                // window's rewind and play would (play after the player has
                // finished loads the tune again).
                fluid_player_seek(m_player, 0);
                fluid_player_play(m_player);
            } else if (!m_held.load(std::memory_order_relaxed)) {
                m_unpacked = -1;
                // The synthesizer is never touched again.
                m_held.store(true, std::memory_order_release);
            }
            endPass();
        }
    }
    return true;
}

void TuneLoop::endPass()
{
    m_ends.fetch_add(1, std::memory_order_release);
    if (m_passEnded)
        m_passEnded();
}

void TuneLoop::play()
{
    m_playing.store(true, std::memory_order_release);
}

void TuneLoop::rewind()
{
    // Each notice of an end is answered by one rewind, and the output has
    // looped by then; a window that fell behind answers several in a row.
    if (m_noticesAnswered < m_notices) {
        ++m_noticesAnswered;
        return;
    }
    m_rewindAsked.store(true);
}

bool TuneLoop::takeEnd()
{
    const int ends = m_ends.load(std::memory_order_acquire);
    if (ends == m_endsTold)
        return false;
    m_endsTold = ends;
    ++m_notices;
    return true;
}
