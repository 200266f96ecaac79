#pragma once

#include "regularfile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <sys/stat.h>

// The player's cache of rendered tunes: the folder "kvikkari" in $XDG_CACHE_HOME (by default
// ~/.cache), one FLAC file per tune, soundfont and rate, named by a digest of all that made it.
// Everything here works relative to the folder's descriptor and never through a link, so nothing
// placed in the folder leads outside it; root working in a player's cache (sudo keeping HOME)
// leaves what it makes there the player's and trusts no third user's file. All of it waits on the
// disk: the music's worker and the cached tune's own thread call it, never the window.
class TuneCache
{
public:
    // How many tunes are kept: the ones played last.
    static constexpr int Kept = 3;

    // Opens base/kvikkari (base as MusicSettings::cacheBase has it), making it (and base itself)
    // where missing. Null, with why, when there can be no cache there.
    static std::shared_ptr<TuneCache> open(const QString &base, QString *why);
    ~TuneCache();
    TuneCache(const TuneCache &) = delete;
    TuneCache &operator=(const TuneCache &) = delete;

    QString path() const { return m_path; }

    // What a rendered tune is made of; the entry's name changes with any of it. The soundfont is
    // named by its resolved path and told apart from an earlier file there by its size and
    // change time; synthesis holds the synthesizer's version and settings.
    static QByteArray entryName(const QByteArray &tune, const QByteArray &soundFontPath,
                                const struct stat &soundFont, int rate,
                                const QByteArray &synthesis);

    // The entry opened for reading, if it is a regular file of the player's; otherwise nothing
    // is open, and problem says what is in its place (empty when there is nothing).
    std::optional<RegularFile> find(const QByteArray &name, QString *problem) const;
    // Marks an entry played just now, so that it counts among the newest.
    static void touch(int fd);
    void remove(const QByteArray &name) const;

    // A new temporary file beside name, open for writing and locked while it is written; -1,
    // with why, when none can be made.
    int createTemporary(const QByteArray &name, QByteArray *temporary, QString *why) const;
    // Gives a written (and synced) temporary file its name, replacing whatever had it; the
    // folder is synced too. 0 or the errno.
    int place(const QByteArray &temporary, const QByteArray &name) const;
    void removeTemporary(const QByteArray &temporary) const;
    // Removes the entries beyond the Kept played last, and temporary files nobody writes.
    void prune() const;

private:
    TuneCache(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    const int m_fd;
    const QString m_path;
};
