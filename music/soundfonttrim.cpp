#include "soundfonttrim.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint16 genKeyRange = 43;
constexpr quint16 genInstrument = 41;
constexpr quint16 genSampleId = 53;
constexpr int presetRecord = 38;
constexpr int bagRecord = 4;
constexpr int genRecord = 4;
constexpr int instRecord = 22;
constexpr int sampleRecord = 46;

struct Chunk
{
    qint64 offset = -1; // of the data, in the file
    QByteArray data;
};

quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// The sub-chunks of the "pdta" list, read without touching the samples.
bool readPresetData(QFile &file, QMap<QByteArray, Chunk> *chunks)
{
    const QByteArray header = file.read(12);
    if (header.size() != 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "sfbk")
        return false;
    const qint64 end = std::min<qint64>(file.size(), 8 + qint64(u32(header, 4)));
    qint64 at = 12;
    while (at + 12 <= end) {
        if (!file.seek(at))
            return false;
        const QByteArray list = file.read(12);
        if (list.size() != 12)
            return false;
        const qint64 size = u32(list, 4);
        if (list.startsWith("LIST") && list.mid(8, 4) == "pdta") {
            const qint64 listEnd = std::min(end, at + 8 + size);
            qint64 sub = at + 12;
            while (sub + 8 <= listEnd) {
                if (!file.seek(sub))
                    return false;
                const QByteArray head = file.read(8);
                if (head.size() != 8)
                    return false;
                const qint64 subSize = u32(head, 4);
                if (subSize > listEnd - sub - 8 || subSize > 64 * 1024 * 1024)
                    return false;
                Chunk chunk;
                chunk.offset = sub + 8;
                chunk.data = file.read(subSize);
                if (chunk.data.size() != subSize)
                    return false;
                chunks->insert(head.left(4), chunk);
                sub += 8 + subSize + (subSize & 1);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

struct Range
{
    int low = 0;
    int high = 127;
    bool reaches(const QSet<int> &keys) const
    {
        return std::any_of(keys.cbegin(), keys.cend(),
                           [this](int k) { return k >= low && k <= high; });
    }
};

} // namespace

std::optional<SoundFontTrim> SoundFontTrim::plan(const QString &path,
                                                 const QMap<int, QSet<int>> &keysByPreset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QByteArray, Chunk> chunks;
    if (!readPresetData(file, &chunks))
        return std::nullopt;
    for (const char *name : {"phdr", "pbag", "pgen", "inst", "ibag", "igen", "shdr"})
        if (!chunks.contains(name))
            return std::nullopt;
    const QByteArray &phdr = chunks["phdr"].data, &pbag = chunks["pbag"].data,
                     &pgen = chunks["pgen"].data, &inst = chunks["inst"].data,
                     &ibag = chunks["ibag"].data, &shdr = chunks["shdr"].data;
    QByteArray igen = chunks["igen"].data;
    const int presets = int(phdr.size() / presetRecord) - 1;
    const int instruments = int(inst.size() / instRecord) - 1;
    const int pbags = int(pbag.size() / bagRecord), ibags = int(ibag.size() / bagRecord);
    const int pgens = int(pgen.size() / genRecord), igens = int(igen.size() / genRecord);
    const int samples = int(shdr.size() / sampleRecord) - 1;
    if (presets < 1 || instruments < 1 || samples < 1)
        return std::nullopt;

    // The keys each instrument is asked to play, through the presets the tune uses.
    QList<QSet<int>> wanted(instruments);
    for (int p = 0; p < presets; ++p) {
        const qsizetype rec = qsizetype(p) * presetRecord;
        const int key = u16(phdr, rec + 22) * 128 + u16(phdr, rec + 20);
        const auto keys = keysByPreset.constFind(key);
        if (keys == keysByPreset.cend())
            continue;
        const int bagFrom = u16(phdr, rec + 24), bagTo = u16(phdr, rec + presetRecord + 24);
        for (int b = bagFrom; b < bagTo && b + 1 < pbags; ++b) {
            Range range;
            int instrument = -1;
            for (int g = u16(pbag, b * bagRecord); g < u16(pbag, (b + 1) * bagRecord) && g < pgens;
                 ++g) {
                const quint16 op = u16(pgen, g * genRecord);
                if (op == genKeyRange) {
                    range.low = quint8(pgen[g * genRecord + 2]);
                    range.high = quint8(pgen[g * genRecord + 3]);
                } else if (op == genInstrument) {
                    instrument = u16(pgen, g * genRecord + 2);
                }
            }
            if (instrument < 0 || instrument >= instruments)
                continue;
            for (int k : *keys)
                if (k >= range.low && k <= range.high)
                    wanted[instrument].insert(k);
        }
    }

    // The smallest sample in memory stands in for every zone left out.
    int tiny = -1;
    auto sampleBytes = [&shdr](int s) {
        const qsizetype rec = qsizetype(s) * sampleRecord;
        return 2 * (qint64(u32(shdr, rec + 24)) - qint64(u32(shdr, rec + 20)));
    };
    for (int s = 0; s < samples; ++s) {
        const quint16 type = u16(shdr, qsizetype(s) * sampleRecord + 44);
        if (type & 0x8000 || sampleBytes(s) <= 0)
            continue;
        if (tiny < 0 || sampleBytes(s) < sampleBytes(tiny))
            tiny = s;
    }
    if (tiny < 0)
        return std::nullopt;

    SoundFontTrim trim;
    QSet<int> kept, leftOut;
    for (int i = 0; i < instruments; ++i) {
        const qsizetype rec = qsizetype(i) * instRecord;
        const int bagFrom = u16(inst, rec + 20), bagTo = u16(inst, rec + instRecord + 20);
        for (int b = bagFrom; b < bagTo && b + 1 < ibags; ++b) {
            Range range;
            int sampleGen = -1;
            for (int g = u16(ibag, b * bagRecord); g < u16(ibag, (b + 1) * bagRecord) && g < igens;
                 ++g) {
                const quint16 op = u16(igen, g * genRecord);
                if (op == genKeyRange) {
                    range.low = quint8(igen[g * genRecord + 2]);
                    range.high = quint8(igen[g * genRecord + 3]);
                } else if (op == genSampleId) {
                    sampleGen = g;
                }
            }
            if (sampleGen < 0)
                continue;
            const int sample = u16(igen, sampleGen * genRecord + 2);
            if (range.reaches(wanted[i])) {
                kept.insert(sample);
                continue;
            }
            qToLittleEndian<quint16>(quint16(tiny), igen.data() + sampleGen * genRecord + 2);
            ++trim.m_zonesLeftOut;
            leftOut.insert(sample);
        }
    }
    for (int s : std::as_const(leftOut))
        if (!kept.contains(s) && s < samples)
            trim.m_sampleBytesLeftOut += sampleBytes(s);
    trim.m_offset = chunks["igen"].offset;
    trim.m_bytes = igen;
    return trim;
}

void SoundFontTrim::overlay(qint64 position, char *data, qint64 size) const
{
    const qint64 from = std::max(position, m_offset);
    const qint64 to = std::min(position + size, m_offset + qint64(m_bytes.size()));
    if (from < to)
        std::memcpy(data + (from - position), m_bytes.constData() + (from - m_offset),
                    size_t(to - from));
}
