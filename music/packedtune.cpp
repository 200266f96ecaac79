#include "packedtune.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int channels = 2;
// A residual's quotient from this many ones on is written out whole instead.
constexpr int escapeOnes = 16;
// Residuals of 16-bit samples, zigzagged, fit this many bits.
constexpr int wholeBits = 18;
constexpr int parameterBits = 4;
// The reader loads whole bytes ahead; this many past the end are kept zero.
constexpr int readAhead = 8;

quint32 zigzag(qint32 value)
{
    return (quint32(value) << 1) ^ quint32(value >> 31);
}

qint32 unzigzag(quint32 value)
{
    return qint32(value >> 1) ^ -qint32(value & 1);
}

class BitWriter
{
public:
    BitWriter(quint8 *out, qsizetype at) : m_out(out), m_at(at) {}
    void put(quint32 value, int bits)
    {
        m_acc = (m_acc << bits) | (value & ((quint64(1) << bits) - 1));
        m_bits += bits;
        while (m_bits >= 8) {
            m_bits -= 8;
            m_out[m_at++] = quint8(m_acc >> m_bits);
        }
    }
    qsizetype finish()
    {
        if (m_bits > 0)
            m_out[m_at++] = quint8(m_acc << (8 - m_bits));
        m_bits = 0;
        return m_at;
    }

private:
    quint8 *m_out;
    qsizetype m_at;
    quint64 m_acc = 0;
    int m_bits = 0;
};

class BitReader
{
public:
    BitReader(const quint8 *in, qsizetype at) : m_in(in), m_at(at) {}
    // At least 57 bits ready after this.
    void load()
    {
        while (m_bits <= 56) {
            m_acc = (m_acc << 8) | m_in[m_at++];
            m_bits += 8;
        }
    }
    quint32 peek(int bits) const
    {
        if (bits == 0)
            return 0;
        return quint32(m_acc >> (m_bits - bits)) & quint32((quint64(1) << bits) - 1);
    }
    void skip(int bits) { m_bits -= bits; }
    quint32 take(int bits)
    {
        const quint32 value = peek(bits);
        skip(bits);
        return value;
    }

private:
    const quint8 *m_in;
    qsizetype m_at;
    quint64 m_acc = 0;
    int m_bits = 0;
};

} // namespace

PackedTune::PackedTune(qint64 frames)
    : m_frames(std::max<qint64>(1, frames)),
      // The worst a block can come to: every residual written out whole.
      m_capacity(qsizetype(m_frames) * channels * (escapeOnes + wholeBits) / 8 +
                 qsizetype(m_frames / BlockFrames + 1) * (channels + 1) + readAhead),
      // Left untouched until written, so memory grows only as blocks come.
      m_bytes(new quint8[size_t(m_capacity)]),
      m_blockAt(new qsizetype[size_t(m_frames / BlockFrames + 2)])
{
}

int PackedTune::blockFrames(int block) const
{
    return int(std::clamp<qint64>(m_frames - qint64(block) * BlockFrames, 0, BlockFrames));
}

void PackedTune::clear()
{
    m_size = 0;
    m_blocks = 0;
}

void PackedTune::append(const qint16 *frames)
{
    const int n = blockFrames(m_blocks);
    if (n <= 0)
        return;
    m_blockAt[m_blocks] = m_size;
    BitWriter out(m_bytes.get(), m_size);
    quint32 residuals[BlockFrames];
    for (int c = 0; c < channels; ++c) {
        qint32 before = 0, beforeThat = 0;
        quint64 sum = 0;
        for (int i = 0; i < n; ++i) {
            const qint32 sample = frames[i * channels + c];
            residuals[i] = zigzag(sample - (2 * before - beforeThat));
            sum += residuals[i];
            beforeThat = before;
            before = sample;
        }
        // The Rice parameter near the mean residual's size.
        const quint64 mean = sum / quint64(n);
        const int k = std::min(15, mean > 0 ? int(std::bit_width(mean)) - 1 : 0);
        out.put(quint32(k), parameterBits);
        for (int i = 0; i < n; ++i) {
            const quint32 q = residuals[i] >> k;
            if (q < quint32(escapeOnes)) {
                out.put((quint32(1) << (q + 1)) - 2, int(q) + 1);
                out.put(residuals[i], k);
            } else {
                out.put((quint32(1) << escapeOnes) - 1, escapeOnes);
                out.put(residuals[i], wholeBits);
            }
        }
    }
    m_size = out.finish();
    // What the reader may load past the last block reads as zero.
    std::memset(m_bytes.get() + m_size, 0, readAhead);
    ++m_blocks;
}

void PackedTune::unpack(int block, qint16 *out) const
{
    const int n = blockFrames(block);
    BitReader in(m_bytes.get(), m_blockAt[block]);
    for (int c = 0; c < channels; ++c) {
        in.load();
        const int k = int(in.take(parameterBits));
        qint32 before = 0, beforeThat = 0;
        for (int i = 0; i < n; ++i) {
            in.load();
            const int ones = std::countl_one(quint16(in.peek(escapeOnes)));
            quint32 residual;
            if (ones < escapeOnes) {
                in.skip(ones + 1);
                residual = (quint32(ones) << k) | in.take(k);
            } else {
                in.skip(escapeOnes);
                residual = in.take(wholeBits);
            }
            const qint32 sample = unzigzag(residual) + (2 * before - beforeThat);
            out[i * channels + c] = qint16(sample);
            beforeThat = before;
            before = sample;
        }
    }
}
