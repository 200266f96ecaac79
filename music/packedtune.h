#pragma once

#include <QtGlobal>

#include <memory>

// The tune's frames (16-bit stereo) held losslessly in under 60% of the
// memory a plain copy takes: a minute at 48 kHz is 11.5 MB plain, more than
// the music may take beside the synthesizer that makes it. Each block of
// frames is stored as two channels (left and right, or one of them and their
// difference, or their mean and their difference, whichever looks smaller),
// each as the error of a linear prediction from the eight samples before, in
// a Rice code sized per eighth of a block (as FLAC does). Blocks are appended
// in order and unpacked one at a time; unpacking costs a few nanoseconds a
// sample, packing a few times that.
class PackedTune
{
public:
    static constexpr int BlockFrames = 4096;

    // Room for a tune of this many frames; the memory is used only as blocks
    // come.
    explicit PackedTune(qint64 frames);

    qint64 frames() const { return m_frames; }
    int blocks() const { return m_blocks; }
    // Frames in a block: BlockFrames, fewer only in the tune's last.
    int blockFrames(int block) const;
    qint64 packedBytes() const { return m_size; }

    // Appends the next block (interleaved, blockFrames(blocks()) frames).
    void append(const qint16 *frames);
    // Forgets every block.
    void clear();
    // Writes a block's frames, interleaved, to out.
    void unpack(int block, qint16 *out) const;

private:
    const qint64 m_frames;
    qsizetype m_capacity;
    std::unique_ptr<quint8[]> m_bytes;
    std::unique_ptr<qsizetype[]> m_blockAt;
    qsizetype m_size = 0;
    int m_blocks = 0;
};
