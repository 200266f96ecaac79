#include "highscorefile.h"

#include "cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>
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

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF; anything else is taken for an
// older Windows-1252 table. Decoded here rather than with QString::fromUtf8, which would drop a
// U+FEFF that starts a name.
bool fromUtf8(QByteArrayView bytes, QString &text)
{
    text.clear();
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += QLatin1Char(char(lead));
            ++i;
            continue;
        }
        int length;
        char32_t c;
        char32_t least;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        text += QStringView(QChar::fromUcs4(c));
        i += length;
    }
    return true;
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

    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);
    QStringList texts;
    for (const QByteArray &line : std::as_const(lines)) {
        if (!fromUtf8(line, texts.emplace_back())) {
            texts.clear();
            for (const QByteArray &sameLine : std::as_const(lines))
                texts << Cp1252::toUnicode(sameLine);
            break;
        }
    }

    QStringList faults;
    std::array<QString, HighScoreTable::Size> names;
    std::array<int, HighScoreTable::Size> scores{};
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString &text = texts[i];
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
    const QString target = backupPath();
    const auto failed = [&](const QString &why) {
        return QStringLiteral("cannot keep the old %1 as %2: %3").arg(m_path, target, why);
    };
    const QFileInfo info(m_path);
    if (!info.exists())
        return {}; // gone since it was loaded: nothing left to lose
    if (!info.isFile())
        return failed(QStringLiteral("it is not a regular file"));

    QFile source(m_path);
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        return failed(copy.errorString());
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0) {
            copy.cancelWriting();
            return failed(source.errorString());
        }
        if (n == 0 || copy.write(chunk.constData(), n) != n)
            break;
    }
    if (!copy.commit())
        return failed(copy.errorString());
    return {};
}

QString HighScoreFile::save(const HighScoreTable &table)
{
    if (m_backupPending) {
        const QString why = backUp();
        if (!why.isEmpty())
            return why;
        m_backupPending = false;
    }
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(toBytes(table));
        if (file.commit())
            return {};
    }
    return QStringLiteral("cannot save %1: %2").arg(m_path, file.errorString());
}
