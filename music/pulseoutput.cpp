#include "pulseoutput.h"

#include <fluidsynth.h>
#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

constexpr int channels = 2;
constexpr size_t frameBytes = channels * sizeof(float);
// Synthesized this much at a time, so the frame count places an event within
// a quarter of a hundredth of a second.
constexpr int piece = 512;
// How often a wait for the server looks whether it is still wanted.
constexpr pa_usec_t abandonLookUs = 20 * 1000;

QString serverError(pa_context *context)
{
    return QString::fromLocal8Bit(pa_strerror(pa_context_errno(context)));
}

} // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(fluid_synth_t *synth, const Options &options,
                                               QString *why)
{
    std::unique_ptr<PulseOutput> output(new PulseOutput(synth, options.frames, options.abandoned));
    if (!output->connect(options, why))
        return nullptr;
    return output;
}

bool PulseOutput::connect(const Options &options, QString *why)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        *why = QStringLiteral("cannot start the sound server client");
        return false;
    }
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kvikkari");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "kvikkari");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Kvikkari", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        *why = QStringLiteral("cannot start the sound server client");
        return false;
    }
    pa_context_set_state_callback(
        m_context, [](pa_context *, void *self) { onStateChange(self); }, this);
    if (pa_context_connect(m_context,
                           options.server.isEmpty() ? nullptr : options.server.constData(),
                           PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        *why = QStringLiteral("cannot reach the sound server: %1").arg(serverError(m_context));
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_unlock(m_loop);
        *why = QStringLiteral("cannot start the sound server client");
        return false;
    }
    pa_time_event *deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(options.answerMs) * 1000,
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
            static_cast<PulseOutput *>(self)->m_timedOut = true;
            onStateChange(self);
        },
        this);
    // Nothing from the server wakes a wait it does not answer, so a timer
    // does, to see whether the one who asked for the sound is gone.
    pa_time_event *look = nullptr;
    if (m_abandoned)
        look = pa_context_rttime_new(
            m_context, pa_rtclock_now() + abandonLookUs,
            [](pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self) {
                auto *output = static_cast<PulseOutput *>(self);
                pa_context_rttime_restart(output->m_context, event,
                                          pa_rtclock_now() + abandonLookUs);
                onStateChange(self);
            },
            this);
    const auto stopDeadline = [this, deadline, look] {
        if (deadline)
            pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        if (look)
            pa_threaded_mainloop_get_api(m_loop)->time_free(look);
    };
    if (!waitUntil(
            [this] {
                const pa_context_state_t state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
            },
            why, QStringLiteral("cannot reach the sound server"))) {
        stopDeadline();
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }

    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, uint32_t(options.sampleRate), channels};
    m_stream = pa_stream_new(m_context, "Music", &sampleSpec, nullptr);
    if (!m_stream) {
        *why = QStringLiteral("cannot open a sound stream: %1").arg(serverError(m_context));
        stopDeadline();
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }
    pa_stream_set_state_callback(
        m_stream, [](pa_stream *, void *self) { onStateChange(self); }, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::onWritable, this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(options.bufferMs) * 1000, &sampleSpec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(options.refillMs) * 1000, &sampleSpec));
    buffer.fragsize = uint32_t(-1);
    // The whole path, the sink included, may run at our latency: nobody waits
    // on background music.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream,
                                   options.device.isEmpty() ? nullptr : options.device.constData(),
                                   &buffer, flags, nullptr, nullptr) < 0) {
        *why = QStringLiteral("cannot open a sound stream: %1").arg(serverError(m_context));
        stopDeadline();
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }
    const bool ready = waitUntil(
        [this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
        },
        why, QStringLiteral("cannot open a sound stream"));
    stopDeadline();
    if (!ready) {
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

// Called with the loop locked; 1 from state() is done, -1 failed.
bool PulseOutput::waitUntil(const std::function<int()> &state, QString *why, const QString &what)
{
    for (;;) {
        const int now = state();
        if (now > 0)
            return true;
        if (now < 0) {
            *why = QStringLiteral("%1: %2").arg(what, serverError(m_context));
            return false;
        }
        if (m_abandoned && m_abandoned->load()) {
            *why = QStringLiteral("%1: abandoned").arg(what);
            return false;
        }
        if (m_timedOut) {
            *why = QStringLiteral("%1: no answer").arg(what);
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        // Not drained: the server throws away what it has not played yet.
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseOutput::onStateChange(void *output)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutput *>(output)->m_loop, 0);
}

void PulseOutput::onWritable(pa_stream *stream, size_t bytes, void *output)
{
    auto *self = static_cast<PulseOutput *>(output);
    while (bytes >= frameBytes) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < frameBytes)
            return;
        const int frames = int(size / frameBytes);
        auto *samples = static_cast<float *>(data);
        for (int done = 0; done < frames; done += piece) {
            const int n = std::min(piece, frames - done);
            float *at = samples + qsizetype(done) * channels;
            fluid_synth_write_float(self->m_synth, n, at, 0, channels, at, 1, channels);
            if (self->m_frames)
                self->m_frames->fetch_add(n, std::memory_order_relaxed);
        }
        if (pa_stream_write(stream, data, size_t(frames) * frameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= std::min(bytes, size_t(frames) * frameBytes);
    }
}
