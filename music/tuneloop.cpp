#include "tuneloop.h"

#include "cachedtune.h"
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
                   std::unique_ptr<CachedTune> cached, std::function<void()> passEnded)
    : m_synth(synth), m_player(player), m_frames(std::max<qint64>(1, frames)),
      m_passEnded(std::move(passEnded)), m_cached(std::move(cached)), m_recording(m_cached)
{
}

TuneLoop::TuneLoop(qint64 frames, std::unique_ptr<CachedTune> cached,
                   std::function<void()> passEnded)
    : TuneLoop(nullptr, nullptr, frames, std::move(cached), std::move(passEnded))
{
    m_recording = false;
    m_fromFile.store(true);
}

TuneLoop::~TuneLoop() = default;

bool TuneLoop::synthesizerDone() const
{
    return !m_synth || (m_fromFile.load(std::memory_order_acquire) && m_cached->playable());
}

bool TuneLoop::fill(qint16 *out, int frames)
{
    if (!m_playing.load(std::memory_order_acquire))
        return false;
    const bool playsFile = m_fromFile.load(std::memory_order_relaxed);
    if (!playsFile && !m_playerStarted) {
        // Started here, on the thread that runs the synthesizer, so that the pass begins within
        // a synthesizer block of the player.
        fluid_player_play(m_player);
        m_playerStarted = true;
    }
    if (m_rewindAsked.exchange(false)) {
        if (playsFile) {
            m_cached->restart();
        } else {
            fluid_player_seek(m_player, 0);
            // The recording holds the pass from its start or not at all.
            if (m_recording)
                m_cached->abandon();
            m_recording = false;
        }
        m_position = 0;
    }
    if (m_fromFile.load(std::memory_order_relaxed))
        m_cached->settle();
    for (int done = 0; done < frames;) {
        qint16 *to = out + qsizetype(done) * channels;
        const int wanted = int(std::min<qint64>(frames - done, m_frames - m_position));
        const int n = m_fromFile.load(std::memory_order_relaxed) ? fromFile(to, wanted)
                                                                 : synthesize(to, wanted);
        if (n == 0) {
            if (m_fromFile.load(std::memory_order_relaxed) && m_cached->failed()) {
                // The file never came whole, and the synthesizer is still here.
                synthesizeEveryPass();
                continue;
            }
            // Late from the disk: silence now, the tune where it stood after it.
            std::memset(to, 0, size_t(frames - done) * channels * sizeof(qint16));
            m_late.fetch_add(frames - done, std::memory_order_relaxed);
            break;
        }
        done += n;
        m_position += n;
        if (m_position == m_frames)
            endPass();
    }
    return true;
}

int TuneLoop::synthesize(qint16 *out, int frames)
{
    const int n = std::min(frames, FluidEngine::PieceFrames);
    float piece[FluidEngine::PieceFrames * channels];
    fluid_synth_write_float(m_synth, n, piece, 0, channels, piece, 1, channels);
    for (int i = 0; i < n * channels; ++i)
        out[i] = toSample(piece[i]);
    if (m_recording && !m_cached->keep(out, n))
        m_recording = false;
    return n;
}

int TuneLoop::fromFile(qint16 *out, int frames)
{
    const qint64 head = m_cached->headFrames();
    if (m_position >= head)
        return m_cached->take(out, frames);
    const int n = int(std::min<qint64>(frames, head - m_position));
    std::memcpy(out, m_cached->head() + m_position * channels,
                size_t(n) * channels * sizeof(qint16));
    return n;
}

void TuneLoop::synthesizeEveryPass()
{
    m_fromFile.store(false, std::memory_order_release);
    m_position = 0;
    fluid_player_seek(m_player, 0);
    fluid_player_play(m_player);
}

void TuneLoop::endPass()
{
    m_position = 0;
    if (!m_fromFile.load(std::memory_order_relaxed)) {
        if (m_recording && !m_cached->failed()) {
            // The whole pass is recorded: the file plays from here on.
            m_fromFile.store(true, std::memory_order_release);
        } else {
            // The player starts the next pass, as the window's rewind and play would (play
            // after the player has finished loads the tune again).
            fluid_player_seek(m_player, 0);
            fluid_player_play(m_player);
        }
        m_recording = false;
    }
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
    // Each notice of an end is answered by one rewind, and the output has looped by then; a
    // window that fell behind answers several in a row.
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
