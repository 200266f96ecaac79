#pragma once

#include "folderowner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// The play folder's lock: a write lock the kernel holds on ".kvikkari.lock" for as long as the
// game runs. The kernel drops it with the process, however the process ends, so nothing an
// earlier run left in the file (another machine's name, a half-written line, any bytes at all)
// can stop a start; only a live game holds the folder.
//
// It is an open-file-description lock (F_OFD_SETLK): it belongs to the open file, not to the
// process, so no other open() of the same file in the game can drop it as a classic fcntl lock
// would be dropped; and unlike flock(), a write lock needs the file open for writing, so another
// user who may only read the file cannot hold the folder. NFS servers (v4, and v3 with lockd)
// see it as an ordinary byte-range lock, so two machines sharing a home folder meet on it too.
//
// The holder keeps a note in the file, the name of the local socket where it answers.
class FolderLock
{
public:
    static constexpr const char *FileName = ".kvikkari.lock";

    // The folder as the system names it: its bytes are kept as they are, so a name that is not
    // valid UTF-8 (an old ISO-8859-1 home folder) still names the same folder.
    explicit FolderLock(const QByteArray &folder);
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    // A lock that was taken goes, and so does its file.
    ~FolderLock();

    enum class State
    {
        Taken,   // this game holds the folder
        Held,    // another game does
        Unusable // no lock can be had here (see problem())
    };
    // Never waits.
    State take();
    // Why the lock is unusable, in English for the log.
    QString problem() const { return m_problem; }
    // For the log; a name that is not UTF-8 shows replacement characters.
    QString path() const { return QFile::decodeName(m_path); }
    // Who owns the folder, or -1 when it cannot be told. Root playing in a player's folder
    // (sudo keeping HOME) uses the player's lock, and a lock file it makes is the player's: the
    // one game per folder then holds across the two, and the player's starts can still lock.
    uid_t folderOwner() const { return m_owner.uid(); }

    // While the lock is taken: replaces the note. False when it could not be written.
    bool writeNote(QByteArrayView note);
    // While another game holds it: the note as far as it is written, at most maxBytes.
    QByteArray readNote(int maxBytes) const;

private:
    // How opening the name for an attempt at the lock ends.
    enum class Opened
    {
        Fit,      // open, and fit to be the lock
        Replaced, // a file others could write was removed: the next attempt makes a new one
        Unusable  // no lock can be had here (m_problem says why)
    };
    // Opens the name afresh and makes the file fit to be the lock: a regular file of the
    // player's, with no other name, that only the player may write.
    Opened openFile();
    // Root in a player's folder: a new lock file is the player's, so that the player's own
    // starts can open it, meet this game there and never play beside it.
    void giveToFolderOwner(struct stat &status) const;
    // A file others could write may already be open in another user's hands, who could then
    // hold the lock: its name goes, so that the next attempt makes a file of the player's own.
    Opened replaceShared();
    // Locks the open file; nothing when the next attempt must try again.
    std::optional<State> lock();
    // What a refused lock means; nothing when the holder let go meanwhile.
    std::optional<State> refused(int error);
    // The name still names the file that is open, as a game that has just ended removes it.
    bool namesOpenFile() const;
    State unusable(const QString &why);
    Opened refuse(const QString &why);
    void close();

    QByteArray m_path;
    FolderOwner m_owner;
    int m_fd = -1;
    bool m_taken = false;
    QString m_problem;
};
