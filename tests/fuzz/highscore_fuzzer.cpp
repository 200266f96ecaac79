#include "highscorefile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "highscore_fuzzer: %s\n", what);
        std::abort();
    }
}

HighScoreTable readBytes(QByteArray bytes, int maxLineChars, QString &problem)
{
    QBuffer buffer(&bytes);
    require(buffer.open(QIODevice::ReadOnly), "buffer does not open");
    HighScoreTable table;
    problem = HighScoreFile::read(buffer, table, maxLineChars);
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A leading byte below 0x10 asks for a tiny line cap, so short inputs reach the over-long
    // line paths as well.
    int maxLineChars = HighScoreFile::MaxLineChars;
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

    // Whatever was read must save and read back unchanged and without a problem.
    QString again;
    const HighScoreTable reread =
        readBytes(HighScoreFile::toBytes(table), HighScoreFile::MaxLineChars, again);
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
