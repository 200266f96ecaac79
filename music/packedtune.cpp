#include "packedtune.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int channels = 2;
// A residual's quotient from this many ones on is written out whole instead.
constexpr int escapeOnes = 16;
// Residuals kept, zigzagged, fit this many bits: a larger one makes its
// channel fall back to no prediction, where the largest (a side channel's
// difference of two 16-bit samples, 17 bits) fits with room.
constexpr int wholeBits = 26;
constexpr qint64 residualLimit = qint64(1) << (wholeBits - 2);
constexpr int parameterBits = 5; // a Rice parameter, 0..31
constexpr int modeBits = 2;      // how the two channels are coded
constexpr int orderBits = 4;     // prediction order, 0..15
constexpr int shiftBits = 4;
constexpr int coefficientBits = 16; // zigzagged
// Predicting from this many samples before; more gains little on music.
constexpr int predictionOrder = 8;
constexpr int precision = 14; // bits of a coefficient, sign included
// Each channel's residuals in this many parts, each with its own parameter,
// so that a loud bar and a quiet one each get a code of their own size.
constexpr int partitions = 8;
// The reader loads whole bytes ahead; this many past the end are kept zero.
constexpr int readAhead = 8;

// The two channels of a block as stored: left and right, or one of them with
// their difference, or their mean with their difference; whichever is least.
enum Mode
{
    LeftRight,
    LeftSide,
    SideRight,
    MidSide
};

quint32 zigzag(qint64 value)
{
    return quint32((quint64(value) << 1) ^ quint64(value >> 63));
}

qint64 unzigzag(quint32 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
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

// One channel of a block: a linear prediction from the samples before it
// (within the block, so that each block unpacks alone) and what the
// prediction missed.
struct Predicted
{
    int order = 0;
    int shift = 0;
    qint32 coefficients[predictionOrder] = {};
    quint32 residuals[PackedTune::BlockFrames] = {};
    int parameters[partitions] = {};
    qint64 bits = 0;
};

// The prediction of x[i] from the samples before it in the block.
qint64 predict(const qint32 *coefficients, int order, int shift, const qint32 *x, int i)
{
    qint64 sum = 0;
    if (order == predictionOrder && i >= predictionOrder) {
        // The common case, unrolled by the compiler.
        for (int j = 1; j <= predictionOrder; ++j)
            sum += qint64(coefficients[j - 1]) * x[i - j];
    } else {
        for (int j = 1; j <= order && j <= i; ++j)
            sum += qint64(coefficients[j - 1]) * x[i - j];
    }
    return sum >> shift;
}

// The window the autocorrelation is taken through (Hann), for a whole block.
const std::array<double, PackedTune::BlockFrames> &window()
{
    static const std::array<double, PackedTune::BlockFrames> table = [] {
        std::array<double, PackedTune::BlockFrames> w{};
        for (int i = 0; i < PackedTune::BlockFrames; ++i)
            w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (PackedTune::BlockFrames - 1));
        return w;
    }();
    return table;
}

int partitionLength(int n, int part)
{
    const int length = n / partitions;
    return part == partitions - 1 ? n - length * (partitions - 1) : length;
}

qint64 riceBits(const quint32 *r, int n, int k)
{
    qint64 bits = 0;
    for (int i = 0; i < n; ++i) {
        const quint32 q = r[i] >> k;
        bits += q < quint32(escapeOnes) ? qint64(q) + 1 + k : escapeOnes + wholeBits;
    }
    return bits;
}

// Chooses each partition's Rice parameter near its mean residual's size and
// counts the bits the channel takes.
void chooseParameters(Predicted &p, int n)
{
    p.bits = orderBits + shiftBits + qint64(p.order) * coefficientBits;
    const quint32 *r = p.residuals;
    for (int part = 0; part < partitions; ++part) {
        const int m = partitionLength(n, part);
        quint64 sum = 0;
        for (int i = 0; i < m; ++i)
            sum += r[i];
        const quint64 mean = m > 0 ? sum / quint64(m) : 0;
        const int guess = mean > 0 ? int(std::bit_width(mean)) - 1 : 0;
        qint64 best = -1;
        for (int k = std::max(0, guess - 1); k <= std::min(31, guess + 1); ++k) {
            const qint64 bits = riceBits(r, m, k);
            if (best < 0 || bits < best) {
                best = bits;
                p.parameters[part] = k;
            }
        }
        p.bits += parameterBits + best;
        r += m;
    }
}

// The coefficients of the best linear prediction of x (Levinson-Durbin on
// the windowed block's autocorrelation), rounded to integers; false when the
// block is silent or the prediction is of no use.
bool lpc(const qint32 *x, int n, Predicted &p)
{
    if (n <= predictionOrder)
        return false;
    std::vector<double> w(static_cast<size_t>(n));
    const auto &hann = window();
    for (int i = 0; i < n; ++i)
        w[size_t(i)] =
            x[i] * (n == PackedTune::BlockFrames ? hann[size_t(i)]
                                                 : 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    double ac[predictionOrder + 1];
    for (int lag = 0; lag <= predictionOrder; ++lag) {
        double sum = 0;
        for (int i = lag; i < n; ++i)
            sum += w[size_t(i)] * w[size_t(i - lag)];
        ac[lag] = sum;
    }
    if (ac[0] <= 0)
        return false;
    ac[0] *= 1.0 + 1e-9; // keeps the recursion stable on pure tones
    double a[predictionOrder + 1] = {}, before[predictionOrder + 1];
    double error = ac[0];
    for (int i = 1; i <= predictionOrder; ++i) {
        double k = ac[i];
        for (int j = 1; j < i; ++j)
            k -= a[j] * ac[i - j];
        k /= error;
        std::copy(a, a + predictionOrder + 1, before);
        a[i] = k;
        for (int j = 1; j < i; ++j)
            a[j] = before[j] - k * before[i - j];
        error *= 1 - k * k;
        if (error <= 0)
            return false;
    }
    double largest = 0;
    for (int j = 1; j <= predictionOrder; ++j)
        largest = std::max(largest, std::abs(a[j]));
    const int shift =
        std::min((1 << shiftBits) - 1,
                 precision - 1 - (largest > 0 ? int(std::ceil(std::log2(largest))) : 0));
    if (shift < 1)
        return false;
    p.order = predictionOrder;
    p.shift = shift;
    for (int j = 1; j <= predictionOrder; ++j)
        p.coefficients[j - 1] = qint32(std::lrint(a[j] * double(1 << shift)));
    for (int i = 0; i < n; ++i) {
        const qint64 residual = x[i] - predict(p.coefficients, predictionOrder, shift, x, i);
        if (residual >= residualLimit || residual <= -residualLimit)
            return false;
        p.residuals[i] = zigzag(residual);
    }
    return true;
}

void encode(const qint32 *x, int n, Predicted &p)
{
    if (!lpc(x, n, p)) {
        p.order = 0;
        p.shift = 0;
        for (int i = 0; i < n; ++i)
            p.residuals[i] = zigzag(x[i]);
    }
    chooseParameters(p, n);
}

void write(BitWriter &out, const Predicted &p, int n)
{
    out.put(quint32(p.order), orderBits);
    out.put(quint32(p.shift), shiftBits);
    for (int j = 0; j < p.order; ++j)
        out.put(zigzag(p.coefficients[j]), coefficientBits);
    const quint32 *r = p.residuals;
    for (int part = 0; part < partitions; ++part) {
        const int m = partitionLength(n, part);
        const int k = p.parameters[part];
        out.put(quint32(k), parameterBits);
        for (int i = 0; i < m; ++i) {
            const quint32 q = r[i] >> k;
            if (q < quint32(escapeOnes)) {
                out.put((quint32(1) << (q + 1)) - 2, int(q) + 1);
                out.put(r[i], k);
            } else {
                out.put((quint32(1) << escapeOnes) - 1, escapeOnes);
                out.put(r[i], wholeBits);
            }
        }
        r += m;
    }
}

void read(BitReader &in, qint32 *x, int n)
{
    in.load();
    const int order = int(in.take(orderBits));
    const int shift = int(in.take(shiftBits));
    qint32 coefficients[16];
    for (int j = 0; j < order; ++j) {
        in.load();
        coefficients[j] = qint32(unzigzag(in.take(coefficientBits)));
    }
    int i = 0;
    for (int part = 0; part < partitions; ++part) {
        in.load();
        const int k = int(in.take(parameterBits));
        for (const int end = i + partitionLength(n, part); i < end; ++i) {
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
            x[i] = qint32(unzigzag(residual));
        }
    }
    // Then the predictions added, in order, each from the samples finished.
    for (i = 0; i < n && i < predictionOrder; ++i)
        x[i] += qint32(predict(coefficients, order, shift, x, i));
    if (order == predictionOrder) {
        for (; i < n; ++i) {
            qint64 sum = 0;
            for (int j = 1; j <= predictionOrder; ++j)
                sum += qint64(coefficients[j - 1]) * x[i - j];
            x[i] += qint32(sum >> shift);
        }
    } else {
        for (; i < n; ++i)
            x[i] += qint32(predict(coefficients, order, shift, x, i));
    }
}

} // namespace

namespace {
// The most a block's headers take: its mode, and for each channel the
// prediction and the partitions' parameters.
constexpr int headerBytesMax =
    (modeBits + channels * (orderBits + shiftBits + predictionOrder * coefficientBits +
                            partitions * parameterBits)) /
        8 +
    1;
} // namespace

PackedTune::PackedTune(qint64 frames)
    : m_frames(std::max<qint64>(1, frames)),
      // The worst a block can come to: every residual written out whole.
      m_capacity(qsizetype(m_frames) * channels * (escapeOnes + wholeBits) / 8 +
                 qsizetype(m_frames / BlockFrames + 1) * headerBytesMax + readAhead),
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
    // Left, right, their mean and their difference, each predicted.
    std::vector<qint32> x(size_t(4) * BlockFrames);
    qint32 *left = x.data(), *right = left + BlockFrames, *mid = right + BlockFrames,
           *side = mid + BlockFrames;
    for (int i = 0; i < n; ++i) {
        left[i] = frames[i * channels];
        right[i] = frames[i * channels + 1];
        mid[i] = (left[i] + right[i]) >> 1;
        side[i] = left[i] - right[i];
    }
    // The pair to code is chosen by a rough guess of each channel's size
    // (the sum of its second differences), so that only two are predicted.
    qint64 rough[4] = {};
    for (int c = 0; c < 4; ++c) {
        const qint32 *v = x.data() + qsizetype(c) * BlockFrames;
        for (int i = 2; i < n; ++i)
            rough[c] += std::abs(v[i] - 2 * v[i - 1] + v[i - 2]);
    }
    const qint64 cost[] = {rough[0] + rough[1], rough[0] + rough[3], rough[3] + rough[1],
                           rough[2] + rough[3]};
    const int mode = int(std::min_element(cost, cost + 4) - cost);
    static constexpr int first[] = {0, 0, 3, 2}, second[] = {1, 3, 1, 3};
    auto coded = std::make_unique<Predicted[]>(2);
    encode(x.data() + qsizetype(first[mode]) * BlockFrames, n, coded[0]);
    encode(x.data() + qsizetype(second[mode]) * BlockFrames, n, coded[1]);
    BitWriter out(m_bytes.get(), m_size);
    out.put(quint32(mode), modeBits);
    write(out, coded[0], n);
    write(out, coded[1], n);
    m_size = out.finish();
    // What the reader may load past the last block reads as zero.
    std::memset(m_bytes.get() + m_size, 0, readAhead);
    ++m_blocks;
}

void PackedTune::unpack(int block, qint16 *out) const
{
    const int n = blockFrames(block);
    BitReader in(m_bytes.get(), m_blockAt[block]);
    in.load();
    const int mode = int(in.take(modeBits));
    qint32 a[BlockFrames], b[BlockFrames];
    read(in, a, n);
    read(in, b, n);
    for (int i = 0; i < n; ++i) {
        qint32 left = a[i], right = b[i];
        switch (mode) {
        case LeftSide:
            right = a[i] - b[i];
            break;
        case SideRight:
            left = b[i] + a[i];
            break;
        case MidSide: {
            const qint32 twice = qint32(quint32(a[i]) << 1) | (b[i] & 1);
            left = (twice + b[i]) >> 1;
            right = (twice - b[i]) >> 1;
            break;
        }
        default:
            break;
        }
        out[i * channels] = qint16(left);
        out[i * channels + 1] = qint16(right);
    }
}
