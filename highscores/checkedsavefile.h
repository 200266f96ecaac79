#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// A file written beside its final name and moved there only once all of it is on the disk, with
// every step checked. It is locked while it is written, so another save's clean-up never takes it
// for a leftover.
//
// Its temporary file is "<final>.kesken-XXXXXX". QSaveFile names its temporary file
// "<final>.XXXXXX", which cannot be told apart from a file a player made, so the leftovers of a
// killed save could never be removed safely; and in Qt 6.4 its commit() does not report a failed
// fdatasync.
class CheckedSaveFile
{
public:
    explicit CheckedSaveFile(const QString &finalPath);
    // The name as the system names it, bytes and all (a folder whose name is not UTF-8).
    explicit CheckedSaveFile(QByteArray finalPath);
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;
    // A file that was never placed is removed.
    ~CheckedSaveFile();

    // All these return 0 or the errno of the step that failed.
    // Made like the file it is to replace, when there is one: with its mode, and with its owner
    // and group as far as this user may give them. Root saving in a player's folder (sudo keeping
    // HOME) thus leaves the player a table the player can still read and replace. A new file that
    // root makes in another user's folder is given to the folder's owner and group.
    int create(const struct stat *like);
    int write(QByteArrayView bytes);
    // All that `in` still holds; `readFailed` tells whether the failed step was reading `in`.
    int copyFrom(int in, bool &readFailed);
    int sync();
    // Both are called while the file is still open and locked.
    int replace(const QString &target);
    int replace(const QByteArray &target);
    int placeWithoutReplacing(const QString &target);

    // Leftovers of saves that were killed before they could move their file to `finalPath`.
    static void removeLeftovers(const QString &finalPath);

private:
    void placed();

    QByteArray m_finalPath;
    QByteArray m_path;
    int m_fd = -1;
    bool m_placed = false;
};
