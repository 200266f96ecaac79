#include "soundfontfile.h"

#include "diagnostics.h"
#include "regularfile.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

// Kinds of sample (the header's last field): in ROM, not in the file; and
// compressed (Ogg Vorbis in the sample data, as in an .sf3 file).
constexpr quint16 romSample = 0x8000;
constexpr quint16 compressedSample = 0x10;

// The preset data's lists and the size of one record of each.
struct ListKind
{
    const char *id;
    int record;
};
constexpr ListKind presetLists[] = {{"phdr", 38}, {"pbag", 4},  {"pmod", 10},
                                    {"pgen", 4},  {"inst", 22}, {"ibag", 4},
                                    {"imod", 10}, {"igen", 4},  {"shdr", 46}};

quint32 u32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

} // namespace

SoundFontFile SoundFontFile::inspect(const QString &path)
{
    SoundFontFile font;
    font.m_path = path;
    const auto fail = [&font](Problem problem, const QString &detail) {
        font.m_problem = problem;
        font.m_detail = detail;
        return std::move(font);
    };
    RegularFile opened = RegularFile::openForReading(path, RegularFile::Links::Follow);
    if (opened.notRegular())
        return fail(Problem::Unreadable, QStringLiteral("not a regular file"));
    if (!opened.isOpen())
        return fail(opened.error() == ENOENT || opened.error() == ENOTDIR ? Problem::Missing
                                                                          : Problem::Unreadable,
                    Diagnostics::systemError(opened.error()));
    QFile file;
    if (!file.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return fail(Problem::Unreadable, file.errorString());
    const qint64 size = opened.status().st_size;
    // Reads exactly count bytes at a place; a short read is a file cut short,
    // an error an unreadable one.
    QString readError;
    const auto readAt = [&](qint64 at, qint64 count, QByteArray *out) {
        if (!file.seek(at))
            return false;
        *out = file.read(count);
        if (file.error() != QFileDevice::NoError)
            readError = file.errorString();
        return out->size() == count;
    };

    QByteArray head;
    if (size == 0)
        return fail(Problem::NotASoundFont, QStringLiteral("empty file"));
    if (!readAt(0, 12, &head) || !head.startsWith("RIFF") || head.mid(8, 4) != "sfbk") {
        if (!readError.isEmpty())
            return fail(Problem::Unreadable, readError);
        return fail(Problem::NotASoundFont, QStringLiteral("no soundfont header"));
    }
    const qint64 end = 8 + qint64(u32(head.constData() + 4));
    if (end > size)
        return fail(Problem::NotASoundFont, QStringLiteral("cut short"));

    // The three lists a soundfont is made of, each whole inside the file.
    QSet<QByteArray> lists;
    QByteArray presetData;
    qint64 sampleBytes = 0; // the size of the sample data, "smpl"

    for (qint64 at = 12; at + 8 <= end;) {
        QByteArray chunk;
        if (!readAt(at, 12, &chunk))
            break;
        const qint64 chunkSize = u32(chunk.constData() + 4);
        if (at + 8 + chunkSize > end)
            return fail(Problem::NotASoundFont, QStringLiteral("cut short"));
        if (chunk.startsWith("LIST")) {
            const QByteArray kind = chunk.mid(8, 4);
            lists.insert(kind);
            // The preset data is small (the samples are in "sdta").
            if (kind == "pdta" &&
                (chunkSize > 64 * 1024 * 1024 || !readAt(at + 12, chunkSize - 4, &presetData)))
                return fail(readError.isEmpty() ? Problem::NotASoundFont : Problem::Unreadable,
                            readError.isEmpty() ? QStringLiteral("cut short") : readError);
            // Only the headers of the sample data, not the samples.
            if (kind == "sdta")
                for (qint64 sub = at + 12; sub + 8 <= at + 8 + chunkSize;) {
                    QByteArray header;
                    if (!readAt(sub, 8, &header))
                        break;
                    const qint64 subSize = u32(header.constData() + 4);
                    if (header.startsWith("smpl"))
                        sampleBytes = std::min(subSize, at + 8 + chunkSize - sub - 8);
                    sub += 8 + subSize + (subSize & 1);
                }
        }
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (!readError.isEmpty())
        return fail(Problem::Unreadable, readError);
    for (const char *kind : {"INFO", "sdta", "pdta"})
        if (!lists.contains(kind))
            return fail(Problem::NotASoundFont,
                        QStringLiteral("no %1 list").arg(QLatin1String(kind)));

    // The preset lists, each present, in whole records, with its closing one.
    QMap<QByteArray, QByteArray> found;
    for (qsizetype at = 0; at + 8 <= presetData.size();) {
        const qint64 subSize = u32(presetData.constData() + at + 4);
        if (subSize > presetData.size() - at - 8)
            return fail(Problem::NotASoundFont, QStringLiteral("damaged preset data"));
        found.insert(presetData.mid(at, 4), presetData.mid(at + 8, subSize));
        at += 8 + subSize + (subSize & 1);
    }
    for (const ListKind &list : presetLists) {
        const QByteArray data = found.value(list.id);
        if (data.isEmpty() || data.size() % list.record != 0)
            return fail(Problem::NotASoundFont, QStringLiteral("damaged preset data"));
    }
    // Every sample (but the closing record) inside the sample data: a file
    // whose sample data was cut short, sizes mended, plays only silence.
    const QByteArray shdr = found.value("shdr");
    for (qsizetype rec = 0; rec + 46 < shdr.size(); rec += 46) {
        const quint32 start = u32(shdr.constData() + rec + 20);
        const quint32 stop = u32(shdr.constData() + rec + 24);
        const quint16 type = qFromLittleEndian<quint16>(shdr.constData() + rec + 44);
        if (type & romSample)
            continue;
        // A compressed sample's bounds are in bytes, a plain one's in
        // 16-bit samples.
        const qint64 limit = type & compressedSample ? sampleBytes : sampleBytes / 2;
        if (start > stop || stop > limit)
            return fail(Problem::NotASoundFont, QStringLiteral("samples cut short"));
    }
    font.m_file = std::move(opened);
    return font;
}

QByteArray SoundFontFile::resolvedPath() const
{
    char target[PATH_MAX];
    const ssize_t n =
        ::readlink("/proc/self/fd/" + QByteArray::number(m_file->fd()), target, sizeof target);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

QString SoundFontFile::why() const
{
    switch (m_problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return QStringLiteral("the soundfont %1 is missing").arg(m_path);
    case Problem::Unreadable:
        return QStringLiteral("cannot read the soundfont %1: %2").arg(m_path, m_detail);
    case Problem::NotASoundFont:
        return QStringLiteral("%1 is not a soundfont (%2)").arg(m_path, m_detail);
    }
    return {};
}
