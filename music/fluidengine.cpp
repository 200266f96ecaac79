#include "fluidengine.h"

#include "librarylogs.h"

#include <fluidsynth.h>
#include <functional>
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

} // namespace

FluidEngine::FluidEngine(qint64 totalTicks) : m_latch(totalTicks) {}

FluidEngine::~FluidEngine()
{
    // The output's thread drives the player, so it goes first.
    if (m_driver)
        delete_fluid_audio_driver(m_driver);
    if (m_player)
        delete_fluid_player(m_player);
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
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

std::unique_ptr<FluidEngine> FluidEngine::open(const MusicSettings &settings,
                                               const QByteArray &tune, qint64 totalTicks,
                                               QString *why)
{
    LibraryLogs::silence();
    std::unique_ptr<FluidEngine> engine(new FluidEngine(totalTicks));
    engine->m_tune = tune;
    const bool built = inBackground([&] {
        engine->m_settings = new_fluid_settings();
        if (!engine->m_settings) {
            *why = QStringLiteral("cannot set up the synthesizer");
            return false;
        }
        fluid_settings_setnum(engine->m_settings, "synth.sample-rate", settings.sampleRate);
        fluid_settings_setnum(engine->m_settings, "synth.gain", settings.gain);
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
        if (fluid_synth_sfload(engine->m_synth, settings.soundFont.toLocal8Bit().constData(), 1) ==
            FLUID_FAILED) {
            *why = QStringLiteral("cannot load the soundfont %1").arg(settings.soundFont);
            return false;
        }

        engine->m_player = new_fluid_player(engine->m_synth);
        if (!engine->m_player || fluid_player_add_mem(engine->m_player, engine->m_tune.constData(),
                                                      size_t(engine->m_tune.size())) != FLUID_OK) {
            *why = QStringLiteral("cannot start the MIDI player");
            return false;
        }
        fluid_player_set_tick_callback(engine->m_player, &FluidEngine::onTick, engine.get());
        return true;
    });
    if (!built)
        return nullptr;

    // The output starts pulling samples at once, so it comes last.
    for (const QString &name : settings.audioDrivers) {
        fluid_settings_t *fs = engine->m_settings;
        if (name == QLatin1String("null")) {
            fluid_settings_setstr(fs, "audio.driver", "file");
            fluid_settings_setstr(fs, "audio.file.name", "/dev/null");
            fluid_settings_setstr(fs, "audio.file.type", "raw");
        } else if (fluid_settings_setstr(fs, "audio.driver", name.toUtf8().constData()) !=
                   FLUID_OK) {
            continue;
        }
        engine->m_driver = new_fluid_audio_driver(fs, engine->m_synth);
        if (engine->m_driver)
            break;
    }
    if (!settings.audioDrivers.isEmpty() && !engine->m_driver) {
        *why = QStringLiteral("cannot open audio device (tried %1)")
                   .arg(settings.audioDrivers.join(QStringLiteral(", ")));
        return nullptr;
    }
    return engine;
}

int FluidEngine::onTick(void *engine, int tick)
{
    static_cast<FluidEngine *>(engine)->m_latch.observe(tick);
    return FLUID_OK;
}

void FluidEngine::play()
{
    fluid_player_play(m_player);
}

void FluidEngine::rewind()
{
    fluid_player_seek(m_player, 0);
}

bool FluidEngine::render(float *left, float *right, int frames)
{
    if (m_driver || frames <= 0)
        return false;
    return fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}
