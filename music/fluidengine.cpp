#include "fluidengine.h"

#include "cachedtune.h"
#include "driveropener.h"
#include "librarylogs.h"
#include "pulseoutput.h"
#include "soundfontfile.h"
#include "tunecache.h"
#include "tuneloop.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fluidsynth.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <omp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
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

// FluidSynth's own soundfont loader, reading the file through these from the
// descriptor the player opened and checked. Dynamic sample loading opens the
// soundfont again whenever it loads a preset's samples, and by the name it
// could meet another file (default-GM.sf2 switched meanwhile): so the name
// FluidSynth is given carries the descriptor, and each opening reads it from
// its own place.
constexpr char heldPrefix[] = "fd:";

struct HeldFile
{
    int fd = -1;
    qint64 position = 0;
    // FluidSynth reads the soundfont's headers a field of a few bytes at a time: they come
    // from a window of the file read in one call, not a call each.
    QByteArray window;
    qint64 windowStart = 0;
};

constexpr qint64 WindowBytes = 64 * 1024;

void *openHeld(const char *name)
{
    if (std::strncmp(name, heldPrefix, sizeof heldPrefix - 1) != 0)
        return nullptr;
    auto *f = new HeldFile;
    f->fd = std::atoi(name + sizeof heldPrefix - 1);
    return f;
}

// readAt <fd> <buffer> <count> <offset>: the bytes read, fewer only at the file's end, or -1.
qint64 readAt(int fd, char *buffer, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int readHeld(void *buffer, fluid_long_long_t count, void *handle)
{
    auto *f = static_cast<HeldFile *>(handle);
    if (count < 0)
        return FLUID_FAILED;
    char *out = static_cast<char *>(buffer);
    while (count > 0) {
        const qint64 inWindow = f->position - f->windowStart;
        if (inWindow >= 0 && inWindow < f->window.size()) {
            const qint64 n = std::min<qint64>(count, f->window.size() - inWindow);
            std::memcpy(out, f->window.constData() + inWindow, size_t(n));
            out += n;
            count -= n;
            f->position += n;
        } else if (count >= WindowBytes) {
            // Sample data: straight into FluidSynth's buffer.
            if (readAt(f->fd, out, count, f->position) != count)
                return FLUID_FAILED;
            f->position += count;
            count = 0;
        } else {
            f->window.resize(WindowBytes);
            const qint64 n = readAt(f->fd, f->window.data(), WindowBytes, f->position);
            if (n <= 0) {
                f->window.clear();
                return FLUID_FAILED;
            }
            f->window.resize(n);
            f->windowStart = f->position;
        }
    }
    return FLUID_OK;
}

int seekHeld(void *handle, fluid_long_long_t offset, int origin)
{
    auto *f = static_cast<HeldFile *>(handle);
    struct stat status;
    const qint64 from = origin == SEEK_SET             ? 0
                        : origin == SEEK_CUR           ? f->position
                        : ::fstat(f->fd, &status) == 0 ? status.st_size
                                                       : -1;
    if (from < 0 || from + offset < 0)
        return FLUID_FAILED;
    f->position = from + offset;
    return FLUID_OK;
}

fluid_long_long_t tellHeld(void *handle)
{
    return static_cast<HeldFile *>(handle)->position;
}

int closeHeld(void *handle)
{
    delete static_cast<HeldFile *>(handle);
    return FLUID_OK;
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

bool FluidEngine::freeSynthesizerOnceCached()
{
    if (!m_loop || !m_loop->synthesizerDone())
        return !m_synth;
    if (m_synth) {
        freeSynthesizer();
        m_font.reset();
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

// FluidSynth readies every audio driver it was built with for each settings
// object it makes; for SDL that means starting SDL's own audio, a quarter of
// a megabyte of the music's memory for a driver the game never asks for. So
// FluidSynth is told, once and before it makes anything, to ready the others
// only. Its builds differ in which drivers they have, and a list naming one
// it lacks changes nothing: the list without PipeWire's driver is tried next.
void leaveOutSdl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *withPipeWire[] = {"alsa",       "file",     "jack", "oss",
                                      "pulseaudio", "pipewire", nullptr};
        const char *withoutPipeWire[] = {"alsa", "file", "jack", "oss", "pulseaudio", nullptr};
        if (fluid_audio_driver_register(withPipeWire) != FLUID_OK)
            fluid_audio_driver_register(withoutPipeWire);
    });
}

// The preset FluidSynth plays for an instrument of the tune (bank * 128 +
// program, drums as bank 128): the instrument's own, or its fallback (the drum
// kit of program 0, or the same program in bank 0, or the piano); null when
// there is none, and that part stays silent.
fluid_preset_t *presetFor(fluid_sfont_t *font, int instrument)
{
    constexpr int drumBank = 128;
    const int bank = instrument / 128, program = instrument % 128;
    if (fluid_preset_t *preset = fluid_sfont_get_preset(font, bank, program))
        return preset;
    if (bank == drumBank)
        return fluid_sfont_get_preset(font, drumBank, 0);
    if (fluid_preset_t *preset = fluid_sfont_get_preset(font, 0, program))
        return preset;
    return fluid_sfont_get_preset(font, 0, 0);
}

QString instrumentName(int instrument)
{
    return instrument / 128 == 128 ? QStringLiteral("drum kit %1 (bank 128)").arg(instrument % 128)
                                   : QStringLiteral("program %1 of bank %2")
                                         .arg(instrument % 128)
                                         .arg(instrument / 128);
}
} // namespace

// What open() was given, and the one limit all its outputs share.
struct FluidEngine::Opening
{
    const MusicSettings &settings;
    const QMap<int, QSet<int>> &keysByPreset;
    double lengthSeconds;
    const std::atomic<bool> *abandoned;
    std::function<void(const QString &)> report;
    std::chrono::steady_clock::time_point deadline;

    bool isAbandoned() const { return abandoned && abandoned->load(); }
    int msLeft() const
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    }
};

bool FluidEngine::makeSettings(const MusicSettings &settings, double sampleRate, QString *why)
{
    m_settings = new_fluid_settings();
    if (!m_settings) {
        *why = QStringLiteral("cannot set up the synthesizer");
        return false;
    }
    fluid_settings_setnum(m_settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(m_settings, "synth.gain", settings.gain);
    // A General MIDI soundfont holds 128 instruments; the tune plays four.
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    // Each voice FluidSynth keeps ready costs some kilobytes, and it keeps
    // 256. The tune sounds at most 35 at once (on FluidR3_GM; 20 on
    // TimGM6mb), so 64 never steal one.
    fluid_settings_setint(m_settings, "synth.polyphony", 64);
    // FluidSynth's drivers default to a few milliseconds a period, made
    // for live playing; a background tune wants few, large hand-overs.
    fluid_settings_setint(m_settings, "audio.period-size", 8192);
    fluid_settings_setint(m_settings, "audio.periods", 4);
    for (auto option = settings.fluidOptions.cbegin(); option != settings.fluidOptions.cend();
         ++option) {
        if (!applyOption(m_settings, option.key(), option.value())) {
            *why =
                QStringLiteral("bad synthesizer setting %1=%2").arg(option.key(), option.value());
            return false;
        }
    }
    return true;
}

bool FluidEngine::loadSoundFont(const MusicSettings &settings,
                                const QMap<int, QSet<int>> &keysByPreset,
                                const std::function<void(const QString &)> &report, QString *why)
{
    m_synth = new_fluid_synth(m_settings);
    if (!m_synth) {
        *why = QStringLiteral("cannot start the synthesizer");
        return false;
    }
    fluid_sfloader_t *loader = new_fluid_defsfloader(m_settings);
    if (!loader) {
        *why = QStringLiteral("cannot start the synthesizer");
        return false;
    }
    fluid_sfloader_set_callbacks(loader, openHeld, readHeld, seekHeld, tellHeld, closeHeld);
    fluid_synth_add_sfloader(m_synth, loader);
    const QByteArray held = heldPrefix + QByteArray::number(m_font->file().fd());
    const int id = fluid_synth_sfload(m_synth, held.constData(), 1);
    fluid_sfont_t *font = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(m_synth, id);
    if (!font) {
        *why = QStringLiteral("cannot load the soundfont %1").arg(settings.soundFont);
        return false;
    }
    // Only the presets the tune plays are loaded (dynamic sample loading),
    // and all of them now: pinned, none is loaded in the middle of the tune,
    // nor let go when its part rests.
    QStringList lacking;
    for (auto instrument = keysByPreset.cbegin(); instrument != keysByPreset.cend(); ++instrument) {
        fluid_preset_t *preset = presetFor(font, instrument.key());
        if (!preset)
            lacking.append(instrumentName(instrument.key()));
        else
            fluid_synth_pin_preset(m_synth, id, fluid_preset_get_banknum(preset),
                                   fluid_preset_get_num(preset));
    }
    if (!lacking.isEmpty() && report)
        report(QStringLiteral("music: the soundfont %1 lacks the tune's %2; %3")
                   .arg(settings.soundFont, lacking.join(QStringLiteral(", ")),
                        lacking.size() == 1 ? QStringLiteral("that part stays silent")
                                            : QStringLiteral("those parts stay silent")));
    return true;
}

bool FluidEngine::startPlayer(QString *why)
{
    m_player = new_fluid_player(m_synth);
    if (!m_player ||
        fluid_player_add_mem(m_player, m_tune.constData(), size_t(m_tune.size())) != FLUID_OK) {
        *why = QStringLiteral("cannot start the MIDI player");
        return false;
    }
    fluid_player_set_tick_callback(m_player, &FluidEngine::onTick, this);
    return true;
}

bool FluidEngine::build(const Opening &opening, double sampleRate, QString *why)
{
    // The soundfont's problems, told in our words before FluidSynth (and
    // libinstpatch behind it) sees the file and says them in theirs.
    m_font = SoundFontFile::inspect(opening.settings.soundFont);
    if (m_font->problem() != SoundFontFile::Problem::None) {
        *why = m_font->why();
        return false;
    }
    const bool ok = inBackground([&] {
        return makeSettings(opening.settings, sampleRate, why) &&
               loadSoundFont(opening.settings, opening.keysByPreset, opening.report, why) &&
               startPlayer(why);
    });
    // Loading left its scratch (the soundfont's lists as read, before they
    // became presets) free but resident; the first pass holds the tune on top.
    malloc_trim(0);
    return ok;
}

QByteArray FluidEngine::setting(const Opening &opening, const char *name) const
{
    if (m_settings)
        return stringSetting(m_settings, name);
    // Before the synthesizer is built: the options alone.
    const QString value = opening.settings.fluidOptions.value(QLatin1String(name));
    return value == QLatin1String("default") ? QByteArray() : value.toUtf8();
}

namespace {

// What else makes the sound: FluidSynth's version and the settings the player gives it.
QByteArray synthesis(const MusicSettings &settings)
{
    QByteArray made =
        QByteArray(fluid_version_str()) + "\ngain " + QByteArray::number(settings.gain, 'g', 17);
    for (auto option = settings.fluidOptions.cbegin(); option != settings.fluidOptions.cend();
         ++option)
        made += '\n' + option.key().toUtf8() + '=' + option.value().toUtf8();
    return made;
}

} // namespace

FluidEngine::CacheEntry FluidEngine::lookUp(const Opening &opening, int rate, qint64 frames) const
{
    CacheEntry entry;
    const MusicSettings &settings = opening.settings;
    if (settings.cacheBase.isEmpty())
        return entry;
    QString why;
    entry.cache = TuneCache::open(settings.cacheBase, &why);
    if (!entry.cache) {
        if (opening.report)
            opening.report(QStringLiteral("music: no cache for the tune (%1); it is synthesized "
                                          "at every start")
                               .arg(why));
        return entry;
    }
    // The soundfont as its links resolve now, looked at but not opened. A missing one is told
    // when the synthesizer is built.
    char resolved[PATH_MAX];
    struct stat font;
    if (!::realpath(QFile::encodeName(settings.soundFont).constData(), resolved) ||
        ::stat(resolved, &font) != 0)
        return entry;
    entry.name = TuneCache::entryName(m_tune, resolved, font, rate, synthesis(settings));
    QString problem;
    std::optional<RegularFile> found = entry.cache->find(entry.name, &problem);
    if (found)
        entry.playing = CachedTune::play(entry.cache, entry.name, std::move(*found), frames, rate,
                                         opening.report, &problem);
    if (!problem.isEmpty() && opening.report)
        opening.report(QStringLiteral("music: the cached tune %1/%2 is %3; it is synthesized "
                                      "afresh")
                           .arg(entry.cache->path(), QString::fromLatin1(entry.name), problem));
    return entry;
}

std::unique_ptr<CachedTune> FluidEngine::record(const Opening &opening, const CacheEntry &entry,
                                                int rate, qint64 frames) const
{
    if (entry.name.isEmpty())
        return nullptr;
    QString why;
    std::unique_ptr<CachedTune> cached = CachedTune::record(entry.cache, entry.name, frames, rate,
                                                            opening.report, m_endNoticed, &why);
    if (!cached && opening.report)
        opening.report(QStringLiteral("music: the tune is not kept in the cache %1: %2")
                           .arg(entry.cache->path(), why));
    return cached;
}

FluidEngine::Tried FluidEngine::openPulse(const Opening &opening, QString *failure, QString *why)
{
    PulseOutput::Options options(opening.settings);
    options.server = setting(opening, "audio.pulseaudio.server");
    options.device = setting(opening, "audio.pulseaudio.device");
    options.answerMs = opening.msLeft(); // what the outputs tried before have left
    options.abandoned = opening.abandoned;
    options.report = opening.report;
    const bool built = m_synth != nullptr;
    options.followSink = !built;
    std::unique_ptr<PulseOutput> pulse = PulseOutput::open(options, failure);
    if (!pulse)
        return Tried::Failed;
    const int rate = pulse->rate();
    const qint64 frames = qint64(std::llround(opening.lengthSeconds * rate));
    std::unique_ptr<CachedTune> cached;
    if (!built) {
        CacheEntry entry = lookUp(opening, rate, frames);
        if (entry.playing) {
            // Found: no synthesizer, no soundfont.
            m_loop = std::make_unique<TuneLoop>(frames, std::move(entry.playing), m_endNoticed);
            m_pulse = std::move(pulse);
            return Tried::Opened;
        }
        if (!build(opening, rate, why))
            return Tried::Fatal;
        if (entry.cache && frames > qint64(TuneLoop::CachedSecondsMax) * rate && opening.report)
            opening.report(QStringLiteral("music: the tune is too long to keep in the cache; it "
                                          "is synthesized as it plays"));
        else if (entry.cache)
            cached = record(opening, entry, rate, frames);
    }
    // A synthesizer made already for another output keeps that output's rate, and is not
    // recorded: every pass is synthesized.
    m_loop = std::make_unique<TuneLoop>(m_synth, m_player, frames, std::move(cached), m_endNoticed);
    m_pulse = std::move(pulse);
    return Tried::Opened;
}

FluidEngine::Tried FluidEngine::openDriver(const std::shared_ptr<FluidEngine> &engine,
                                           const Opening &opening, const QString &name,
                                           QString *failure, QString *why)
{
    if (!engine->m_synth && !engine->build(opening, opening.settings.sampleRate, why))
        return Tried::Fatal;
    fluid_settings_t *fs = engine->m_settings;
    if (name == QLatin1String("null")) {
        fluid_settings_setstr(fs, "audio.driver", "file");
        fluid_settings_setstr(fs, "audio.file.name", "/dev/null");
        fluid_settings_setstr(fs, "audio.file.type", "raw");
    } else if (fluid_settings_setstr(fs, "audio.driver", name.toUtf8().constData()) != FLUID_OK) {
        return Tried::Failed; // not one FluidSynth knows: nothing worth telling
    }
    engine->m_driver = DriverOpener::open(engine, fs, engine->m_synth, opening.msLeft(),
                                          opening.abandoned, failure);
    if (engine->m_driver)
        return Tried::Opened;
    // An unknown answer is FluidSynth's own "cannot open"; only a wait
    // that ran out is worth telling apart.
    if (*failure == QLatin1String("cannot open"))
        failure->clear();
    return Tried::Failed;
}

bool FluidEngine::openOutput(const std::shared_ptr<FluidEngine> &engine, const Opening &opening,
                             QString *why)
{
    const MusicSettings &settings = opening.settings;
    QStringList failures;
    for (const QString &name : settings.audioDrivers) {
        if (opening.isAbandoned())
            break;
        if (opening.msLeft() <= 0) {
            failures.append(QStringLiteral("%1: not tried, no time left").arg(name));
            continue;
        }
        QString failure;
        const Tried tried = name == QLatin1String("pulseaudio")
                                ? engine->openPulse(opening, &failure, why)
                                : openDriver(engine, opening, name, &failure, why);
        if (tried == Tried::Fatal)
            return false;
        if (tried == Tried::Opened)
            break;
        if (!failure.isEmpty())
            failures.append(QStringLiteral("%1: %2").arg(name, failure));
    }
    if (opening.isAbandoned()) {
        *why = QStringLiteral("abandoned");
        return false;
    }
    if (!settings.audioDrivers.isEmpty() && !engine->hasOutput()) {
        *why = QStringLiteral("cannot open audio device (tried %1)")
                   .arg(settings.audioDrivers.join(QStringLiteral(", ")));
        for (const QString &failure : std::as_const(failures))
            *why += QStringLiteral("; ") + failure;
        return false;
    }
    return true;
}

std::shared_ptr<FluidEngine>
FluidEngine::open(const MusicSettings &settings, const QByteArray &tune, qint64 totalTicks,
                  double lengthSeconds, const QMap<int, QSet<int>> &keysByPreset, QString *why,
                  const std::atomic<bool> *abandoned, std::function<void(const QString &)> report,
                  std::function<void()> endNoticed)
{
    LibraryLogs::silence();
    leaveOutSdl();
    std::shared_ptr<FluidEngine> engine(new FluidEngine(totalTicks));
    engine->m_tune = tune;
    engine->m_endNoticed = std::move(endNoticed);
    // However the outputs fail, they give up within one limit all told.
    const Opening opening{settings,
                          keysByPreset,
                          lengthSeconds,
                          abandoned,
                          std::move(report),
                          std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max(0, settings.serverAnswerMs))};
    // Through a sound server the synthesizer is made for the rate the server
    // runs at, known once it answers; every other output takes the settings'
    // rate, and needs the synthesizer before it opens.
    if ((settings.audioDrivers.isEmpty() ||
         settings.audioDrivers.first() != QLatin1String("pulseaudio")) &&
        !engine->build(opening, settings.sampleRate, why))
        return nullptr;
    if (!openOutput(engine, opening, why))
        return nullptr;
    return engine;
}

int FluidEngine::onTick(void *data, int tick)
{
    auto *engine = static_cast<FluidEngine *>(data);
    if (engine->m_latch.observe(tick) && engine->m_endNoticed)
        engine->m_endNoticed();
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

int FluidEngine::underflows() const
{
    return m_pulse ? m_pulse->underflows() : 0;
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
