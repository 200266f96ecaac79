#include "highscorefile.h"

#include "cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 ChunkSize = 64 * 1024;
// How far past the 20th line we look for more text, which a save would otherwise drop.
constexpr qint64 TrailingLook = 4096;
// How many line caps' worth of an over-long line we step over to find the next line.
constexpr qint64 SkipCaps = 64;
constexpr int FaultsShown = 3;
constexpr int QuotedChars = 24;

// Hands out the device's lines without ever holding more than one chunk and one capped line, so a
// huge file or one without line breaks costs neither memory nor much time.
class LineReader
{
public:
    enum class Result
    {
        Line,
        LongLine,       // cut at the cap; the rest of it was stepped over
        LongLineCutOff, // cut at the cap, and no line end came within the skip budget
        End
    };

    LineReader(QIODevice &device, qint64 cap)
        : m_device(device), m_cap(cap), m_skipBudget(SkipCaps * cap)
    {
    }

    // The line without its LF.
    Result next(QByteArray &line)
    {
        line.clear();
        bool started = false;
        bool tooLong = false;
        while (fill()) {
            started = true;
            const char *begin = m_chunk.constData() + m_pos;
            const qsizetype available = m_chunk.size() - m_pos;
            const auto *lineEnd = static_cast<const char *>(std::memchr(begin, '\n', available));
            const qsizetype length = lineEnd ? lineEnd - begin : available;
            const qsizetype room = m_cap - line.size();
            const qsizetype kept = std::min(length, room);
            line.append(begin, kept);
            if (length > room) {
                tooLong = true;
                m_skipBudget -= length - kept;
            }
            m_pos += length + (lineEnd ? 1 : 0);
            // Judged on the bytes stepped over, not on where a chunk happens to end.
            if (tooLong && m_skipBudget < 0)
                return Result::LongLineCutOff;
            if (lineEnd)
                return tooLong ? Result::LongLine : Result::Line;
        }
        if (!started)
            return Result::End;
        return tooLong ? Result::LongLine : Result::Line;
    }

    // True when at most blanks and line ends follow before the end.
    bool onlyBlanksFollow()
    {
        qint64 seen = 0;
        while (seen < TrailingLook && fill()) {
            for (; m_pos < m_chunk.size() && seen < TrailingLook; ++m_pos, ++seen) {
                const char c = m_chunk[m_pos];
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    return false;
            }
        }
        return !fill();
    }

    QString error() const { return m_error; }

private:
    bool fill()
    {
        if (m_pos < m_chunk.size())
            return true;
        if (m_end)
            return false;
        m_chunk.resize(ChunkSize);
        m_pos = 0;
        const qint64 n = m_device.read(m_chunk.data(), ChunkSize);
        if (n <= 0) {
            if (n < 0)
                m_error = m_device.errorString();
            m_end = true;
            m_chunk.clear();
            return false;
        }
        m_chunk.resize(n);
        return true;
    }

    QIODevice &m_device;
    const qint64 m_cap;
    qint64 m_skipBudget;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    bool m_end = false;
    QString m_error;
};

// One strict UTF-8 sequence at `i`: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns its length, or 0 when the bytes there are not UTF-8.
int utf8Sequence(QByteArrayView bytes, qsizetype i, char32_t &c)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    int length;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - i < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

struct Decoded
{
    QString text;
    int strayBytes = 0;     // bytes that were not part of a UTF-8 sequence
    bool multiByte = false; // holds at least one UTF-8 sequence longer than a byte
};

// UTF-8 wherever the bytes are UTF-8; each byte that is not is taken as its Windows-1252
// character, so a stray byte changes nothing around it. Decoded here rather than with
// QString::fromUtf8, which would drop a U+FEFF that starts a name.
Decoded fromUtf8(QByteArrayView bytes)
{
    Decoded out;
    out.text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t c;
        const int length = utf8Sequence(bytes, i, c);
        if (length == 0) {
            c = Cp1252::toUnicode(static_cast<unsigned char>(bytes[i]));
            ++out.strayBytes;
            ++i;
        } else {
            out.multiByte = out.multiByte || length > 1;
            i += length;
        }
        out.text += QStringView(QChar::fromUcs4(c));
    }
    return out;
}

// A line cut at the byte cap may end inside a UTF-8 sequence; without this, one long line would
// make the whole file read as Windows-1252.
qsizetype withoutCutSequence(QByteArrayView bytes)
{
    qsizetype start = bytes.size();
    int continuations = 0;
    while (start > 0 && continuations < 4 &&
           (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuations;
    }
    if (start == 0)
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[start - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && continuations + 1 < length)
        return start - 1;
    return bytes.size();
}

QString fromChars(const QList<uint> &chars, qsizetype count)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), count);
}

// Cuts at a character, never inside a surrogate pair. True when something was cut off.
bool cutToChars(QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return false;
    const QList<uint> chars = text.toUcs4();
    if (chars.size() <= maxChars)
        return false;
    text = fromChars(chars, maxChars);
    return true;
}

QStringView withoutBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

enum class Number
{
    Whole,
    Empty,
    NotWhole,
    OutOfRange
};

Number parseScore(QStringView text, int &value)
{
    if (text.isEmpty())
        return Number::Empty;
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (negative || text[0] == u'+')
        ++i;
    if (i == text.size())
        return Number::NotWhole;
    constexpr qint64 beyond = qint64(std::numeric_limits<int>::max()) + 2;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return Number::NotWhole;
        magnitude = std::min(beyond, magnitude * 10 + (c - u'0'));
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max() ||
        signedValue < std::numeric_limits<int>::min())
        return Number::OutOfRange;
    value = int(signedValue);
    return Number::Whole;
}

// The problem is printed as one line, so nothing in a quoted item may break or hide it.
QString quoted(QStringView text)
{
    QString out = QStringLiteral("\"");
    // One more character than shown tells whether anything is left out.
    const QList<uint> chars = text.left(2 * QuotedChars + 2).toUcs4();
    for (int shown = 0; shown < QuotedChars && shown < chars.size(); ++shown) {
        const char32_t c = chars[shown];
        const QChar::Category category = QChar::category(c);
        if (c == U'"' || c == U'\\') {
            out += QLatin1Char('\\') + QChar(char16_t(c));
        } else if (!QChar::isPrint(c) || category == QChar::Separator_Line ||
                   category == QChar::Separator_Paragraph) {
            out += c < 0x100     ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                   : c < 0x10000 ? QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'))
                                 : QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        } else {
            out += QStringView(QChar::fromUcs4(c));
        }
    }
    if (chars.size() > QuotedChars)
        out += QStringLiteral("...");
    return out + QLatin1Char('"');
}

QString summary(const QStringList &faults)
{
    if (faults.size() <= FaultsShown)
        return faults.join(QStringLiteral("; "));
    return faults.first(FaultsShown).join(QStringLiteral("; ")) +
           QStringLiteral("; and %1 more").arg(faults.size() - FaultsShown);
}

// Why a save failed, beyond what errno can say.
constexpr int ReadFailed = -1; // the old file could not be read for its backup
constexpr int NotRegular = -2; // the old file is a directory, pipe or device

// The backups are "<path>.bak", "<path>.bak.1", ...; this many names are tried.
constexpr int MaxBackups = 1000;

// The save's own temporary files are "<path>.kesken-XXXXXX". QSaveFile names its temporary file
// "<path>.XXXXXX", which cannot be told apart from a file a player made, so the leftovers of a
// killed save could never be removed safely; and in Qt 6.4 its commit() does not report a failed
// fdatasync. So the table is written the same way by hand, with every step checked.
const QString TempInfix = QStringLiteral(".kesken-");
constexpr int TempRandomChars = 6;

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString finnishReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("levy on täynnä");
    case EROFS:
        return QStringLiteral("levylle ei voi kirjoittaa, koska se on vain luettavissa");
    case EACCES:
    case EPERM:
        return QStringLiteral("kirjoitusoikeus puuttuu");
    case EISDIR:
        return QStringLiteral("samalla nimellä on jo kansio");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("kansiota ei löydy");
    case EIO:
        return QStringLiteral("levylle kirjoittaminen epäonnistui (levyvirhe)");
    case EEXIST:
        return QStringLiteral("varmuuskopioille ei löytynyt vapaata nimeä");
    case ReadFailed:
        return QStringLiteral("vanhaa tiedostoa ei voitu lukea");
    case NotRegular:
        return QStringLiteral("sen paikalla on kansio tai muu kuin tavallinen tiedosto");
    default:
        return QStringLiteral("tiedostoa ei voitu kirjoittaa");
    }
}

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

bool isTempName(const QString &fileName, const QString &prefix)
{
    if (fileName.size() != prefix.size() + TempRandomChars || !fileName.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(fileName).sliced(prefix.size())) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// A file written beside its final name and moved there only once all of it is on the disk. It is
// locked while it is written, so another save's clean-up never takes it for a leftover.
class SaveTemp
{
public:
    explicit SaveTemp(const QString &finalPath) : m_finalPath(finalPath) {}
    SaveTemp(const SaveTemp &) = delete;
    SaveTemp &operator=(const SaveTemp &) = delete;
    ~SaveTemp()
    {
        if (m_fd < 0)
            return;
        if (!m_placed)
            ::unlink(m_path.constData());
        ::close(m_fd);
    }

    // All these return 0 or the errno of the step that failed.
    int create(std::optional<mode_t> mode)
    {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString name = m_finalPath + TempInfix;
            for (int i = 0; i < TempRandomChars; ++i)
                name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
            const QByteArray path = QFile::encodeName(name);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            // A lock that cannot be had (some network file systems) only means another save
            // might clean this file away; that save then fails and says so.
            ::flock(fd, LOCK_EX);
            struct stat status;
            if (::fstat(fd, &status) == 0 && status.st_nlink == 0) {
                // Cleaned away between creating and locking it: take a new name.
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_path = path;
            if (mode && ::fchmod(fd, *mode) != 0)
                return errno;
            return 0;
        }
        return EEXIST;
    }

    // A short write is followed up until all is written or the system reports why not.
    int write(QByteArrayView bytes)
    {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return EIO;
            data += n;
            left -= n;
        }
        return 0;
    }

    int sync()
    {
        // EINVAL: the file system cannot sync at all, so there is nothing to wait for.
        if (::fdatasync(m_fd) != 0 && errno != EINVAL)
            return errno;
        return 0;
    }

    // Both are called while the file is still open and locked.
    int replace(const QString &target)
    {
        if (::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0)
            return errno;
        placed();
        return 0;
    }
    int placeWithoutReplacing(const QString &target)
    {
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            placed();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return errno;
        // A file system without RENAME_NOREPLACE: a hard link is just as safe.
        if (::link(m_path.constData(), to.constData()) != 0)
            return errno;
        ::unlink(m_path.constData());
        placed();
        return 0;
    }

private:
    void placed()
    {
        m_placed = true;
        // The new name must survive a power cut too; not every file system can sync a folder,
        // and the file itself is already safe, so a failure here is no failure of the save.
        const QByteArray folder = QFile::encodeName(QFileInfo(m_finalPath).absolutePath());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

    QString m_finalPath;
    QByteArray m_path;
    int m_fd = -1;
    bool m_placed = false;
};

// Leftovers of saves that were killed before they could move their file into place. Only names
// of our own pattern are looked at, and a file another save still holds locked is left alone.
void removeStaleTemps(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QString prefix = info.fileName() + TempInfix;
    const QDir folder = info.absoluteDir();
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isTempName(name, prefix))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

HighScoreFile::HighScoreFile(QString path) : m_path(std::move(path)) {}

QString HighScoreFile::read(QIODevice &device, HighScoreTable &table, int maxLineChars)
{
    table = HighScoreTable();
    maxLineChars = std::max(1, maxLineChars);
    // Enough bytes for maxLineChars characters in either encoding.
    const qint64 cap = 4 * qint64(maxLineChars) + 4;
    LineReader reader(device, cap);

    QList<QByteArray> lines;
    QList<bool> cut;
    bool cutOff = false;
    while (lines.size() < Lines) {
        QByteArray line;
        const LineReader::Result result = reader.next(line);
        if (result == LineReader::Result::End)
            break;
        const bool tooLong = result != LineReader::Result::Line;
        if (tooLong)
            line.truncate(withoutCutSequence(line));
        else if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        cut.append(tooLong);
        if (result == LineReader::Result::LongLineCutOff) {
            cutOff = true;
            break;
        }
    }
    const QString readError = reader.error();
    const bool moreText =
        lines.size() == Lines && readError.isEmpty() && !reader.onlyBlanksFollow();

    // Decided line by line, so that one damaged line cannot turn the names on all the others
    // into mojibake. A file that holds no multi-byte UTF-8 character at all (and no byte-order
    // mark) is an older Windows-1252 table: that is a format, not a fault. In a UTF-8 file, a
    // line that is not all UTF-8 keeps its UTF-8 characters, its other bytes are read as
    // Windows-1252, and the file counts as faulty so the original is kept before a save.
    bool utf8File = false;
    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF")) {
        lines.first().remove(0, 3);
        utf8File = true;
    }
    QList<Decoded> decoded;
    decoded.reserve(lines.size());
    for (const QByteArray &line : std::as_const(lines)) {
        decoded << fromUtf8(line);
        utf8File = utf8File || decoded.last().multiByte;
    }
    QStringList texts;
    for (int i = 0; i < lines.size(); ++i) {
        texts << (utf8File || decoded[i].strayBytes == 0 ? std::move(decoded[i].text)
                                                         : Cp1252::toUnicode(lines[i]));
    }

    QStringList faults;
    std::array<QString, HighScoreTable::Size> names;
    std::array<int, HighScoreTable::Size> scores{};
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString &text = texts[i];
        if (utf8File && decoded[i].strayBytes > 0) {
            const int stray = decoded[i].strayBytes;
            faults << (stray == 1 ? QStringLiteral("line %1: 1 byte is not UTF-8, read as "
                                                   "Windows-1252")
                                        .arg(lineNumber)
                                  : QStringLiteral("line %1: %2 bytes are not UTF-8, read as "
                                                   "Windows-1252")
                                        .arg(lineNumber)
                                        .arg(stray));
        }
        if (cutToChars(text, maxLineChars) || cut[i]) {
            faults << QStringLiteral("line %1 is longer than %2 characters%3")
                          .arg(lineNumber)
                          .arg(maxLineChars)
                          .arg(cutOff && i == lines.size() - 1
                                   ? QStringLiteral(", so the file was not read past it")
                                   : QString());
        }
        const QStringView item = withoutBlanks(text);
        if (i < HighScoreTable::Size) {
            names[i] = item.toString();
            continue;
        }
        switch (parseScore(item, scores[i - HighScoreTable::Size])) {
        case Number::Whole:
            break;
        case Number::Empty:
            faults << QStringLiteral("line %1: score is empty").arg(lineNumber);
            break;
        case Number::NotWhole:
            faults << QStringLiteral("line %1: score %2 is not a whole number")
                          .arg(lineNumber)
                          .arg(quoted(item));
            break;
        case Number::OutOfRange:
            faults << QStringLiteral("line %1: score %2 does not fit in 32 bits")
                          .arg(lineNumber)
                          .arg(quoted(item));
            break;
        }
    }
    for (int i = 0; i < HighScoreTable::Size; ++i)
        table.set(i, names[i], scores[i]);

    if (!readError.isEmpty())
        faults
            << QStringLiteral("reading stopped after line %1: %2").arg(lines.size()).arg(readError);
    if (lines.isEmpty() && readError.isEmpty())
        faults << QStringLiteral("the file is empty");
    else if (lines.size() < Lines)
        faults << QStringLiteral("only %1 of %2 lines").arg(lines.size()).arg(Lines);
    if (moreText)
        faults << QStringLiteral("text after line %1 is not read").arg(Lines);
    return summary(faults);
}

QByteArray HighScoreFile::toBytes(const HighScoreTable &table)
{
    QByteArray bytes;
    // The reader drops one byte-order mark, so a first name that itself starts with U+FEFF needs
    // one in front of it to come back whole.
    if (table.name(0).startsWith(QChar(0xFEFF)))
        bytes += "\xEF\xBB\xBF";
    for (int i = 0; i < HighScoreTable::Size; ++i) {
        QString name = table.name(i);
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
        bytes += name.toUtf8() + "\r\n";
    }
    for (int i = 0; i < HighScoreTable::Size; ++i)
        bytes += HighScoreTable::scoreText(table.score(i)).toUtf8() + "\r\n";
    return bytes;
}

HighScoreFile::LoadResult HighScoreFile::load(HighScoreTable &table)
{
    table = HighScoreTable();
    m_backupPending = false;
    const QFileInfo info(m_path);
    if (!info.exists())
        return {false, {}};

    LoadResult result{true, {}};
    QFile file(m_path);
    if (info.isDir())
        result.problem = QStringLiteral("it is a directory");
    else if (!info.isFile()) // a pipe or a device could block or never end
        result.problem = QStringLiteral("it is not a regular file");
    else if (!file.open(QIODevice::ReadOnly))
        result.problem = QStringLiteral("cannot be read: %1").arg(file.errorString());
    else
        result.problem = read(file, table);
    m_backupPending = !result.problem.isEmpty();
    return result;
}

QString HighScoreFile::backUp()
{
    const auto failed = [&](int error, const QString &why) {
        m_failure = {Stage::Backup, error};
        return QStringLiteral("cannot keep the old %1 as a backup: %2").arg(m_path, why);
    };
    const QByteArray source = QFile::encodeName(m_path);
    // Non-blocking, so that a pipe put in the table's place cannot hang the save.
    const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {}; // gone since it was loaded: nothing left to lose
        return failed(ReadFailed, errorText(error));
    }
    const FdCloser closeIn{in};
    struct stat status;
    if (::fstat(in, &status) != 0)
        return failed(ReadFailed, errorText(errno));
    if (!S_ISREG(status.st_mode))
        return failed(NotRegular, QStringLiteral("it is not a regular file"));

    SaveTemp copy(m_path);
    if (const int error = copy.create(status.st_mode & 07777))
        return failed(error, errorText(error));
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(ReadFailed, errorText(errno));
        if (n == 0)
            break;
        if (const int error = copy.write(QByteArrayView(chunk.constData(), n)))
            return failed(error, errorText(error));
    }
    if (const int error = copy.sync())
        return failed(error, errorText(error));

    // An older backup may be the only good copy left, so none is ever replaced.
    for (int n = 0; n < MaxBackups; ++n) {
        const QString target = n == 0 ? backupPath() : backupPath() + QStringLiteral(".%1").arg(n);
        const int error = copy.placeWithoutReplacing(target);
        if (error == 0) {
            m_lastBackup = target;
            return {};
        }
        if (error != EEXIST)
            return failed(error, QStringLiteral("%1: %2").arg(target, errorText(error)));
    }
    return failed(EEXIST, QStringLiteral("%1 and the %2 names after it are all taken")
                              .arg(backupPath())
                              .arg(MaxBackups - 1));
}

QString HighScoreFile::save(const HighScoreTable &table)
{
    m_failure = {};
    m_lastBackup.clear();
    const QFileInfo before(m_path);
    m_existedBeforeSave = before.isFile();
    if (m_backupPending) {
        const QString why = backUp();
        if (!why.isEmpty())
            return why;
        m_backupPending = false;
    }

    // Like QSaveFile: a link is followed, so the file it points to is the one replaced.
    const QString target =
        before.isSymLink() && !before.symLinkTarget().isEmpty() ? before.symLinkTarget() : m_path;
    const auto failed = [&](int error) {
        m_failure = {Stage::Write, error};
        return QStringLiteral("cannot save %1: %2").arg(m_path, errorText(error));
    };
    struct stat status;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return failed(EISDIR);
    // A file the user made read-only stays so, even though the folder would let us replace it.
    if (exists && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return failed(errno);

    SaveTemp file(target);
    if (const int error = file.create(exists ? status.st_mode & 07777 : std::optional<mode_t>()))
        return failed(error);
    if (const int error = file.write(toBytes(table)))
        return failed(error);
    if (const int error = file.sync())
        return failed(error);
    if (const int error = file.replace(target))
        return failed(error);
    removeStaleTemps(target);
    return {};
}

QString HighScoreFile::failureMessage() const
{
    if (m_failure.stage == Stage::None)
        return {};
    const QString name = QFileInfo(m_path).fileName();
    QString text =
        m_failure.stage == Stage::Backup
            ? QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\", koska vanhasta "
                             "tiedostosta ei saatu ensin tehtyä varmuuskopiota: %2.")
                  .arg(name, finnishReason(m_failure.error))
            : QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\": %2.")
                  .arg(name, finnishReason(m_failure.error));
    if (m_existedBeforeSave)
        text += QStringLiteral("\n\nTiedoston aiempi sisältö säilyi ennallaan.");
    return text;
}
