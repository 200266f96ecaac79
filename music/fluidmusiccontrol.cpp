#include "fluidmusiccontrol.h"

#include "diagnostics.h"
#include "fluidengine.h"
#include "librarylogs.h"
#include "midifileinfo.h"
#include "regularfile.h"
#include "serialworker.h"

#include <QFile>

#include <algorithm>
#include <new>
#include <optional>

namespace {

constexpr qint64 largestTune = 16 * 1024 * 1024;

// Reads the tune only from a regular file: a FIFO or a device in its place is
// refused without waiting on it.
std::optional<QByteArray> readTune(const QString &fileName, QString *why)
{
    const RegularFile opened = RegularFile::openForReading(fileName, RegularFile::Links::Follow);
    if (opened.notRegular()) {
        *why = QStringLiteral("cannot read %1: not a regular file").arg(fileName);
        return std::nullopt;
    }
    if (!opened.isOpen()) {
        *why = QStringLiteral("cannot read %1: %2")
                   .arg(fileName, Diagnostics::systemError(opened.error()));
        return std::nullopt;
    }
    QFile file;
    if (!file.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *why = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    const qint64 size = opened.status().st_size;
    QByteArray tune;
    if (size <= largestTune) {
        // One more than the size, to notice a file that grew meanwhile; asking
        // for the largest tune would reserve that much at once.
        tune = file.read(size + 1);
        if (file.error() != QFileDevice::NoError) {
            *why = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
            return std::nullopt;
        }
    }
    // Too large as it stood, or grown so while it was read.
    if (size > largestTune || tune.size() > largestTune) {
        *why = QStringLiteral("%1 is too large for a tune").arg(fileName);
        return std::nullopt;
    }
    return tune;
}

} // namespace

FluidMusicControl::FluidMusicControl(MusicSettings settings, QObject *parent)
    : MusicControl(parent), m_settings(std::move(settings)),
      m_worker(std::make_unique<SerialWorker>([this] { checkEnd(); }))
{
    LibraryLogs::silence();
}

FluidMusicControl::~FluidMusicControl()
{
    // Stop the worker first: nothing may touch the engine while it goes. The
    // running job may still reach the worker, so it must outlive the job; it
    // is told to give up at once, so the program's end never waits on a
    // sound server that takes connections but does not answer.
    m_abandoned = true;
    m_worker->stop();
    m_worker.reset();
    m_engine.reset();
}

void FluidMusicControl::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void FluidMusicControl::setCommand(Command command)
{
    switch (command) {
    case Command::Open:
        m_worker->post([this, fileName = m_fileName] {
            // Out of memory while opening costs the music, never the game.
            try {
                open(fileName);
            } catch (const std::bad_alloc &) {
                close();
                report(QStringLiteral("no music: out of memory"));
            }
        });
        break;
    case Command::Play:
        m_worker->post([this] {
            if (m_engine)
                m_engine->play();
        });
        break;
    case Command::Prev:
        m_worker->post([this] {
            if (m_engine)
                m_engine->rewind();
        });
        break;
    case Command::Close:
        m_worker->post([this] { close(); });
        break;
    }
}

bool FluidMusicControl::renderOffline(float *left, float *right, int frames)
{
    std::lock_guard lock(m_engineMutex);
    if (!m_engine || !m_engine->render(left, right, frames)) {
        std::fill(left, left + std::max(frames, 0), 0.0f);
        std::fill(right, right + std::max(frames, 0), 0.0f);
        return false;
    }
    if (m_engine->takeEnd())
        QMetaObject::invokeMethod(
            this, [this] { emit done(notifySuccessful); }, Qt::QueuedConnection);
    return true;
}

void FluidMusicControl::waitForIdle()
{
    m_worker->waitForIdle();
}

int FluidMusicControl::underflows()
{
    std::lock_guard lock(m_engineMutex);
    return m_engine ? m_engine->underflows() : 0;
}

FluidEngine::Restarts FluidMusicControl::restarts()
{
    std::lock_guard lock(m_engineMutex);
    return m_engine ? m_engine->restarts() : FluidEngine::Restarts{};
}

void FluidMusicControl::open(const QString &fileName)
{
    close();
    QString why;
    const std::optional<QByteArray> tune = readTune(fileName, &why);
    if (!tune) {
        report(QStringLiteral("no music: %1").arg(why));
        return;
    }
    const std::optional<MidiFileInfo> info = MidiFileInfo::parse(*tune, &why);
    if (!info) {
        report(QStringLiteral("no music: %1 is not a usable MIDI file (%2)").arg(fileName, why));
        return;
    }
    std::shared_ptr<FluidEngine> engine = FluidEngine::open(
        m_settings, *tune, info->totalTicks(), info->lengthSeconds(), info->keysByPreset(), &why,
        &m_abandoned, [report = m_settings.report](const QString &line) { say(report, line); },
        m_worker->nudger());
    if (m_abandoned)
        return; // Nobody is left to hear it, nor to be told why not.
    if (!engine) {
        report(QStringLiteral("no music: %1").arg(why));
        return;
    }
    const bool live = engine->hasOutput();
    {
        std::lock_guard lock(m_engineMutex);
        m_engine = std::move(engine);
    }
    // Offline, renderOffline() looks for the end in sample time instead.
    if (live)
        m_worker->setChecking(true, m_settings.endSafetyCheckMs);
}

void FluidMusicControl::close()
{
    m_worker->setChecking(false, m_settings.endSafetyCheckMs);
    std::shared_ptr<FluidEngine> engine;
    {
        std::lock_guard lock(m_engineMutex);
        engine = std::move(m_engine);
    }
    // engine goes here, outside the lock, so renderOffline() never waits on it.
}

void FluidMusicControl::checkEnd()
{
    if (!m_engine)
        return;
    // Once the tune plays from the cache the synthesizer has nothing left to do.
    m_engine->freeSynthesizerOnceCached();
    if (m_engine->takeEnd())
        QMetaObject::invokeMethod(
            this, [this] { emit done(notifySuccessful); }, Qt::QueuedConnection);
}

void FluidMusicControl::report(const QString &line) const
{
    say(m_settings.report, line);
}

void FluidMusicControl::say(const std::function<void(const QString &)> &report, const QString &line)
{
    if (report) {
        report(line);
        return;
    }
    Diagnostics::warn(line);
}
