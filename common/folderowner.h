#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

// Whose the files in a folder are. Root working in a player's folder (sudo keeping HOME) leaves
// what it makes there the player's, so that the player's own game can still open, lock and
// replace it; and it trusts there only its own files and the player's, never a third user's.
class FolderOwner
{
public:
    // Unknown (nobody's) when the folder cannot be looked at.
    static FolderOwner of(const QByteArray &folder);
    static FolderOwner of(int folderFd);

    bool known() const { return m_uid != uid_t(-1); }
    uid_t uid() const { return m_uid; }

    // The running user's own file, or, for root, the folder owner's.
    bool trusts(const struct stat &file) const;
    // A file or folder root made in another user's folder is given to that user (owner and
    // group). Does nothing for anyone else, or in root's own folders. 0 or the errno.
    int give(int fd) const;

private:
    explicit FolderOwner(const struct stat *folder);

    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
};
