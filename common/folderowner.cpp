/*
 * Takes a folder's owner and group from stat or fstat, leaving both at -1 when the call fails.
 * These decide which files are trusted and to whom root's new files are given.
 */
#include "folderowner.h"

#include <cerrno>
#include <unistd.h>

FolderOwner::FolderOwner(const struct stat *folder)
{
    if (folder) {
        m_uid = folder->st_uid;
        m_gid = folder->st_gid;
    }
}

FolderOwner FolderOwner::of(const QByteArray &folder)
{
    struct stat status;
    return FolderOwner(::stat(folder.constData(), &status) == 0 ? &status : nullptr);
}

FolderOwner FolderOwner::of(int folderFd)
{
    struct stat status;
    return FolderOwner(::fstat(folderFd, &status) == 0 ? &status : nullptr);
}

bool FolderOwner::trusts(const struct stat &file) const
{
    // Root trusts the folder owner's files only when that owner is known.
    return file.st_uid == ::geteuid() || (::geteuid() == 0 && known() && file.st_uid == m_uid);
}

int FolderOwner::give(int fd) const
{
    // For a non-root user, an unknown owner or a root-owned folder there is nothing to change, and
    // 0 is returned.
    if (::geteuid() != 0 || !known() || m_uid == 0)
        return 0;
    return ::fchown(fd, m_uid, m_gid) == 0 ? 0 : errno;
}
