#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

typedef struct _fluid_synth_t fluid_synth_t;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// Plays a synthesizer through a PulseAudio server (PipeWire's Pulse server
// speaks the same protocol) in large pieces. Background music needs no low
// latency, and every hand-over costs a wake-up in the game and another in the
// server, so the stream keeps about a second queued and is refilled a quarter
// at a time; each piece is synthesized on the stream's thread when the server
// asks for it. Going away stops the sound at once: the server drops what it
// still holds instead of playing it out.
class PulseOutput
{
public:
    struct Options
    {
        QByteArray server; // empty: the user's default server
        QByteArray device; // empty: the default sink
        int sampleRate = 44100;
        int bufferMs = 1000;
        int refillMs = 250;
        // A server that takes longer to answer is taken for absent, so a stuck
        // server never holds up the game's quit.
        int answerMs = 5000;
        // Counts the frames synthesized, piece by piece (may be null).
        std::atomic<qint64> *frames = nullptr;
        // Set by another thread when nobody wants the sound any more (the
        // game is going away): the wait for the server then ends within a
        // look, so the quit never waits on a stuck server (may be null).
        const std::atomic<bool> *abandoned = nullptr;
    };

    // Connects and starts playing; on failure returns null and sets why.
    static std::unique_ptr<PulseOutput> open(fluid_synth_t *synth, const Options &options,
                                             QString *why);
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

private:
    PulseOutput(fluid_synth_t *synth, std::atomic<qint64> *frames,
                const std::atomic<bool> *abandoned)
        : m_synth(synth), m_frames(frames), m_abandoned(abandoned)
    {
    }
    bool connect(const Options &options, QString *why);
    static void onStateChange(void *output);
    bool waitUntil(const std::function<int()> &state, QString *why, const QString &what);
    static void onWritable(pa_stream *stream, size_t bytes, void *output);

    fluid_synth_t *m_synth;
    std::atomic<qint64> *m_frames;
    const std::atomic<bool> *m_abandoned;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_timedOut = false;
};
