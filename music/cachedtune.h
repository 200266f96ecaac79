#pragma once

#include "regularfile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TuneCache;

// The tune's passes through the player's cache. The first pass, as it is synthesized, is written
// to a FLAC file (through libsndfile) beside its entry and given the entry's name once whole; that
// file, or the entry an earlier start made, plays every later pass. A thread of its own does all
// the file's work, and the output's thread only copies frames through lock-free rings: whatever
// the disk does, the sound never waits on it. When the disk cannot keep up or fails, the
// recording is given up, said in one line, and the synthesizer goes on.
//
// The tune's first second is held in memory too: a pass starts from it while the thread gets the
// rest from the file, after the first pass and after a rewind alike.
class CachedTune
{
public:
    using Report = std::function<void(const QString &)>;
    static constexpr int HeadMs = 1000;
    static constexpr int RingMs = 1000;
    // How often the thread looks at the rings.
    static constexpr int FeedMs = 200;

    // Who does the file's work: the cached tune's own thread, or (for tests, to drive time
    // themselves) the caller, a round at each feed().
    enum class Pace
    {
        OwnThread,
        ByCaller
    };

    // Records the first pass into the cache's entry `name`. Null, with why, when no file can be
    // made there. ready is called on the thread once the file plays (the synthesizer may go).
    static std::unique_ptr<CachedTune> record(std::shared_ptr<TuneCache> cache,
                                              const QByteArray &name, qint64 frames, int rate,
                                              Report report, std::function<void()> ready,
                                              QString *why, Pace pace = Pace::OwnThread);
    // Plays an entry found in the cache, once it is checked to hold the whole tune at this rate
    // (it is decoded once to see that). Null, with problem, when it does not; a damaged entry
    // of the player's own is removed.
    static std::unique_ptr<CachedTune> play(std::shared_ptr<TuneCache> cache,
                                            const QByteArray &name, RegularFile entry,
                                            qint64 frames, int rate, Report report,
                                            QString *problem, Pace pace = Pace::OwnThread);
    // Leaves the thread to end by itself: the end of the game never waits on the disk.
    ~CachedTune();
    CachedTune(const CachedTune &) = delete;
    CachedTune &operator=(const CachedTune &) = delete;

    // The output's thread, during the first pass: its frames, in order. False once the
    // recording is over without a file (failed or given up).
    bool keep(const qint16 *frames, int count);
    void abandon();
    // The recording failed, or was given up, before the file played.
    bool failed() const;
    // The file plays: the synthesizer is no longer needed.
    bool playable() const;

    // The output's thread, every pass after the first: the tune's first frames,
    qint64 headFrames() const;
    const qint16 *head() const;
    // then the rest of it, pass after pass: up to count frames, as many as are ready.
    int take(qint16 *frames, int count);
    // After a rewind: what follows the head starts again from the head's end, once the thread
    // has got it ready; settle() looks whether it has, so that the frames before it make room.
    void restart();
    void settle();

    // One round of the file's work, with Pace::ByCaller.
    void feed();

private:
    struct State;
    CachedTune(std::shared_ptr<State> state, Pace pace);

    std::shared_ptr<State> m_state;
    // The output's thread only.
    qint64 m_kept = 0;
    bool m_restarting = false;
    int m_restarts = 0;
};
