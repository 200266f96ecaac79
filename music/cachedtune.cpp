#include "cachedtune.h"

#include "diagnostics.h"
#include "framering.h"
#include "tunecache.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Channels = FrameRing::Channels;
constexpr int ChunkFrames = 4096;

// libsndfile reads and writes the file through these, so that every write is checked here (its
// close does not tell of a failed last write) and the file is the one the cache opened.
struct FileIo
{
    int fd = -1;
    sf_count_t position = 0;
    int error = 0;
};

sf_count_t fileLength(void *io)
{
    auto *f = static_cast<FileIo *>(io);
    struct stat status;
    if (::fstat(f->fd, &status) != 0) {
        f->error = errno;
        return -1;
    }
    return status.st_size;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void *io)
{
    auto *f = static_cast<FileIo *>(io);
    const sf_count_t from = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? f->position
                                                 : fileLength(io);
    if (from < 0 || from + offset < 0)
        return -1;
    f->position = from + offset;
    return f->position;
}

sf_count_t fileRead(void *data, sf_count_t count, void *io)
{
    auto *f = static_cast<FileIo *>(io);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(f->fd, static_cast<char *>(data) + done, size_t(count - done),
                                  off_t(f->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            f->error = errno;
        if (n <= 0)
            break;
        done += n;
        f->position += n;
    }
    return done;
}

sf_count_t fileWrite(const void *data, sf_count_t count, void *io)
{
    auto *f = static_cast<FileIo *>(io);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(f->fd, static_cast<const char *>(data) + done,
                                   size_t(count - done), off_t(f->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f->error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
        f->position += n;
    }
    return done;
}

sf_count_t fileTell(void *io)
{
    return static_cast<FileIo *>(io)->position;
}

SF_VIRTUAL_IO fileCalls{fileLength, fileSeek, fileRead, fileWrite, fileTell};

qint64 framesIn(int ms, int rate)
{
    return qint64(ms) * rate / 1000;
}

} // namespace

struct CachedTune::State
{
    State(std::shared_ptr<TuneCache> cache, const QByteArray &name, qint64 frames, int rate,
          Report report, qint64 toFileFrames)
        : cache(std::move(cache)), name(name), frames(frames), rate(rate),
          headFrames(std::min(frames, framesIn(HeadMs, rate))), report(std::move(report)),
          head(std::make_unique<qint16[]>(size_t(headFrames) * Channels)), toFile(toFileFrames),
          toPlay(framesIn(RingMs, rate))
    {
    }
    ~State() { close(); }

    void run();
    void round();
    void drain();
    void finish();
    bool openReader(QString *problem);
    bool readWhole(QString *problem);
    void topUp();
    void fail(const QString &why);
    void say(const QString &line);
    void close();
    QString writeError() const;

    const std::shared_ptr<TuneCache> cache;
    const QByteArray name;
    const qint64 frames;
    const int rate;
    const qint64 headFrames;
    const Report report;
    std::function<void()> ready;
    const std::unique_ptr<qint16[]> head;
    FrameRing toFile; // the output's frames of the first pass, to be written
    FrameRing toPlay; // what follows the head, read from the file
    std::atomic<bool> failed{false};
    std::atomic<bool> playable{false};
    std::atomic<bool> overflowed{false};
    std::atomic<bool> abandoned{false};
    std::atomic<int> restartsWanted{0};
    std::atomic<int> restartsServed{0};
    std::atomic<qint64> freshFrom{0}; // where toPlay's frames after the last restart begin

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // The thread's own (before it starts, its maker's).
    std::optional<RegularFile> entry; // an entry found, being played
    QByteArray temporary;             // the file being recorded, until it has its name
    int temporaryFd = -1;
    FileIo io;
    SNDFILE *file = nullptr;
    bool recording = false;
    bool readFailed = false;
    qint64 recorded = 0;
    qint64 position = 0; // of the reader, in the tune
};

void CachedTune::State::say(const QString &line)
{
    // Nobody is left to hear it once the tune has gone.
    std::lock_guard lock(mutex);
    if (!stopping && report)
        report(line);
}

void CachedTune::State::run()
{
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::milliseconds(FeedMs), [this] { return stopping; });
            if (stopping)
                return;
        }
        round();
    }
}

void CachedTune::State::round()
{
    if (recording)
        drain();
    else if (playable.load() && !readFailed)
        topUp();
}

QString CachedTune::State::writeError() const
{
    return io.error ? Diagnostics::systemError(io.error)
                    : QString::fromLocal8Bit(sf_strerror(file));
}

void CachedTune::State::fail(const QString &why)
{
    recording = false;
    failed.store(true, std::memory_order_release);
    close();
    if (!why.isEmpty())
        say(QStringLiteral("music: the tune is not kept in the cache %1: %2")
                .arg(cache->path(), why));
}

void CachedTune::State::close()
{
    if (file)
        sf_close(file);
    file = nullptr;
    if (!temporary.isEmpty())
        cache->removeTemporary(temporary);
    temporary.clear();
    if (temporaryFd >= 0)
        ::close(temporaryFd);
    temporaryFd = -1;
}

void CachedTune::State::drain()
{
    if (abandoned.load())
        return fail(QString());
    if (overflowed.load())
        return fail(QStringLiteral("the disk did not keep up"));
    qint16 chunk[ChunkFrames * Channels];
    while (const int n = toFile.get(chunk, ChunkFrames)) {
        if (sf_writef_short(file, chunk, n) != n || io.error)
            return fail(writeError());
        recorded += n;
    }
    if (recorded == frames)
        finish();
}

void CachedTune::State::finish()
{
    recording = false;
    // libsndfile's close ends the FLAC stream and writes its header; only our own calls tell
    // whether all of that reached the file.
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0 || io.error)
        return fail(io.error ? Diagnostics::systemError(io.error)
                             : QString::fromLocal8Bit(sf_error_number(closed)));
    io.position = 0;
    QString problem;
    if (!openReader(&problem) ||
        (headFrames < frames && sf_seek(file, headFrames, SEEK_SET) != headFrames))
        return fail(problem.isEmpty() ? QStringLiteral("cannot read it back") : problem);
    position = headFrames;
    topUp();
    playable.store(true, std::memory_order_release);
    if (ready)
        ready();
    // Kept for later starts only once it is on the disk; it plays from here either way.
    int error = ::fdatasync(temporaryFd) != 0 && errno != EINVAL ? errno : 0;
    if (!error)
        error = cache->place(temporary, name);
    if (error) {
        cache->removeTemporary(temporary);
        say(QStringLiteral("music: the tune is not kept in the cache %1: %2")
                .arg(cache->path(), Diagnostics::systemError(error)));
    }
    temporary.clear();
    cache->prune();
}

bool CachedTune::State::openReader(QString *problem)
{
    SF_INFO info{};
    file = sf_open_virtual(&fileCalls, SFM_READ, &info, &io);
    if (!file) {
        *problem = QStringLiteral("not a FLAC file");
        return false;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC || info.channels != Channels)
        *problem = QStringLiteral("not a stereo FLAC file");
    else if (info.samplerate != rate)
        *problem = QStringLiteral("made at %1 Hz, not %2 Hz").arg(info.samplerate).arg(rate);
    else if (info.frames != frames)
        *problem = QStringLiteral("%1 frames long, not %2").arg(info.frames).arg(frames);
    return problem->isEmpty();
}

namespace {

// The MD5 digest of the samples that libFLAC wrote into the stream's header (its STREAMINFO, the
// first metadata block) as it finished the file; empty when there is none.
QByteArray writtenDigest(int fd)
{
    constexpr int DigestAt = 8 + 18, DigestBytes = 16;
    char header[DigestAt + DigestBytes];
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header, "fLaC", 4) != 0 || (header[4] & 0x7f) != 0 ||
        qFromBigEndian<quint32>(header + 4) % (1 << 24) != 34)
        return {};
    const QByteArray digest(header + DigestAt, DigestBytes);
    return digest.count('\0') == DigestBytes ? QByteArray() : digest;
}

} // namespace

// Decodes all of it once: a file cut short or damaged shows here, before it plays. libsndfile
// passes a damaged frame on as silence without a word, so the samples are checked against the
// digest libFLAC keeps of them.
bool CachedTune::State::readWhole(QString *problem)
{
    const QByteArray written = writtenDigest(io.fd);
    QCryptographicHash digest(QCryptographicHash::Md5);
    qint16 chunk[ChunkFrames * Channels];
    qint64 read = 0;
    while (const sf_count_t n = sf_readf_short(file, chunk, ChunkFrames)) {
        if (n < 0)
            break;
        // FLAC's digest is of the samples as little-endian bytes.
        qToLittleEndian<qint16>(chunk, n * Channels, chunk);
        digest.addData(QByteArrayView(reinterpret_cast<const char *>(chunk),
                                      qsizetype(n) * Channels * sizeof(qint16)));
        qFromLittleEndian<qint16>(chunk, n * Channels, chunk);
        if (read < headFrames)
            std::memcpy(head.get() + read * Channels, chunk,
                        size_t(std::min<qint64>(n, headFrames - read)) * Channels * sizeof(qint16));
        read += n;
    }
    if (read != frames || sf_error(file) != SF_ERR_NO_ERROR || io.error ||
        digest.result() != written) {
        *problem = QStringLiteral("cut short or damaged");
        return false;
    }
    position = headFrames;
    return headFrames == frames || sf_seek(file, headFrames, SEEK_SET) == headFrames;
}

void CachedTune::State::topUp()
{
    if (headFrames >= frames)
        return; // the head holds the whole tune
    const int wanted = restartsWanted.load(std::memory_order_acquire);
    if (wanted != restartsServed.load()) {
        if (sf_seek(file, headFrames, SEEK_SET) != headFrames)
            readFailed = true;
        position = headFrames;
        freshFrom.store(toPlay.written());
        restartsServed.store(wanted, std::memory_order_release);
    }
    qint16 chunk[ChunkFrames * Channels];
    while (!readFailed && toPlay.room() > 0) {
        const sf_count_t n = std::min<qint64>({toPlay.room(), ChunkFrames, frames - position});
        if (sf_readf_short(file, chunk, n) != n || sf_error(file) != SF_ERR_NO_ERROR || io.error) {
            readFailed = true;
            break;
        }
        toPlay.put(chunk, int(n));
        position += n;
        if (position == frames) {
            // Each pass's head is played from memory.
            readFailed = sf_seek(file, headFrames, SEEK_SET) != headFrames;
            position = headFrames;
        }
    }
    if (readFailed)
        say(QStringLiteral("music: the cached tune %1/%2 can no longer be read; the music stops")
                .arg(cache->path(), QString::fromLatin1(name)));
}

CachedTune::CachedTune(std::shared_ptr<State> state, Pace pace) : m_state(std::move(state))
{
    if (pace == Pace::OwnThread)
        std::thread([state = m_state] { state->run(); }).detach();
}

void CachedTune::feed()
{
    m_state->round();
}

CachedTune::~CachedTune()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
}

std::unique_ptr<CachedTune> CachedTune::record(std::shared_ptr<TuneCache> cache,
                                               const QByteArray &name, qint64 frames, int rate,
                                               Report report, std::function<void()> ready,
                                               QString *why, Pace pace)
{
    auto state = std::make_shared<State>(std::move(cache), name, frames, rate, std::move(report),
                                         framesIn(RingMs, rate));
    state->ready = std::move(ready);
    state->temporaryFd = state->cache->createTemporary(name, &state->temporary, why);
    if (state->temporaryFd < 0)
        return nullptr;
    state->io.fd = state->temporaryFd;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = Channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    state->file = sf_open_virtual(&fileCalls, SFM_WRITE, &info, &state->io);
    if (!state->file) {
        *why = state->writeError();
        return nullptr;
    }
    // The fastest of FLAC's levels: the first pass is written while it is synthesized, and
    // a higher level saves a tenth of the disk for several times the processor.
    double level = 0.0;
    sf_command(state->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    state->recording = true;
    return std::unique_ptr<CachedTune>(new CachedTune(std::move(state), pace));
}

std::unique_ptr<CachedTune> CachedTune::play(std::shared_ptr<TuneCache> cache,
                                             const QByteArray &name, RegularFile entry,
                                             qint64 frames, int rate, Report report,
                                             QString *problem, Pace pace)
{
    auto state =
        std::make_shared<State>(std::move(cache), name, frames, rate, std::move(report), 0);
    state->entry = std::move(entry);
    state->io.fd = state->entry->fd();
    if (!state->openReader(problem) || !state->readWhole(problem)) {
        // A damaged entry of the player's own goes; a new one takes its place.
        state->cache->remove(name);
        return nullptr;
    }
    TuneCache::touch(state->entry->fd());
    // What killed games left, and entries past the few kept, go at a cached start too: a
    // player who never synthesizes again would keep them for good.
    state->cache->prune();
    state->playable.store(true);
    state->topUp();
    return std::unique_ptr<CachedTune>(new CachedTune(std::move(state), pace));
}

bool CachedTune::keep(const qint16 *frames, int count)
{
    State &s = *m_state;
    if (s.failed.load(std::memory_order_acquire) || s.overflowed.load() || s.abandoned.load())
        return false;
    if (m_kept < s.headFrames)
        std::memcpy(s.head.get() + m_kept * Channels, frames,
                    size_t(std::min<qint64>(count, s.headFrames - m_kept)) * Channels *
                        sizeof(qint16));
    m_kept += count;
    if (s.toFile.put(frames, count) < count) {
        s.overflowed.store(true);
        return false;
    }
    return true;
}

void CachedTune::abandon()
{
    m_state->abandoned.store(true);
}

bool CachedTune::failed() const
{
    return m_state->failed.load(std::memory_order_acquire) || m_state->overflowed.load() ||
           m_state->abandoned.load();
}

bool CachedTune::playable() const
{
    return m_state->playable.load(std::memory_order_acquire);
}

qint64 CachedTune::headFrames() const
{
    return m_state->headFrames;
}

const qint16 *CachedTune::head() const
{
    return m_state->head.get();
}

int CachedTune::take(qint16 *frames, int count)
{
    settle();
    return m_restarting ? 0 : m_state->toPlay.get(frames, count);
}

void CachedTune::settle()
{
    State &s = *m_state;
    if (m_restarting && s.restartsServed.load(std::memory_order_acquire) == m_restarts) {
        s.toPlay.dropBefore(s.freshFrom.load());
        m_restarting = false;
    }
}

void CachedTune::restart()
{
    ++m_restarts;
    m_state->restartsWanted.store(m_restarts, std::memory_order_release);
    m_restarting = true;
}
