#include "highscorefile.h"

#include "checkedsavefile.h"
#include "cp1252.h"
#include "nametext.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// How far past the 20th line we look for more text, which a save would otherwise drop.
constexpr qint64 TrailingLook = 4096;
// How many line caps' worth of over-long lines we step over to find the next line.
constexpr qint64 SkipCaps = 64;
constexpr int FaultsShown = 3;
constexpr int QuotedChars = 24;

// The bytes as UTF-8 text, or nothing when they are not all UTF-8. Qt's decoder already refuses
// overlong forms, surrogates and anything above U+10FFFF. Stateless, so that a sequence cut off at
// the end is an error rather than bytes kept for a next call; and a leading U+FEFF is kept, as it
// may start a name (the file's own byte-order mark is taken off before this).
std::optional<QString> utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// How many bytes the UTF-8 sequence that `lead` starts claims to have.
int sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool hasHighByte(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

struct Decoded
{
    QString text;
    int strayBytes = 0;     // bytes that were not part of a UTF-8 sequence
    bool multiByte = false; // holds at least one UTF-8 sequence longer than a byte
};

// UTF-8 wherever the bytes are UTF-8; each byte that is not is taken as its Windows-1252
// character, so a stray byte changes nothing around it.
Decoded fromUtf8(QByteArrayView bytes)
{
    if (std::optional<QString> text = utf8(bytes))
        return {std::move(*text), 0, hasHighByte(bytes)};
    // Only a damaged line gets here: each sequence is tried on its own, as long as its lead byte
    // says, so that the bytes around a stray one still read as the characters they are.
    Decoded out;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = std::min<qsizetype>(sequenceLength(lead), bytes.size() - i);
        if (std::optional<QString> c = utf8(bytes.sliced(i, length))) {
            out.text += *c;
            out.multiByte = out.multiByte || length > 1;
            i += length;
        } else {
            out.text += QChar(char16_t(Cp1252::toUnicode(lead)));
            ++out.strayBytes;
            ++i;
        }
    }
    return out;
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

struct Collected
{
    QList<QByteArray> lines; // without their line ends
    QList<bool> cut;         // cut at the byte cap
    bool cutOff = false;     // the last line did not end within the skip budget
    QString readError;
    bool moreText = false; // text follows the last line a table has
};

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
    if (lead >= 0xC0 && continuations + 1 < sequenceLength(lead))
        return start - 1;
    return bytes.size();
}

bool onlyBlanks(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The table's lines as bytes, at most as many as a table has. One bounded read, so a huge file,
// or one without line breaks, costs neither much memory nor much time. A read error counts only
// where the lines needed the bytes it kept back.
Collected collect(QIODevice &device, int maxLineChars)
{
    // Enough bytes for maxLineChars characters in either encoding.
    const qint64 cap = 4 * qint64(maxLineChars) + 4;
    qint64 skipBudget = SkipCaps * cap;
    // The most the lines can use up (full lines, the stepped-over bytes, one byte past the
    // budget), and the look past the last of them.
    const qint64 limit = HighScoreFile::Lines * (cap + 1) + skipBudget + 1 + TrailingLook + 1;
    QByteArray data(limit, Qt::Uninitialized);
    qint64 size = 0;
    bool failed = false;
    while (size < limit) {
        const qint64 n = device.read(data.data() + size, limit - size);
        failed = n < 0;
        if (n <= 0)
            break;
        size += n;
    }
    data.truncate(size);

    Collected out;
    qsizetype pos = 0;
    bool wantedMore = false;
    while (out.lines.size() < HighScoreFile::Lines) {
        if (pos == data.size()) {
            wantedMore = true;
            break;
        }
        qsizetype lineEnd = data.indexOf('\n', pos);
        if (lineEnd < 0)
            lineEnd = data.size();
        QByteArray line = data.sliced(pos, lineEnd - pos);
        pos = std::min(lineEnd + 1, data.size());
        const bool tooLong = line.size() > cap;
        if (tooLong) {
            skipBudget -= line.size() - cap;
            line.truncate(cap);
            line.truncate(withoutCutSequence(line));
        } else if (line.endsWith('\r')) {
            line.chop(1);
        }
        out.lines.append(line);
        out.cut.append(tooLong);
        if (tooLong && skipBudget < 0) {
            out.cutOff = true;
            break;
        }
        // A last line without a line end needed every byte up to the end.
        wantedMore = lineEnd == data.size();
    }
    if (failed && wantedMore && !out.cutOff)
        out.readError = device.errorString();
    const QByteArrayView rest = QByteArrayView(data).sliced(pos);
    out.moreText = out.lines.size() == HighScoreFile::Lines && out.readError.isEmpty() &&
                   (rest.size() > TrailingLook || !onlyBlanks(rest));
    return out;
}

struct DecodedLines
{
    QStringList texts;
    QList<int> strayBytes; // per line; only counted as faults in a UTF-8 file
    bool utf8File = false;
};

// Decided line by line, so that one damaged line cannot turn the names on all the others into
// mojibake. A file that holds no multi-byte UTF-8 character at all (and no byte-order mark) is an
// older Windows-1252 table: that is a format, not a fault. In a UTF-8 file, a line that is not
// all UTF-8 keeps its UTF-8 characters, its other bytes are read as Windows-1252, and the file
// counts as faulty so the original is kept before a save.
DecodedLines decode(const QList<QByteArray> &lines)
{
    DecodedLines out;
    const QByteArrayView bom = "\xEF\xBB\xBF";
    out.utf8File = !lines.isEmpty() && lines.first().startsWith(bom);
    QList<QByteArrayView> bytes(lines.cbegin(), lines.cend());
    if (out.utf8File)
        bytes.first() = bytes.first().sliced(bom.size());
    QList<Decoded> decoded;
    decoded.reserve(bytes.size());
    for (const QByteArrayView line : std::as_const(bytes)) {
        decoded << fromUtf8(line);
        out.utf8File = out.utf8File || decoded.last().multiByte;
    }
    for (int i = 0; i < bytes.size(); ++i) {
        const bool asUtf8 = out.utf8File || decoded[i].strayBytes == 0;
        out.texts << (asUtf8 ? std::move(decoded[i].text) : Cp1252::toUnicode(bytes[i]));
        out.strayBytes << decoded[i].strayBytes;
    }
    return out;
}

// Fills the table from the decoded lines and returns what was wrong with them, line by line.
QStringList parse(const DecodedLines &decoded, const Collected &collected, int maxLineChars,
                  HighScoreTable &table)
{
    table = HighScoreTable();
    QStringList faults;
    for (int i = 0; i < decoded.texts.size(); ++i) {
        const int lineNumber = i + 1;
        const int stray = decoded.strayBytes[i];
        if (decoded.utf8File && stray > 0) {
            faults << (stray == 1 ? QStringLiteral("line %1: 1 byte is not UTF-8, read as "
                                                   "Windows-1252")
                                        .arg(lineNumber)
                                  : QStringLiteral("line %1: %2 bytes are not UTF-8, read as "
                                                   "Windows-1252")
                                        .arg(lineNumber)
                                        .arg(stray));
        }
        QString text = decoded.texts[i];
        const bool tooManyChars =
            text.size() > maxLineChars && QStringView(text).toUcs4().size() > maxLineChars;
        if (tooManyChars)
            text = NameText::leftChars(text, maxLineChars);
        if (tooManyChars || collected.cut[i]) {
            faults << QStringLiteral("line %1 is longer than %2 characters%3")
                          .arg(lineNumber)
                          .arg(maxLineChars)
                          .arg(collected.cutOff && i == collected.lines.size() - 1
                                   ? QStringLiteral(", so the file was not read past it")
                                   : QString());
        }
        const QStringView item = withoutBlanks(text);
        if (i < HighScoreTable::Size) {
            table.set(i, item.toString(), 0);
            continue;
        }
        const int entry = i - HighScoreTable::Size;
        int score = 0;
        switch (parseScore(item, score)) {
        case Number::Whole:
            table.set(entry, table.name(entry), score);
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
    return faults;
}

// Why a save failed, beyond what errno can say.
constexpr int ReadFailed = -1; // the old file could not be read for its backup
constexpr int NotRegular = -2; // the old file is a directory, pipe or device

// The backups are "<path>.bak", "<path>.bak.1", ...; this many names are tried.
constexpr int MaxBackups = 1000;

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

QString backupName(const QString &first, int n)
{
    return n == 0 ? first : first + QStringLiteral(".%1").arg(n);
}

// The backup made last, told by its time of change (a name freed by the player is filled again,
// so the numbers do not tell); names that hold no regular file are no backups.
std::optional<QString> newestBackup(const QString &first)
{
    std::optional<QString> newest;
    timespec newestTime{};
    for (int n = 0; n < MaxBackups; ++n) {
        const QString name = backupName(first, n);
        struct stat status;
        if (::lstat(QFile::encodeName(name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const timespec &time = status.st_mtim;
        if (!newest || time.tv_sec > newestTime.tv_sec ||
            (time.tv_sec == newestTime.tv_sec && time.tv_nsec >= newestTime.tv_nsec)) {
            newest = name;
            newestTime = time;
        }
    }
    return newest;
}

// As many bytes as there are, up to the buffer's size; fewer only at the end. -1 on an error.
qsizetype readFully(int fd, char *buffer, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Whether the open file `in` holds exactly what the file at `path` holds, read from the start.
// Anything that cannot be read counts as a difference.
bool sameBytes(int in, const struct stat &inStatus, const QString &path)
{
    const int other =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (other < 0)
        return false;
    const FdCloser closeOther{other};
    struct stat status;
    if (::fstat(other, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size != inStatus.st_size || ::lseek(in, 0, SEEK_SET) != 0)
        return false;
    constexpr qsizetype Chunk = 64 * 1024;
    QByteArray mine(Chunk, Qt::Uninitialized);
    QByteArray theirs(Chunk, Qt::Uninitialized);
    bool same = true;
    for (;;) {
        const qsizetype a = readFully(in, mine.data(), Chunk);
        const qsizetype b = readFully(other, theirs.data(), Chunk);
        if (a < 0 || a != b || std::memcmp(mine.constData(), theirs.constData(), size_t(a)) != 0) {
            same = false;
            break;
        }
        if (a < Chunk)
            break;
    }
    return same;
}

} // namespace

HighScoreFile::HighScoreFile(QString path) : m_path(std::move(path)) {}

QString HighScoreFile::read(QIODevice &device, HighScoreTable &table, int maxLineChars)
{
    maxLineChars = std::max(1, maxLineChars);
    const Collected collected = collect(device, maxLineChars);
    QStringList faults = parse(decode(collected.lines), collected, maxLineChars, table);

    const qsizetype count = collected.lines.size();
    if (!collected.readError.isEmpty())
        faults << QStringLiteral("reading stopped after line %1: %2")
                      .arg(count)
                      .arg(collected.readError);
    if (count == 0 && collected.readError.isEmpty())
        faults << QStringLiteral("the file is empty");
    else if (count < Lines)
        faults << QStringLiteral("only %1 of %2 lines").arg(count).arg(Lines);
    if (collected.moreText)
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
    // Saves that keep failing would otherwise pile up copies of one file.
    if (const std::optional<QString> newest = newestBackup(backupPath());
        newest && sameBytes(in, status, *newest))
        return {};
    if (::lseek(in, 0, SEEK_SET) != 0)
        return failed(ReadFailed, errorText(errno));

    CheckedSaveFile copy(m_path);
    if (const int error = copy.create(status.st_mode & 07777))
        return failed(error, errorText(error));
    bool readFailed = false;
    if (const int error = copy.copyFrom(in, readFailed))
        return failed(readFailed ? ReadFailed : error, errorText(error));
    if (const int error = copy.sync())
        return failed(error, errorText(error));

    // An older backup may be the only good copy left, so none is ever replaced.
    for (int n = 0; n < MaxBackups; ++n) {
        const QString target = backupName(backupPath(), n);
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

    CheckedSaveFile file(target);
    if (const int error = file.create(exists ? status.st_mode & 07777 : std::optional<mode_t>()))
        return failed(error);
    if (const int error = file.write(toBytes(table)))
        return failed(error);
    if (const int error = file.sync())
        return failed(error);
    if (const int error = file.replace(target))
        return failed(error);
    CheckedSaveFile::removeLeftovers(target);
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
