#include "soundfonttrim.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// The generators (by kind) the trim reads or rewrites.
constexpr quint16 genInstrument = 41;
constexpr quint16 genKeyRange = 43;
constexpr quint16 genSampleId = 53;
constexpr int drumBank = 128;

// A chunk's head (id, size) and a list's (id, size, type); the file's
// "RIFF" head is a list's.
constexpr qint64 chunkHead = 8;
constexpr qint64 listHead = 12;
// Far more than any soundfont's preset data: a larger list is taken for
// a broken file.
constexpr qint64 largestList = 64 * 1024 * 1024;

// The records of the preset data: each of a fixed size, with little-endian
// fields at fixed places.
struct PresetHeader
{
    static constexpr int size = 38;
    static constexpr int program = 20, bank = 22, firstBag = 24; // after the name
};
struct InstrumentHeader
{
    static constexpr int size = 22;
    static constexpr int firstBag = 20; // after the name
};
struct SampleHeader
{
    static constexpr int size = 46;
    static constexpr int start = 20, end = 24; // in sample points, after the name
};
struct BagRecord
{
    static constexpr int size = 4;
    static constexpr int firstGenerator = 0, firstModulator = 2;
};
struct GeneratorRecord
{
    static constexpr int size = 4;
    static constexpr int kind = 0, amount = 2;
    static constexpr int lowKey = 2, highKey = 3; // a key range's amount
};
constexpr int modulatorSize = 10;

quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

void setU16(QByteArray &data, qsizetype at, quint16 value)
{
    qToLittleEndian<quint16>(value, data.data() + at);
}

// A list of records, its closing record included.
struct RecordList
{
    const QByteArray &data;
    int size; // of a record

    int count() const { return int(data.size() / size); }
    bool whole() const { return data.size() % size == 0; }
    qsizetype at(int record, int field) const { return qsizetype(record) * size + field; }
    quint16 u16(int record, int field) const { return ::u16(data, at(record, field)); }
    quint32 u32(int record, int field) const { return ::u32(data, at(record, field)); }
    quint8 u8(int record, int field) const { return quint8(data[at(record, field)]); }
    QByteArray record(int record) const { return data.mid(at(record, 0), size); }
};

bool readAt(QFile &file, qint64 at, qint64 size, QByteArray *data)
{
    if (!file.seek(at))
        return false;
    *data = file.read(size);
    return data->size() == size;
}

// Where the "pdta" list, the preset data, begins and ends in the file.
bool findPresetData(QFile &file, qint64 *listAt, qint64 *listEnd)
{
    QByteArray head;
    if (!readAt(file, 0, listHead, &head) || !head.startsWith("RIFF") || head.mid(8, 4) != "sfbk")
        return false;
    const qint64 end = std::min<qint64>(file.size(), chunkHead + qint64(u32(head, 4)));
    for (qint64 at = listHead; at + listHead <= end;) {
        if (!readAt(file, at, listHead, &head))
            return false;
        const qint64 size = u32(head, 4);
        if (head.startsWith("LIST") && head.mid(8, 4) == "pdta") {
            *listAt = at;
            *listEnd = std::min(end, at + chunkHead + size);
            return true;
        }
        at += chunkHead + size + (size & 1);
    }
    return false;
}

// The lists of the preset data, by their ids.
using PresetLists = QMap<QByteArray, QByteArray>;

// The preset data's lists, read without touching the samples.
bool readPresetData(QFile &file, qint64 listAt, qint64 listEnd, PresetLists *lists)
{
    for (qint64 at = listAt + listHead; at + chunkHead <= listEnd;) {
        QByteArray head, data;
        if (!readAt(file, at, chunkHead, &head))
            return false;
        const qint64 size = u32(head, 4);
        if (size > listEnd - at - chunkHead || size > largestList ||
            !readAt(file, at + chunkHead, size, &data))
            return false;
        lists->insert(head.left(4), data);
        at += chunkHead + size + (size & 1);
    }
    return true;
}

struct Range
{
    int low = 0;
    int high = 127;
    bool holds(int key) const { return key >= low && key <= high; }
    bool reaches(const QSet<int> &keys) const
    {
        return std::any_of(keys.cbegin(), keys.cend(), [this](int k) { return holds(k); });
    }
};

// The zones of the presets, or of the instruments: a bag per zone, pointing
// at the zone's first generator and modulator.
struct Zones
{
    RecordList bags, gens;
    const QByteArray &mods;

    int count() const { return bags.count(); }
    int genFrom(int bag) const { return bags.u16(bag, BagRecord::firstGenerator); }
    int modFrom(int bag) const { return bags.u16(bag, BagRecord::firstModulator); }
    // The index of a zone's generator of the given kind (-1 when it has none).
    int find(int bag, quint16 kind) const
    {
        for (int g = genFrom(bag); g < genFrom(bag + 1) && g < gens.count(); ++g)
            if (gens.u16(g, GeneratorRecord::kind) == kind)
                return g;
        return -1;
    }
    // The amount of a zone's generator of the given kind (-1 when it has none).
    int amount(int bag, quint16 kind) const
    {
        const int g = find(bag, kind);
        return g < 0 ? -1 : gens.u16(g, GeneratorRecord::amount);
    }
    // The keys a zone answers.
    Range range(int bag) const
    {
        Range r;
        if (const int g = find(bag, genKeyRange); g >= 0) {
            r.low = gens.u8(g, GeneratorRecord::lowKey);
            r.high = gens.u8(g, GeneratorRecord::highKey);
        }
        return r;
    }
    // Whether a zone's generators and modulators lie inside their lists.
    bool valid(int bag) const
    {
        return bag + 1 < count() && genFrom(bag) <= genFrom(bag + 1) &&
               genFrom(bag + 1) <= gens.count() && modFrom(bag) <= modFrom(bag + 1) &&
               qsizetype(modFrom(bag + 1)) * modulatorSize <= mods.size();
    }
};

// Bags, generators and modulators written anew, zone by zone.
struct ZoneWriter
{
    QByteArray bags, gens, mods;

    int bagCount() const { return int(bags.size() / BagRecord::size); }
    // Copies a zone; the generator of the given kind (if any) gets a new amount.
    void copy(const Zones &from, int bag, quint16 kind = 0xffff, quint16 amount = 0)
    {
        appendBag();
        for (int g = from.genFrom(bag); g < from.genFrom(bag + 1); ++g) {
            QByteArray gen = from.gens.record(g);
            if (u16(gen, GeneratorRecord::kind) == kind)
                setU16(gen, GeneratorRecord::amount, amount);
            gens.append(gen);
        }
        mods.append(
            from.mods.mid(qsizetype(from.modFrom(bag)) * modulatorSize,
                          qsizetype(from.modFrom(bag + 1) - from.modFrom(bag)) * modulatorSize));
    }
    // The closing records every list of the preset data ends with.
    void close()
    {
        appendBag();
        gens.append(QByteArray(GeneratorRecord::size, '\0'));
        mods.append(QByteArray(modulatorSize, '\0'));
    }

private:
    void appendBag()
    {
        QByteArray bag(BagRecord::size, '\0');
        setU16(bag, BagRecord::firstGenerator, quint16(gens.size() / GeneratorRecord::size));
        setU16(bag, BagRecord::firstModulator, quint16(mods.size() / modulatorSize));
        bags.append(bag);
    }
};

// The soundfont's preset data as it is in the file.
struct Font
{
    RecordList presets, instruments, samples;
    Zones presetZones, instrumentZones;

    // Without the closing records.
    int presetCount() const { return presets.count() - 1; }
    int instrumentCount() const { return instruments.count() - 1; }
    int sampleCount() const { return samples.count() - 1; }
    int presetBag(int preset) const { return presets.u16(preset, PresetHeader::firstBag); }
    int instrumentBag(int instrument) const
    {
        return instruments.u16(instrument, InstrumentHeader::firstBag);
    }
    qint64 sampleBytes(int sample) const
    {
        return 2 * std::max<qint64>(0, qint64(samples.u32(sample, SampleHeader::end)) -
                                           qint64(samples.u32(sample, SampleHeader::start)));
    }
};

// The preset data's lists; null when one is missing.
std::optional<Font> fontOf(const PresetLists &lists)
{
    for (const char *id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
        if (!lists.contains(id))
            return std::nullopt;
    const auto list = [&lists](const char *id) -> const QByteArray & {
        return *lists.constFind(id);
    };
    return Font{
        {list("phdr"), PresetHeader::size},
        {list("inst"), InstrumentHeader::size},
        {list("shdr"), SampleHeader::size},
        {{list("pbag"), BagRecord::size}, {list("pgen"), GeneratorRecord::size}, list("pmod")},
        {{list("ibag"), BagRecord::size}, {list("igen"), GeneratorRecord::size}, list("imod")}};
}

// Which preset FluidSynth gives each program the tune asks for (the same, or
// its fallback when the soundfont lacks it), and the keys it is asked for.
QMap<int, QSet<int>> keysOfPresets(const Font &font, const QMap<int, QSet<int>> &keysByPreset)
{
    QMap<int, int> presetByKey;
    for (int p = 0; p < font.presetCount(); ++p)
        presetByKey.insert(font.presets.u16(p, PresetHeader::bank) * 128 +
                               font.presets.u16(p, PresetHeader::program),
                           p);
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
    return keysOfPreset;
}

// The keys each instrument is asked to play through the zones of the presets
// the tune plays; null when a zone lies outside its lists or names an
// instrument that is not there.
std::optional<QList<QSet<int>>> keysOfInstruments(const Font &font,
                                                  const QMap<int, QSet<int>> &keysOfPreset)
{
    QList<QSet<int>> wanted(font.instrumentCount());
    for (auto kept = keysOfPreset.cbegin(); kept != keysOfPreset.cend(); ++kept)
        for (int b = font.presetBag(kept.key()); b < font.presetBag(kept.key() + 1); ++b) {
            if (!font.presetZones.valid(b))
                return std::nullopt;
            const int instrument = font.presetZones.amount(b, genInstrument);
            if (instrument < 0)
                continue;
            if (instrument >= font.instrumentCount())
                return std::nullopt;
            const Range range = font.presetZones.range(b);
            for (int k : *kept)
                if (range.holds(k))
                    wanted[instrument].insert(k);
        }
    return wanted;
}

// Whether the preset data holds a preset, an instrument and a sample, each
// list whole records, and every instrument's zones inside their lists,
// naming samples that are there.
bool usable(const Font &font)
{
    if (font.presetCount() < 1 || font.instrumentCount() < 1 || font.sampleCount() < 1 ||
        !font.presets.whole() || !font.instruments.whole() || !font.samples.whole())
        return false;
    for (int i = 0; i < font.instrumentCount(); ++i)
        for (int b = font.instrumentBag(i); b < font.instrumentBag(i + 1); ++b)
            if (!font.instrumentZones.valid(b) ||
                font.instrumentZones.amount(b, genSampleId) >= font.sampleCount())
                return false;
    return true;
}

// New numbers, in the old order, for the instruments asked to play.
QMap<int, int> numberInstruments(const QList<QSet<int>> &wanted)
{
    QMap<int, int> newInstrument;
    for (int i = 0; i < wanted.size(); ++i)
        if (!wanted[i].isEmpty())
            newInstrument.insert(i, int(newInstrument.size()));
    return newInstrument;
}

// The header list written anew: the kept records with their first bags
// moved, then the closing record.
struct HeaderWriter
{
    const RecordList &from;
    int firstBag; // the field
    QByteArray records;

    void copy(int record, int bag)
    {
        QByteArray copied = from.record(record);
        setU16(copied, firstBag, quint16(bag));
        records.append(copied);
    }
    void close(int bag) { copy(from.count() - 1, bag); }
};

// The kept presets, with only their zones that reach the tune's keys on the
// instruments kept (renumbered), and the first zone when it is global.
void rewritePresets(const Font &font, const QMap<int, QSet<int>> &keysOfPreset,
                    const QMap<int, int> &newInstrument, HeaderWriter *headers, ZoneWriter *zones)
{
    for (auto kept = keysOfPreset.cbegin(); kept != keysOfPreset.cend(); ++kept) {
        const int p = kept.key();
        headers->copy(p, zones->bagCount());
        for (int b = font.presetBag(p); b < font.presetBag(p + 1); ++b) {
            const int instrument = font.presetZones.amount(b, genInstrument);
            if (instrument < 0) {
                // Only the first zone may lack an instrument: the global one.
                if (b == font.presetBag(p))
                    zones->copy(font.presetZones, b);
            } else if (font.presetZones.range(b).reaches(*kept) &&
                       newInstrument.contains(instrument)) {
                zones->copy(font.presetZones, b, genInstrument,
                            quint16(newInstrument.value(instrument)));
            }
        }
    }
    headers->close(zones->bagCount());
    zones->close();
}

// What the trim keeps of the instruments' zones that play a sample.
struct KeptZones
{
    int count = 0;
    QSet<int> samples;
};

// The kept instruments, with only their zones that reach the keys asked of
// them, and the first zone when it is global.
KeptZones rewriteInstruments(const Font &font, const QList<QSet<int>> &wanted,
                             const QMap<int, int> &newInstrument, HeaderWriter *headers,
                             ZoneWriter *zones)
{
    KeptZones kept;
    for (auto i = newInstrument.keyBegin(); i != newInstrument.keyEnd(); ++i) {
        headers->copy(*i, zones->bagCount());
        for (int b = font.instrumentBag(*i); b < font.instrumentBag(*i + 1); ++b) {
            const int sample = font.instrumentZones.amount(b, genSampleId);
            if (sample < 0) {
                if (b == font.instrumentBag(*i))
                    zones->copy(font.instrumentZones, b);
            } else if (font.instrumentZones.range(b).reaches(wanted[*i])) {
                zones->copy(font.instrumentZones, b);
                kept.samples.insert(sample);
                ++kept.count;
            }
        }
    }
    headers->close(zones->bagCount());
    zones->close();
    return kept;
}

// How many of the instruments' zones that play a sample are left out, and
// the bytes of the samples only they play.
std::pair<int, qint64> leftOut(const Font &font, const KeptZones &kept)
{
    QSet<int> samples;
    int zones = 0;
    for (int i = 0; i < font.instrumentCount(); ++i)
        for (int b = font.instrumentBag(i); b < font.instrumentBag(i + 1); ++b)
            if (const int sample = font.instrumentZones.amount(b, genSampleId); sample >= 0) {
                samples.insert(sample);
                ++zones;
            }
    qint64 bytes = 0;
    for (int s : std::as_const(samples))
        if (!kept.samples.contains(s))
            bytes += font.sampleBytes(s);
    return {zones - kept.count, bytes};
}

void appendChunk(QByteArray &list, const char *id, const QByteArray &data)
{
    char size[4];
    qToLittleEndian<quint32>(quint32(data.size()), size);
    list.append(id, 4).append(size, 4).append(data);
}

// The preset data written anew.
struct Rewritten
{
    HeaderWriter presets, instruments;
    ZoneWriter presetZones, instrumentZones;

    // The whole list, the samples' headers as they were.
    QByteArray list(const QByteArray &sampleHeaders) const
    {
        QByteArray body("pdta");
        appendChunk(body, "phdr", presets.records);
        appendChunk(body, "pbag", presetZones.bags);
        appendChunk(body, "pmod", presetZones.mods);
        appendChunk(body, "pgen", presetZones.gens);
        appendChunk(body, "inst", instruments.records);
        appendChunk(body, "ibag", instrumentZones.bags);
        appendChunk(body, "imod", instrumentZones.mods);
        appendChunk(body, "igen", instrumentZones.gens);
        appendChunk(body, "shdr", sampleHeaders);
        QByteArray list;
        appendChunk(list, "LIST", body);
        return list;
    }
};

} // namespace

std::optional<SoundFontTrim> SoundFontTrim::plan(const QString &path,
                                                 const QMap<int, QSet<int>> &keysByPreset)
{
    QFile file(path);
    qint64 listAt = -1, listEnd = -1;
    PresetLists lists;
    if (!file.open(QIODevice::ReadOnly) || !findPresetData(file, &listAt, &listEnd) ||
        !readPresetData(file, listAt, listEnd, &lists))
        return std::nullopt;
    const std::optional<Font> font = fontOf(lists);
    if (!font || !usable(*font))
        return std::nullopt;

    const QMap<int, QSet<int>> keysOfPreset = keysOfPresets(*font, keysByPreset);
    const std::optional<QList<QSet<int>>> wanted = keysOfInstruments(*font, keysOfPreset);
    if (!wanted)
        return std::nullopt;
    const QMap<int, int> newInstrument = numberInstruments(*wanted);

    Rewritten out{{font->presets, PresetHeader::firstBag, {}},
                  {font->instruments, InstrumentHeader::firstBag, {}},
                  {},
                  {}};
    rewritePresets(*font, keysOfPreset, newInstrument, &out.presets, &out.presetZones);
    const KeptZones kept =
        rewriteInstruments(*font, *wanted, newInstrument, &out.instruments, &out.instrumentZones);

    SoundFontTrim trim;
    trim.m_presetsLeftOut = font->presetCount() - int(keysOfPreset.size());
    std::tie(trim.m_zonesLeftOut, trim.m_sampleBytesLeftOut) = leftOut(*font, kept);
    trim.m_presets = out.list(font->samples.data);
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
