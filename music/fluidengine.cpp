#include "fluidengine.h"

#include "driveropener.h"
#include "librarylogs.h"
#include "pulseoutput.h"
#include "soundfontfile.h"
#include "soundfonttrim.h"
#include "tuneloop.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fluidsynth.h>
#include <functional>
#include <malloc.h>
#include <omp.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

bool applyOption(fluid_settings_t *settings, const QString &name, const QString &value)
{
    const QByteArray key = name.toUtf8();
    switch (fluid_settings_get_type(settings, key.constData())) {
    case FLUID_NUM_TYPE:
        return fluid_settings_setnum(settings, key.constData(), value.toDouble()) == FLUID_OK;
    case FLUID_INT_TYPE:
        return fluid_settings_setint(settings, key.constData(), value.toInt()) == FLUID_OK;
    case FLUID_STR_TYPE:
        return fluid_settings_setstr(settings, key.constData(), value.toUtf8().constData()) ==
               FLUID_OK;
    default:
        return false;
    }
}

// FluidSynth's own soundfont loader, reading the file through these. While a
// trimmed soundfont is being loaded on this thread, it is read as the trim
// shows it; later reads (the samples, on any thread, which lie where they
// always did) are plain.
thread_local const SoundFontTrim *loadingTrim = nullptr;

struct TrimmedFile
{
    std::FILE *file;
    const SoundFontTrim *trim;
    qint64 position = 0;
};

void *openTrimmed(const char *path)
{
    std::FILE *file = std::fopen(path, "rbe");
    return file ? new TrimmedFile{file, loadingTrim} : nullptr;
}

int readTrimmed(void *buffer, fluid_long_long_t count, void *handle)
{
    auto *f = static_cast<TrimmedFile *>(handle);
    if (count < 0)
        return FLUID_FAILED;
    if (f->trim) {
        if (!f->trim->read(f->file, f->position, static_cast<char *>(buffer), count))
            return FLUID_FAILED;
        f->position += count;
        return FLUID_OK;
    }
    return std::fread(buffer, 1, size_t(count), f->file) == size_t(count) ? FLUID_OK : FLUID_FAILED;
}

int seekTrimmed(void *handle, fluid_long_long_t offset, int origin)
{
    auto *f = static_cast<TrimmedFile *>(handle);
    if (!f->trim)
        return fseeko(f->file, off_t(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
    const qint64 from = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->position : f->trim->size();
    if (from + offset < 0)
        return FLUID_FAILED;
    f->position = from + offset;
    return FLUID_OK;
}

fluid_long_long_t tellTrimmed(void *handle)
{
    auto *f = static_cast<TrimmedFile *>(handle);
    return f->trim ? f->position : ftello(f->file);
}

int closeTrimmed(void *handle)
{
    auto *f = static_cast<TrimmedFile *>(handle);
    const int rc = std::fclose(f->file);
    delete f;
    return rc == 0 ? FLUID_OK : FLUID_FAILED;
}

QByteArray stringSetting(fluid_settings_t *settings, const char *name)
{
    char *value = nullptr;
    if (fluid_settings_dupstr(settings, name, &value) != FLUID_OK || !value)
        return {};
    QByteArray result(value);
    fluid_free(value);
    return result == "default" ? QByteArray() : result;
}

} // namespace

FluidEngine::FluidEngine(qint64 totalTicks) : m_latch(totalTicks), m_totalTicks(totalTicks) {}

FluidEngine::~FluidEngine()
{
    // The output's thread drives the player, so it goes first.
    m_pulse.reset();
    m_loop.reset();
    if (m_driver)
        delete_fluid_audio_driver(m_driver);
    freeSynthesizer();
}

void FluidEngine::freeSynthesizer()
{
    if (m_player)
        delete_fluid_player(m_player);
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
    m_player = nullptr;
    m_synth = nullptr;
    m_settings = nullptr;
}

bool FluidEngine::freeSynthesizerOnceHeld()
{
    if (!m_loop || !m_loop->wholeTuneHeld())
        return !m_synth;
    if (m_synth) {
        freeSynthesizer();
        // The soundfont's samples and the synthesizer's voices lay in many
        // small blocks; give the pages back rather than keep them for nothing.
        malloc_trim(0);
    }
    return true;
}

namespace {
// Building the synthesizer and loading the soundfont is heavy, and it happens
// while the window starts. It runs on one core at the lowest priority, so the
// window and the display server go first; FluidSynth would otherwise spread
// the load over every core with spinning OpenMP threads. The audio output is
// made afterwards, at normal priority, since its thread inherits ours.
bool inBackground(const std::function<bool()> &work)
{
    bool ok = false;
    std::thread background([&] {
        setpriority(PRIO_PROCESS, id_t(gettid()), 19);
        omp_set_num_threads(1);
        ok = work();
    });
    background.join();
    return ok;
}
} // namespace

bool FluidEngine::build(const MusicSettings &settings, double sampleRate,
                        const QMap<int, QSet<int>> &keysByPreset, QString *why)
{
    FluidEngine *engine = this;
    const bool ok = inBackground([&] {
        engine->m_settings = new_fluid_settings();
        if (!engine->m_settings) {
            *why = QStringLiteral("cannot set up the synthesizer");
            return false;
        }
        fluid_settings_setnum(engine->m_settings, "synth.sample-rate", sampleRate);
        fluid_settings_setnum(engine->m_settings, "synth.gain", settings.gain);
        // A General MIDI soundfont holds 128 instruments; the tune plays four.
        fluid_settings_setint(engine->m_settings, "synth.dynamic-sample-loading", 1);
        // Each voice FluidSynth keeps ready costs some kilobytes, and it keeps
        // 256. The tune sounds at most 35 at once (on FluidR3_GM; 20 on
        // TimGM6mb), so 64 never steal one.
        fluid_settings_setint(engine->m_settings, "synth.polyphony", 64);
        // FluidSynth's drivers default to a few milliseconds a period, made
        // for live playing; a background tune wants few, large hand-overs.
        fluid_settings_setint(engine->m_settings, "audio.period-size", 8192);
        fluid_settings_setint(engine->m_settings, "audio.periods", 4);
        for (auto option = settings.fluidOptions.cbegin(); option != settings.fluidOptions.cend();
             ++option) {
            if (!applyOption(engine->m_settings, option.key(), option.value())) {
                *why = QStringLiteral("bad synthesizer setting %1=%2")
                           .arg(option.key(), option.value());
                return false;
            }
        }

        engine->m_synth = new_fluid_synth(engine->m_settings);
        if (!engine->m_synth) {
            *why = QStringLiteral("cannot start the synthesizer");
            return false;
        }
        std::optional<SoundFontTrim> trim;
        if (settings.trimSoundFont) {
            trim = SoundFontTrim::plan(settings.soundFont, keysByPreset);
            fluid_sfloader_t *loader = new_fluid_defsfloader(engine->m_settings);
            if (loader) {
                fluid_sfloader_set_callbacks(loader, openTrimmed, readTrimmed, seekTrimmed,
                                             tellTrimmed, closeTrimmed);
                fluid_synth_add_sfloader(engine->m_synth, loader);
            }
        }
        loadingTrim = trim ? &*trim : nullptr;
        const int loaded =
            fluid_synth_sfload(engine->m_synth, settings.soundFont.toLocal8Bit().constData(), 1);
        loadingTrim = nullptr;
        if (loaded == FLUID_FAILED) {
            *why = QStringLiteral("cannot load the soundfont %1").arg(settings.soundFont);
            return false;
        }

        engine->m_player = new_fluid_player(engine->m_synth);
        if (!engine->m_player || fluid_player_add_mem(engine->m_player, engine->m_tune.constData(),
                                                      size_t(engine->m_tune.size())) != FLUID_OK) {
            *why = QStringLiteral("cannot start the MIDI player");
            return false;
        }
        fluid_player_set_tick_callback(engine->m_player, &FluidEngine::onTick, engine);
        return true;
    });
    // Loading left its scratch (the soundfont's lists as read, before they
    // became presets) free but resident; the first pass holds the tune on top.
    malloc_trim(0);
    return ok;
}

std::shared_ptr<FluidEngine>
FluidEngine::open(const MusicSettings &settings, const QByteArray &tune, qint64 totalTicks,
                  double lengthSeconds, const QMap<int, QSet<int>> &keysByPreset, QString *why,
                  const std::atomic<bool> *abandoned, std::function<void(const QString &)> report)
{
    LibraryLogs::silence();
    // Told in our words before FluidSynth (and libinstpatch behind it) sees
    // the file and says it in theirs.
    const SoundFontFile font = SoundFontFile::inspect(settings.soundFont);
    if (font.problem() != SoundFontFile::Problem::None) {
        *why = font.why();
        return nullptr;
    }
    if (const QStringList lacking = font.lacking(keysByPreset); !lacking.isEmpty() && report)
        report(QStringLiteral("music: the soundfont %1 lacks the tune's %2; %3")
                   .arg(settings.soundFont, lacking.join(QStringLiteral(", ")),
                        lacking.size() == 1 ? QStringLiteral("that part stays silent")
                                            : QStringLiteral("those parts stay silent")));
    std::shared_ptr<FluidEngine> engine(new FluidEngine(totalTicks));
    engine->m_tune = tune;
    // Through a sound server the synthesizer is made for the rate the server
    // runs at, known once it answers; every other output takes the settings'
    // rate, and needs the synthesizer before it opens.
    bool built = false;
    const auto buildAt = [&](double rate) {
        built = engine->build(settings, rate, keysByPreset, why);
        return built;
    };
    if (settings.audioDrivers.isEmpty() ||
        settings.audioDrivers.first() != QLatin1String("pulseaudio"))
        if (!buildAt(settings.sampleRate))
            return nullptr;

    // However the outputs fail, they give up within one limit all told.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(0, settings.serverAnswerMs));
    const auto msLeft = [&deadline] {
        return int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    // The synthesizer's settings, or (before it is built) the options alone.
    const auto setting = [&](const char *name) {
        if (engine->m_settings)
            return stringSetting(engine->m_settings, name);
        const QString value = settings.fluidOptions.value(QLatin1String(name));
        return value == QLatin1String("default") ? QByteArray() : value.toUtf8();
    };
    QStringList failures;
    for (const QString &name : settings.audioDrivers) {
        if (abandoned && abandoned->load()) {
            *why = QStringLiteral("abandoned");
            return nullptr;
        }
        if (msLeft() <= 0) {
            failures.append(QStringLiteral("%1: not tried, no time left").arg(name));
            continue;
        }
        QString failure;
        if (name == QLatin1String("pulseaudio")) {
            PulseOutput::Options options(settings);
            options.server = setting("audio.pulseaudio.server");
            options.device = setting("audio.pulseaudio.device");
            options.answerMs = msLeft(); // what the outputs tried before have left
            options.abandoned = abandoned;
            options.report = report;
            // A synthesizer made already for another output keeps its rate.
            options.followSink = !built;
            std::unique_ptr<PulseOutput> pulse = PulseOutput::open(options, &failure);
            if (!pulse) {
                failures.append(QStringLiteral("%1: %2").arg(name, failure));
                continue;
            }
            if (!built && !buildAt(pulse->rate()))
                return nullptr;
            const qint64 frames = qint64(std::llround(lengthSeconds * pulse->rate()));
            engine->m_loop =
                std::make_unique<TuneLoop>(engine->m_synth, engine->m_player, frames,
                                           qint64(TuneLoop::HeldSecondsMax) * pulse->rate());
            if (!engine->m_loop->keepsTune() && report)
                report(QStringLiteral("music: the tune is too long to keep in memory; it is "
                                      "synthesized as it plays"));
            engine->m_pulse = std::move(pulse);
            break;
        }
        if (!built && !buildAt(settings.sampleRate))
            return nullptr;
        fluid_settings_t *fs = engine->m_settings;
        if (name == QLatin1String("null")) {
            fluid_settings_setstr(fs, "audio.driver", "file");
            fluid_settings_setstr(fs, "audio.file.name", "/dev/null");
            fluid_settings_setstr(fs, "audio.file.type", "raw");
        } else if (fluid_settings_setstr(fs, "audio.driver", name.toUtf8().constData()) !=
                   FLUID_OK) {
            continue;
        }
        engine->m_driver =
            DriverOpener::open(engine, fs, engine->m_synth, msLeft(), abandoned, &failure);
        if (engine->m_driver)
            break;
        // An unknown answer is FluidSynth's own "cannot open"; only a wait
        // that ran out is worth telling apart.
        if (failure != QLatin1String("cannot open"))
            failures.append(QStringLiteral("%1: %2").arg(name, failure));
    }
    if (abandoned && abandoned->load()) {
        *why = QStringLiteral("abandoned");
        return nullptr;
    }
    if (!settings.audioDrivers.isEmpty() && !engine->hasOutput()) {
        *why = QStringLiteral("cannot open audio device (tried %1)")
                   .arg(settings.audioDrivers.join(QStringLiteral(", ")));
        for (const QString &failure : std::as_const(failures))
            *why += QStringLiteral("; ") + failure;
        return nullptr;
    }
    return engine;
}

int FluidEngine::onTick(void *data, int tick)
{
    auto *engine = static_cast<FluidEngine *>(data);
    engine->m_latch.observe(tick);
    // Frames synthesized so far: the restart gap in sample time, whatever the
    // output does with the sound afterwards.
    const qint64 frame = engine->m_frames.load(std::memory_order_relaxed);
    if (tick >= engine->m_totalTicks) {
        if (engine->m_endFrame < 0)
            engine->m_endFrame = frame;
    } else if (engine->m_endFrame >= 0) {
        const qint64 gap = frame - engine->m_endFrame;
        engine->m_endFrame = -1;
        engine->m_lastGap.store(gap);
        if (gap > engine->m_longestGap.load())
            engine->m_longestGap.store(gap);
        engine->m_restartCount.fetch_add(1);
    }
    return FLUID_OK;
}

FluidEngine::Restarts FluidEngine::restarts() const
{
    Restarts r;
    if (m_loop) {
        // Each pass follows the last on the next frame, by construction.
        r.count = m_loop->passesEnded();
        r.lastGapFrames = r.longestGapFrames = r.count > 0 ? 0 : -1;
        return r;
    }
    r.count = m_restartCount.load();
    r.lastGapFrames = m_lastGap.load();
    r.longestGapFrames = m_longestGap.load();
    return r;
}

void FluidEngine::play()
{
    if (m_loop) {
        m_loop->play();
        m_pulse->play(m_loop.get());
        return;
    }
    fluid_player_play(m_player);
}

void FluidEngine::rewind()
{
    if (m_loop) {
        m_loop->rewind();
        return;
    }
    fluid_player_seek(m_player, 0);
}

bool FluidEngine::takeEnd()
{
    return m_loop ? m_loop->takeEnd() : m_latch.takeEnd();
}

bool FluidEngine::render(float *left, float *right, int frames)
{
    if (hasOutput() || frames <= 0)
        return false;
    for (int done = 0; done < frames; done += PieceFrames) {
        const int n = std::min(PieceFrames, frames - done);
        if (fluid_synth_write_float(m_synth, n, left + done, 0, 1, right + done, 0, 1) != FLUID_OK)
            return false;
        m_frames.fetch_add(n, std::memory_order_relaxed);
    }
    return true;
}
