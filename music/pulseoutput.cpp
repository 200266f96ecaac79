#include "pulseoutput.h"

#include "tuneloop.h"

#include <pulse/pulseaudio.h>

#include <QScopeGuard>

#include <algorithm>

namespace {

constexpr int channels = 2;
constexpr size_t frameBytes = channels * sizeof(qint16);
// How often a wait for the server looks whether it is still wanted.
constexpr pa_usec_t abandonLookUs = 20 * 1000;
// The id cmake/install.cmake names the desktop file and the icon by.
constexpr char appId[] = KVIKKARI_APP_ID;

// Who plays, for the client and its stream alike (servers differ in which
// one a mixer is shown). The desktop's mixer shows the icon of this name
// beside the game's volume, and ties the stream to the game's desktop file by
// the id: the package installs both under the application's id.
pa_proplist *applicationProperties()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kvikkari");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, appId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, appId);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    return properties;
}

QString serverError(pa_context *context)
{
    return QString::fromLocal8Bit(pa_strerror(pa_context_errno(context)));
}

} // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(const Options &options, QString *why)
{
    std::unique_ptr<PulseOutput> output(new PulseOutput(options));
    if (!output->start(why))
        return nullptr;
    return output;
}

bool PulseOutput::start(QString *why)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        *why = QStringLiteral("cannot start the sound server client");
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    const auto unlock = qScopeGuard([this] { pa_threaded_mainloop_unlock(m_loop); });
    call(PA_CONTEXT_NOFLAGS);
    if (!m_context) {
        *why = m_why;
        return false;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        *why = QStringLiteral("cannot start the sound server client");
        return false;
    }
    // Nothing from the server wakes a wait it does not answer, so a timer
    // does, to see whether the one who asked for the sound is gone.
    if (m_options.abandoned)
        m_look = pa_context_rttime_new(
            m_context, pa_rtclock_now() + abandonLookUs,
            [](pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self) {
                auto *output = static_cast<PulseOutput *>(self);
                pa_context_rttime_restart(output->m_context, event,
                                          pa_rtclock_now() + abandonLookUs);
                pa_threaded_mainloop_signal(output->m_loop, 0);
            },
            this);
    while (m_link == Link::Connecting) {
        if (m_options.abandoned && m_options.abandoned->load()) {
            m_why = QStringLiteral("cannot reach the sound server: abandoned");
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    freeEvent(m_look);
    if (m_link != Link::Playing) {
        *why = m_why;
        return false;
    }
    m_opened = true;
    return true;
}

pa_mainloop_api *PulseOutput::api() const
{
    return pa_threaded_mainloop_get_api(m_loop);
}

void PulseOutput::freeEvent(pa_time_event *&event)
{
    if (event)
        api()->time_free(event);
    event = nullptr;
}

// A new context for every call: a context that failed cannot connect again.
// The old one goes only once the new one exists, since the timers are made
// through a context.
void PulseOutput::call(int flags)
{
    m_link = Link::Connecting;
    pa_proplist *properties = applicationProperties();
    pa_context *context = pa_context_new_with_proplist(api(), "Kvikkari", properties);
    pa_proplist_free(properties);
    if (!context) {
        failed(QStringLiteral("cannot start the sound server client"));
        return;
    }
    dropConnection();
    m_context = context;
    pa_context_set_state_callback(m_context, &PulseOutput::onContextState, this);
    m_deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(std::max(0, m_options.answerMs)) * 1000,
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
            auto *output = static_cast<PulseOutput *>(self);
            output->freeEvent(output->m_deadline);
            output->failed(pa_context_get_state(output->m_context) == PA_CONTEXT_READY
                               ? QStringLiteral("cannot open a sound stream: no answer")
                               : QStringLiteral("cannot reach the sound server: no answer"));
        },
        this);
    if (pa_context_connect(m_context,
                           m_options.server.isEmpty() ? nullptr : m_options.server.constData(),
                           pa_context_flags_t(flags), nullptr) < 0)
        failed(QStringLiteral("cannot reach the sound server: %1").arg(serverError(m_context)));
}

void PulseOutput::onContextState(pa_context *context, void *output)
{
    auto *self = static_cast<PulseOutput *>(output);
    if (context != self->m_context ||
        (self->m_link != Link::Connecting && self->m_link != Link::Playing))
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        self->openStream();
    else if (!PA_CONTEXT_IS_GOOD(state))
        self->failed(
            self->m_link == Link::Playing
                ? serverError(context)
                : QStringLiteral("cannot reach the sound server: %1").arg(serverError(context)));
}

// The first time, the sink's rate is asked for first; a server called again
// gets the rate the tune was made for.
void PulseOutput::openStream()
{
    if (m_rate > 0 || !m_options.followSink) {
        if (m_rate <= 0)
            m_rate = m_options.sampleRate;
        connectStream();
        return;
    }
    pa_operation *asked = pa_context_get_sink_info_by_name(
        m_context, m_options.device.isEmpty() ? "@DEFAULT_SINK@" : m_options.device.constData(),
        [](pa_context *context, const pa_sink_info *info, int eol, void *output) {
            auto *self = static_cast<PulseOutput *>(output);
            if (context != self->m_context || self->m_link != Link::Connecting || self->m_stream)
                return;
            if (info && eol == 0) {
                self->m_rate = int(info->sample_spec.rate);
                return;
            }
            if (self->m_rate <= 0)
                self->m_rate = self->m_options.sampleRate;
            self->connectStream();
        },
        this);
    if (!asked) {
        m_rate = m_options.sampleRate;
        connectStream();
        return;
    }
    pa_operation_unref(asked);
}

void PulseOutput::connectStream()
{
    const pa_sample_spec sampleSpec{PA_SAMPLE_S16NE, uint32_t(m_rate), channels};
    pa_proplist *properties = applicationProperties();
    m_stream = pa_stream_new_with_proplist(m_context, "Music", &sampleSpec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream) {
        failed(QStringLiteral("cannot open a sound stream: %1").arg(serverError(m_context)));
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::onWritable, this);
    pa_stream_set_underflow_callback(m_stream, &PulseOutput::onUnderflow, this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(m_options.bufferMs) * 1000, &sampleSpec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(m_options.refillMs) * 1000, &sampleSpec));
    buffer.fragsize = uint32_t(-1);
    // The whole path, the sink included, may run at our latency: nobody waits
    // on background music.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(
            m_stream, m_options.device.isEmpty() ? nullptr : m_options.device.constData(), &buffer,
            flags, nullptr, nullptr) < 0)
        failed(QStringLiteral("cannot open a sound stream: %1").arg(serverError(m_context)));
}

void PulseOutput::onStreamState(pa_stream *stream, void *output)
{
    auto *self = static_cast<PulseOutput *>(output);
    if (stream != self->m_stream ||
        (self->m_link != Link::Connecting && self->m_link != Link::Playing))
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        self->playing();
    else if (!PA_STREAM_IS_GOOD(state))
        self->failed(self->m_link == Link::Playing
                         ? QStringLiteral("the stream ended: %1").arg(serverError(self->m_context))
                         : QStringLiteral("cannot open a sound stream: %1")
                               .arg(serverError(self->m_context)));
}

void PulseOutput::playing()
{
    if (m_link == Link::Playing)
        return;
    freeEvent(m_deadline);
    m_link = Link::Playing;
    if (m_lost) {
        m_lost = false;
        if (m_options.report)
            m_options.report(QStringLiteral("music: back on the sound server"));
    }
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseOutput::failed(const QString &why)
{
    freeEvent(m_deadline);
    if (!m_opened) {
        m_link = Link::Failed;
        m_why = why;
        pa_threaded_mainloop_signal(m_loop, 0);
        return;
    }
    if (m_link == Link::Playing && !m_lost) {
        m_lost = true;
        if (m_options.report)
            m_options.report(
                QStringLiteral("music: lost the sound server (%1); calling it again every second")
                    .arg(why));
    }
    m_link = Link::Waiting;
    // No new context here: this may run inside the old one's callback. The
    // next call also starts on a quiet stack, and at most once a retry
    // period however the server fails.
    if (!m_retry && m_context)
        m_retry = pa_context_rttime_new(
            m_context, pa_rtclock_now() + pa_usec_t(std::max(1, m_options.retryMs)) * 1000,
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
                auto *output = static_cast<PulseOutput *>(self);
                output->freeEvent(output->m_retry);
                output->call(PA_CONTEXT_NOAUTOSPAWN);
            },
            this);
}

void PulseOutput::dropConnection()
{
    if (m_stream) {
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        // Not drained: the server throws away what it has not played yet.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    freeEvent(m_deadline);
    freeEvent(m_retry);
    freeEvent(m_look);
    dropConnection();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseOutput::play(TuneLoop *tune)
{
    pa_threaded_mainloop_lock(m_loop);
    m_tune = tune;
    // The server asked for sound when the stream opened and got none; it
    // asks again only once it has played some.
    if (m_stream && m_link == Link::Playing)
        write(m_stream, pa_stream_writable_size(m_stream));
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::onWritable(pa_stream *stream, size_t bytes, void *output)
{
    static_cast<PulseOutput *>(output)->write(stream, bytes);
}

void PulseOutput::onUnderflow(pa_stream *stream, void *output)
{
    auto *self = static_cast<PulseOutput *>(output);
    if (stream == self->m_stream)
        self->m_underflows.fetch_add(1, std::memory_order_relaxed);
}

void PulseOutput::write(pa_stream *stream, size_t bytes)
{
    if (!m_tune || bytes == size_t(-1))
        return;
    while (bytes >= frameBytes) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < frameBytes)
            return;
        const int frames = int(size / frameBytes);
        if (!m_tune->fill(static_cast<qint16 *>(data), frames)) {
            pa_stream_cancel_write(stream);
            return;
        }
        if (pa_stream_write(stream, data, size_t(frames) * frameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= std::min(bytes, size_t(frames) * frameBytes);
    }
}
