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
constexpr int modRecord = 10;
constexpr int sampleRecord = 46;
constexpr int drumBank = 128;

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

// The sub-chunks of the "pdta" list, read without touching the samples, and
// where the list begins.
bool readPresetData(QFile &file, QMap<QByteArray, Chunk> *chunks, qint64 *listAt)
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
            *listAt = at;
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

// The zones of the presets, or of the instruments: a bag per zone, pointing
// at the zone's first generator and modulator.
struct Zones
{
    const QByteArray &bags, &gens, &mods;
    int modSize;

    int count() const { return int(bags.size() / bagRecord); }
    int genFrom(int bag) const { return u16(bags, qsizetype(bag) * bagRecord); }
    int modFrom(int bag) const { return u16(bags, qsizetype(bag) * bagRecord + 2); }
    int genCount() const { return int(gens.size() / genRecord); }
    // The index of a zone's generator of the given kind (-1 when it has none).
    int find(int bag, quint16 op) const
    {
        for (int g = genFrom(bag); g < genFrom(bag + 1) && g < genCount(); ++g)
            if (u16(gens, qsizetype(g) * genRecord) == op)
                return g;
        return -1;
    }
    // The keys a zone answers.
    Range range(int bag) const
    {
        Range r;
        if (const int g = find(bag, genKeyRange); g >= 0) {
            r.low = quint8(gens[qsizetype(g) * genRecord + 2]);
            r.high = quint8(gens[qsizetype(g) * genRecord + 3]);
        }
        return r;
    }
    // Whether a zone's generators and modulators lie inside their lists.
    bool valid(int bag) const
    {
        return bag + 1 < count() && genFrom(bag) <= genFrom(bag + 1) &&
               genFrom(bag + 1) <= genCount() && modFrom(bag) <= modFrom(bag + 1) &&
               qsizetype(modFrom(bag + 1)) * modSize <= mods.size();
    }
};

// Bags, generators and modulators written anew, zone by zone.
struct ZoneWriter
{
    QByteArray bags, gens, mods;

    int bagCount() const { return int(bags.size() / bagRecord); }
    // Copies a zone; the generator of kind op (if any) gets a new amount.
    void copy(const Zones &from, int bag, quint16 op = 0xffff, quint16 amount = 0)
    {
        char record[bagRecord];
        qToLittleEndian<quint16>(quint16(gens.size() / genRecord), record);
        qToLittleEndian<quint16>(quint16(mods.size() / from.modSize), record + 2);
        bags.append(record, bagRecord);
        for (int g = from.genFrom(bag); g < from.genFrom(bag + 1); ++g) {
            QByteArray gen = from.gens.mid(qsizetype(g) * genRecord, genRecord);
            if (u16(gen, 0) == op)
                qToLittleEndian<quint16>(amount, gen.data() + 2);
            gens.append(gen);
        }
        mods.append(
            from.mods.mid(qsizetype(from.modFrom(bag)) * from.modSize,
                          qsizetype(from.modFrom(bag + 1) - from.modFrom(bag)) * from.modSize));
    }
    // The closing records every list of the preset data ends with.
    void close(int modSize)
    {
        char record[bagRecord];
        qToLittleEndian<quint16>(quint16(gens.size() / genRecord), record);
        qToLittleEndian<quint16>(quint16(mods.size() / modSize), record + 2);
        bags.append(record, bagRecord);
        gens.append(QByteArray(genRecord, '\0'));
        mods.append(QByteArray(modSize, '\0'));
    }
};

void appendChunk(QByteArray &list, const char *id, const QByteArray &data)
{
    char size[4];
    qToLittleEndian<quint32>(quint32(data.size()), size);
    list.append(id, 4).append(size, 4).append(data);
}

} // namespace

std::optional<SoundFontTrim> SoundFontTrim::plan(const QString &path,
                                                 const QMap<int, QSet<int>> &keysByPreset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QByteArray, Chunk> chunks;
    qint64 listAt = -1;
    if (!readPresetData(file, &chunks, &listAt))
        return std::nullopt;
    for (const char *name :
         {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
        if (!chunks.contains(name))
            return std::nullopt;
    const QByteArray &phdr = chunks["phdr"].data, &inst = chunks["inst"].data,
                     &shdr = chunks["shdr"].data;
    const Zones presetZones{chunks["pbag"].data, chunks["pgen"].data, chunks["pmod"].data,
                            modRecord};
    const Zones instZones{chunks["ibag"].data, chunks["igen"].data, chunks["imod"].data, modRecord};
    const int presets = int(phdr.size() / presetRecord) - 1;
    const int instruments = int(inst.size() / instRecord) - 1;
    const int samples = int(shdr.size() / sampleRecord) - 1;
    if (presets < 1 || instruments < 1 || samples < 1 || phdr.size() % presetRecord != 0 ||
        inst.size() % instRecord != 0 || shdr.size() % sampleRecord != 0)
        return std::nullopt;
    const auto presetBags = [&phdr](int p) {
        return int(u16(phdr, qsizetype(p) * presetRecord + 24));
    };
    const auto instBags = [&inst](int i) { return int(u16(inst, qsizetype(i) * instRecord + 20)); };

    // Which preset FluidSynth gives each program the tune asks for: the same,
    // or its fallback when the soundfont lacks it.
    QMap<int, int> presetByKey;
    for (int p = 0; p < presets; ++p) {
        const qsizetype rec = qsizetype(p) * presetRecord;
        presetByKey.insert(u16(phdr, rec + 22) * 128 + u16(phdr, rec + 20), p);
    }
    QMap<int, QSet<int>> keysOfPreset;
    for (auto wanted = keysByPreset.cbegin(); wanted != keysByPreset.cend(); ++wanted) {
        const int bank = wanted.key() / 128, program = wanted.key() % 128;
        int p = presetByKey.value(wanted.key(), -1);
        if (p < 0)
            p = bank == drumBank ? presetByKey.value(drumBank * 128, -1)
                                 : presetByKey.value(program, presetByKey.value(0, -1));
        if (p >= 0)
            keysOfPreset[p].unite(*wanted);
    }

    // The presets' zones the tune reaches, and the keys each instrument is
    // asked to play through them.
    ZoneWriter presetOut, instOut;
    QByteArray phdrOut, instRecords;
    QList<QSet<int>> wanted(instruments);
    QMap<int, int> newInstrument; // old index -> new, in the old order
    for (auto kept = keysOfPreset.cbegin(); kept != keysOfPreset.cend(); ++kept)
        for (int b = presetBags(kept.key()); b < presetBags(kept.key() + 1); ++b) {
            if (!presetZones.valid(b))
                return std::nullopt;
            const int g = presetZones.find(b, genInstrument);
            if (g < 0)
                continue;
            const int instrument = u16(presetZones.gens, qsizetype(g) * genRecord + 2);
            if (instrument >= instruments)
                return std::nullopt;
            const Range range = presetZones.range(b);
            for (int k : *kept)
                if (k >= range.low && k <= range.high)
                    wanted[instrument].insert(k);
            if (!wanted[instrument].isEmpty())
                newInstrument.insert(instrument, 0);
        }
    int next = 0;
    for (auto i = newInstrument.begin(); i != newInstrument.end(); ++i)
        i.value() = next++;

    SoundFontTrim trim;
    trim.m_presetsLeftOut = presets - int(keysOfPreset.size());
    for (int p = 0; p < presets; ++p) {
        const auto kept = keysOfPreset.constFind(p);
        if (kept == keysOfPreset.cend())
            continue;
        QByteArray record = phdr.mid(qsizetype(p) * presetRecord, presetRecord);
        qToLittleEndian<quint16>(quint16(presetOut.bagCount()), record.data() + 24);
        phdrOut.append(record);
        for (int b = presetBags(p); b < presetBags(p + 1); ++b) {
            const int g = presetZones.find(b, genInstrument);
            if (g < 0) {
                // Only the first zone may lack an instrument: the global one.
                if (b == presetBags(p))
                    presetOut.copy(presetZones, b);
                continue;
            }
            const int instrument = u16(presetZones.gens, qsizetype(g) * genRecord + 2);
            if (presetZones.range(b).reaches(*kept) && newInstrument.contains(instrument))
                presetOut.copy(presetZones, b, genInstrument,
                               quint16(newInstrument.value(instrument)));
        }
    }
    QByteArray last = phdr.right(presetRecord);
    qToLittleEndian<quint16>(quint16(presetOut.bagCount()), last.data() + 24);
    phdrOut.append(last);
    presetOut.close(modRecord);

    const auto sampleBytes = [&shdr](int s) {
        const qsizetype rec = qsizetype(s) * sampleRecord;
        return 2 * std::max<qint64>(0, qint64(u32(shdr, rec + 24)) - qint64(u32(shdr, rec + 20)));
    };
    QSet<int> keptSamples, allSamples;
    int allZones = 0, keptZones = 0;
    for (int i = 0; i < instruments; ++i) {
        const bool keep = newInstrument.contains(i);
        if (keep) {
            QByteArray record = inst.mid(qsizetype(i) * instRecord, instRecord);
            qToLittleEndian<quint16>(quint16(instOut.bagCount()), record.data() + 20);
            instRecords.append(record);
        }
        for (int b = instBags(i); b < instBags(i + 1); ++b) {
            if (!instZones.valid(b))
                return std::nullopt;
            const int g = instZones.find(b, genSampleId);
            if (g < 0) {
                if (keep && b == instBags(i))
                    instOut.copy(instZones, b);
                continue;
            }
            const int sample = u16(instZones.gens, qsizetype(g) * genRecord + 2);
            if (sample >= samples)
                return std::nullopt;
            ++allZones;
            allSamples.insert(sample);
            if (keep && instZones.range(b).reaches(wanted[i])) {
                instOut.copy(instZones, b);
                keptSamples.insert(sample);
                ++keptZones;
            }
        }
    }
    last = inst.right(instRecord);
    qToLittleEndian<quint16>(quint16(instOut.bagCount()), last.data() + 20);
    instRecords.append(last);
    instOut.close(modRecord);
    trim.m_zonesLeftOut = allZones - keptZones;
    for (int s : std::as_const(allSamples))
        if (!keptSamples.contains(s))
            trim.m_sampleBytesLeftOut += sampleBytes(s);

    QByteArray body("pdta");
    appendChunk(body, "phdr", phdrOut);
    appendChunk(body, "pbag", presetOut.bags);
    appendChunk(body, "pmod", presetOut.mods);
    appendChunk(body, "pgen", presetOut.gens);
    appendChunk(body, "inst", instRecords);
    appendChunk(body, "ibag", instOut.bags);
    appendChunk(body, "imod", instOut.mods);
    appendChunk(body, "igen", instOut.gens);
    appendChunk(body, "shdr", shdr);
    trim.m_presets.clear();
    appendChunk(trim.m_presets, "LIST", body);
    trim.m_presetsAt = listAt;
    trim.m_riffSize = quint32(trim.size() - 8);
    return trim;
}

bool SoundFontTrim::read(std::FILE *real, qint64 position, char *data, qint64 size) const
{
    if (position < 0 || size < 0 || position + size > this->size())
        return false;
    // What lies before the preset data comes from the real file.
    const qint64 fromFile = std::clamp<qint64>(m_presetsAt - position, 0, size);
    if (fromFile > 0) {
        if (fseeko(real, off_t(position), SEEK_SET) != 0 ||
            std::fread(data, 1, size_t(fromFile), real) != size_t(fromFile))
            return false;
        // The RIFF header's size, at bytes 4 to 7, says what the file now holds.
        char riffSize[4];
        qToLittleEndian<quint32>(m_riffSize, riffSize);
        for (qint64 at = std::max<qint64>(position, 4);
             at < std::min<qint64>(position + fromFile, 8); ++at)
            data[at - position] = riffSize[at - 4];
    }
    if (size > fromFile)
        std::memcpy(data + fromFile, m_presets.constData() + (position + fromFile - m_presetsAt),
                    size_t(size - fromFile));
    return true;
}
