#include "highscorereader.h"
#include "highscorewriter.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "highscore_fuzzer: %s\n", what);
        std::abort();
    }
}

// The first lines as the reader sees them: split at LF, one CR taken off the end, the byte-order
// mark off the first. Nothing when some line is long enough to be cut, where these checks stop.
std::optional<QList<QByteArray>> plainLines(const QByteArray &input, int maxLineChars, bool &bom)
{
    QList<QByteArray> lines;
    bom = input.startsWith("\xEF\xBB\xBF");
    qsizetype start = bom ? 3 : 0;
    while (lines.size() < HighScoreReader::Lines && start < input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        QByteArray line = input.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxLineChars)
            return std::nullopt;
        lines << line;
        start = end + 1;
    }
    return lines;
}

QByteArrayView withoutBlanks(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && (bytes.front() == ' ' || bytes.front() == '\t'))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\t'))
        bytes.chop(1);
    return bytes;
}

bool hasHighByte(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

HighScoreTable readBytes(QByteArray bytes, int maxLineChars, QString &problem)
{
    QBuffer buffer(&bytes);
    require(buffer.open(QIODevice::ReadOnly), "buffer does not open");
    HighScoreTable table;
    problem = HighScoreReader::read(buffer, table, maxLineChars);
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A leading byte below 0x10 asks for a tiny line cap, so short inputs reach the over-long
    // line paths as well.
    int maxLineChars = HighScoreReader::MaxLineChars;
    if (size > 0 && data[0] < 0x10) {
        maxLineChars = 1 + data[0];
        ++data;
        --size;
    }
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    QString problem;
    HighScoreTable table = readBytes(input, maxLineChars, problem);
    require(!problem.contains(u'\n') && !problem.contains(u'\r'), "problem is not one line");
    require(problem.size() < 1000, "problem text runs on");
    for (int i = 0; i < HighScoreTable::Size; ++i) {
        const QString name = table.name(i);
        require(name.isValidUtf16(), "name is not valid text");
        require(!name.contains(u'\n'), "name holds a line feed");
        require(name.toUcs4().size() <= maxLineChars, "name longer than the line cap");
    }

    // The encoding is decided line by line, checked here against Qt's own UTF-8 validator: a line
    // that is UTF-8 always reads as UTF-8, whatever the other lines hold, so its name saves back
    // byte for byte; and in a file that is UTF-8, a line that is not is reported.
    bool bom = false;
    const QList<QByteArray> lines =
        plainLines(input, maxLineChars, bom).value_or(QList<QByteArray>());
    bool utf8File = bom;
    bool someLineNotUtf8 = false;
    for (const QByteArray &line : lines) {
        const bool valid = QByteArrayView(line).isValidUtf8();
        utf8File = utf8File || (valid && hasHighByte(line));
        someLineNotUtf8 = someLineNotUtf8 || !valid;
    }
    for (int i = 0; i < lines.size() && i < HighScoreTable::Size; ++i) {
        if (QByteArrayView(lines[i]).isValidUtf8())
            require(table.name(i).toUtf8() == withoutBlanks(lines[i]),
                    "a UTF-8 name does not read back byte for byte");
    }
    if (utf8File && someLineNotUtf8)
        require(!problem.isEmpty(), "a line that is not UTF-8 in a UTF-8 file is not reported");
    if (!someLineNotUtf8 && plainLines(input, maxLineChars, bom))
        require(!problem.contains(QStringLiteral("not UTF-8")),
                "a UTF-8 file is reported as not UTF-8");

    // Whatever was read must save and read back unchanged and without a problem.
    QString again;
    const HighScoreTable reread =
        readBytes(HighScoreWriter::toBytes(table), HighScoreReader::MaxLineChars, again);
    require(again.isEmpty(), "a saved table does not read back cleanly");
    require(reread == table, "a saved table reads back different");

    // Entering a result with a name made of the same bytes keeps the table's rules.
    const int score = int(size) - 100;
    const int place = table.placeFor(score);
    require(place >= -1 && place < HighScoreTable::Size, "place out of range");
    table.enter(place, QString::fromUtf8(input.left(64)), score);
    if (place >= 0) {
        require(table.score(place) == score, "score not entered");
        require(table.name(place).isValidUtf16(), "entered name is not valid text");
        require(table.name(place).toUcs4().size() <= HighScoreTable::NameLength,
                "entered name too long");
    }
    return 0;
}
