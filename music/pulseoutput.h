#pragma once

#include "musicsettings.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TuneLoop;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

// Plays the tune through a PulseAudio server (PipeWire's Pulse server speaks
// the same protocol) in large pieces. Background music needs no low latency,
// and every hand-over costs a wake-up in the game and another in the server,
// so the stream keeps a long stretch queued and is refilled a large part at a
// time (MusicSettings has the sizes); each piece comes from the TuneLoop on the
// stream's thread when the server asks for it. The stream runs at the rate of
// the server's sink, so that the server does not resample: the synthesizer is
// made for the rate the output found. Going away stops the sound at once: the
// server drops what it still holds instead of playing it out.
//
// Once playing, a lost server (restarted after an update or a crash) is
// called again every retry period until it answers; meanwhile nothing is
// played, so the tune goes on from where it had got to.
class PulseOutput
{
public:
    struct Options
    {
        // The rate, the buffer, the time to answer and the pause between
        // calls to a lost server, as the settings have them.
        explicit Options(const MusicSettings &settings)
            : sampleRate(int(settings.sampleRate)), bufferMs(settings.serverBufferMs),
              refillMs(settings.serverRefillMs), answerMs(settings.serverAnswerMs),
              retryMs(settings.serverRetryMs)
        {
        }

        QByteArray server; // empty: the user's default server
        QByteArray device; // empty: the default sink
        // Used when the sink's own rate cannot be learned, or when
        // followSink is false.
        int sampleRate;
        bool followSink = true;
        int bufferMs;
        int refillMs;
        // A server that takes longer to answer is taken for absent, so a stuck
        // server never holds up the game's quit.
        int answerMs;
        int retryMs;
        // Set by another thread when nobody wants the sound any more (the
        // game is going away): the wait for the server then ends within a
        // look, so the quit never waits on a stuck server (may be null).
        const std::atomic<bool> *abandoned = nullptr;
        // Told, on the output's own thread, when the server is lost and when
        // the music is back (may be null).
        std::function<void(const QString &)> report;
    };

    // Connects and opens the stream, which plays nothing until play(); on
    // failure returns null and sets why.
    static std::unique_ptr<PulseOutput> open(const Options &options, QString *why);
    // The stream's rate: the sink's, unless options said otherwise.
    int rate() const { return m_rate; }
    // Plays from the tune (which must outlive the output) once it is
    // playing; may be called again to start a stream that waits for it.
    void play(TuneLoop *tune);
    // How often the server ran out of sound while playing and filled in
    // silence: it was not given the tune in time. Any thread.
    int underflows() const { return m_underflows.load(std::memory_order_relaxed); }
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

private:
    // Where the link to the server stands. Everything below is touched only
    // with the loop locked (its callbacks run so).
    enum class Link
    {
        Connecting,
        Playing,
        Failed,  // the first call went wrong: open() fails
        Waiting, // lost after playing: the next call is due
    };

    explicit PulseOutput(const Options &options) : m_options(options) {}
    bool start(QString *why);
    void call(int flags);
    void openStream();
    void connectStream();
    void write(pa_stream *stream, size_t bytes);
    void playing();
    void failed(const QString &why);
    void dropConnection();
    pa_mainloop_api *api() const;
    void freeEvent(pa_time_event *&event);
    static void onContextState(pa_context *context, void *output);
    static void onStreamState(pa_stream *stream, void *output);
    static void onWritable(pa_stream *stream, size_t bytes, void *output);
    static void onUnderflow(pa_stream *stream, void *output);

    const Options m_options;
    TuneLoop *m_tune = nullptr;
    int m_rate = 0;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_deadline = nullptr; // the current call's limit
    pa_time_event *m_retry = nullptr;    // the next call, while lost
    pa_time_event *m_look = nullptr;     // wakes the first wait to look at abandoned
    Link m_link = Link::Connecting;
    bool m_opened = false; // open() succeeded: failures from now on are retried
    bool m_lost = false;   // "lost" was said and "back" not yet
    std::atomic<int> m_underflows{0};
    QString m_why;
};
