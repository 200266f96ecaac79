#include "highscorereader.h"

#include "linedecoder.h"
#include "nametext.h"

#include <QIODevice>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// How far past the 20th line we look for more text, which a save would otherwise drop.
constexpr qint64 TrailingLook = 4096;
// How many line caps' worth of over-long lines we step over to find the next line.
constexpr qint64 SkipCaps = 64;
constexpr int FaultsShown = 3;
constexpr int QuotedChars = 24;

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
    const qint64 limit = HighScoreReader::Lines * (cap + 1) + skipBudget + 1 + TrailingLook + 1;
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
    while (out.lines.size() < HighScoreReader::Lines) {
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
            line.truncate(LineDecoder::withoutCutSequence(line));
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
    out.moreText = out.lines.size() == HighScoreReader::Lines && out.readError.isEmpty() &&
                   (rest.size() > TrailingLook || !onlyBlanks(rest));
    return out;
}

// Fills the table from the decoded lines and returns what was wrong with them, line by line.
QStringList parse(const LineDecoder::DecodedLines &decoded, const Collected &collected,
                  int maxLineChars, HighScoreTable &table)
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

} // namespace

namespace HighScoreReader {

QString read(QIODevice &device, HighScoreTable &table, int maxLineChars)
{
    maxLineChars = std::max(1, maxLineChars);
    const Collected collected = collect(device, maxLineChars);
    QStringList faults =
        parse(LineDecoder::decode(collected.lines), collected, maxLineChars, table);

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

} // namespace HighScoreReader
