#include "linedecoder.h"

#include "cp1252.h"

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The bytes as UTF-8 text, or nothing when they are not all UTF-8. Qt's decoder already refuses
// overlong forms, surrogates and anything above U+10FFFF. Stateless, so that a sequence cut off at
// the end is an error rather than bytes kept for a next call; and a leading U+FEFF is kept, as it
// may start a name (the file's own byte-order mark is taken off before this).
std::optional<QString> utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// How many bytes the UTF-8 sequence that `lead` starts claims to have.
int sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool hasHighByte(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

struct Decoded
{
    QString text;
    int strayBytes = 0;     // bytes that were not part of a UTF-8 sequence
    bool multiByte = false; // holds at least one UTF-8 sequence longer than a byte
};

// UTF-8 wherever the bytes are UTF-8; each byte that is not is taken as its Windows-1252
// character, so a stray byte changes nothing around it.
Decoded fromUtf8(QByteArrayView bytes)
{
    if (std::optional<QString> text = utf8(bytes))
        return {std::move(*text), 0, hasHighByte(bytes)};
    // Only a damaged line gets here: each sequence is tried on its own, as long as its lead byte
    // says, so that the bytes around a stray one still read as the characters they are.
    Decoded out;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = std::min<qsizetype>(sequenceLength(lead), bytes.size() - i);
        if (std::optional<QString> c = utf8(bytes.sliced(i, length))) {
            out.text += *c;
            out.multiByte = out.multiByte || length > 1;
            i += length;
        } else {
            out.text += QChar(char16_t(Cp1252::toUnicode(lead)));
            ++out.strayBytes;
            ++i;
        }
    }
    return out;
}

} // namespace

namespace LineDecoder {

DecodedLines decode(const QList<QByteArray> &lines)
{
    DecodedLines out;
    const QByteArrayView bom = "\xEF\xBB\xBF";
    out.utf8File = !lines.isEmpty() && lines.first().startsWith(bom);
    QList<QByteArrayView> bytes(lines.cbegin(), lines.cend());
    if (out.utf8File)
        bytes.first() = bytes.first().sliced(bom.size());
    QList<Decoded> decoded;
    decoded.reserve(bytes.size());
    for (const QByteArrayView line : std::as_const(bytes)) {
        decoded << fromUtf8(line);
        out.utf8File = out.utf8File || decoded.last().multiByte;
    }
    for (int i = 0; i < bytes.size(); ++i) {
        const bool asUtf8 = out.utf8File || decoded[i].strayBytes == 0;
        out.texts << (asUtf8 ? std::move(decoded[i].text) : Cp1252::toUnicode(bytes[i]));
        out.strayBytes << decoded[i].strayBytes;
    }
    return out;
}

qsizetype withoutCutSequence(QByteArrayView bytes)
{
    qsizetype start = bytes.size();
    int continuations = 0;
    while (start > 0 && continuations < 4 &&
           (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuations;
    }
    if (start == 0)
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[start - 1]);
    if (lead >= 0xC0 && continuations + 1 < sequenceLength(lead))
        return start - 1;
    return bytes.size();
}

} // namespace LineDecoder
