#pragma once

#include <QString>

#include <sys/stat.h>

// An existing regular file opened for reading, closed when this goes.
//
// Opening never waits: a FIFO put in a file's place would hold open() until a
// writer came, and a device hands out endless or no data. So the file is opened
// non-blocking and anything but a regular file is refused after a look at what
// was opened.
class RegularFile
{
public:
    enum class Links
    {
        Follow,
        Refuse
    };

    static RegularFile openForReading(const QString &path, Links links);
    // A file in a folder that is already open, never through a link.
    static RegularFile openForReading(int folderFd, const QByteArray &name);

    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;
    ~RegularFile();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Why it is not open: the errno of open() or fstat(), or 0 when what was
    // found is not a regular file (see notRegular()).
    int error() const { return m_error; }
    bool notRegular() const { return m_notRegular; }
    const struct stat &status() const { return m_status; }

private:
    RegularFile() = default;
    static RegularFile open(int folderFd, const char *path, int flags);

    int m_fd = -1;
    int m_error = 0;
    bool m_notRegular = false;
    struct stat m_status
    {
    };
};
