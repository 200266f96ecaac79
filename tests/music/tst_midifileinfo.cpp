/*
 * Tests MidiFileInfo::parse on Standard MIDI File bytes built by hand. Small helpers assemble
 * big-endian numbers, chunks, headers and tracks. Each broken file must be rejected with a reason
 * containing an expected phrase. Each good file must report the expected format, track count,
 * ticks, seconds, note channels, note count and bar length.
 */
#include "midifileinfo.h"

#include <QtTest>

namespace {

// Writes the low `size` bytes of value, most significant first: bigEndian(480, 2) gives 0x01 0xE0.
QByteArray bigEndian(quint32 value, int size)
{
    QByteArray out;
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// A chunk is its four-letter type, a 32-bit big-endian body length, then the body.
QByteArray chunk(const char *type, const QByteArray &body)
{
    return QByteArray(type) + bigEndian(quint32(body.size()), 4) + body;
}

// The division defaults to 480 ticks per quarter note, the figure the tick counts below are based
// on.
QByteArray header(int format, int tracks, int division = 480)
{
    return chunk("MThd", bigEndian(quint32(format), 2) + bigEndian(quint32(tracks), 2) +
                             bigEndian(quint32(division), 2));
}

// Each value is cut to one byte, so event bytes can be written as plain numbers and characters.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

const QByteArray endOfTrack = bytes({0xff, 0x2f, 0x00});
// A note of one quarter, then the end one quarter later: 1 s at 120 bpm.
const QByteArray noteTrack =
    chunk("MTrk", bytes({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x83, 0x60}) + endOfTrack);

// A format-0 file with a single track around the given events; the events must bring their own
// end-of-track.
QByteArray oneTrack(const QByteArray &events)
{
    return header(0, 1) + chunk("MTrk", events);
}

} // namespace

class TestMidiFileInfo : public QObject
{
    Q_OBJECT
private slots:
    void rejectsBrokenFiles_data();
    void rejectsBrokenFiles();
    void lengthFollowsTheLongestTrackAndTheTempoMap();
    void runningStatusAndForeignChunksAreRead();
    void barFollowsTheTimeSignature_data();
    void barFollowsTheTimeSignature();
};

void TestMidiFileInfo::rejectsBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    // The note alone, without end-of-track, for rows that append a fault after it.
    const QByteArray note = bytes({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
    QTest::newRow("empty") << QByteArray() << "not a MIDI file";
    QTest::newRow("text") << QByteArray("This is not music at all, just text.")
                          << "not a MIDI file";
    QTest::newRow("format 2") << header(2, 1) + noteTrack << "unsupported MIDI format 2";
    // A division with its top bit set selects SMPTE timing, which the parser must refuse.
    QTest::newRow("SMPTE time") << header(0, 1, 0xe728) + noteTrack << "time division";
    // The header claims 200 bytes, but only six follow.
    QTest::newRow("header longer than the file")
        << QByteArray("MThd") + bigEndian(200, 4) + bigEndian(0, 6) << "broken MIDI header";
    // Dropping the last five bytes leaves the track shorter than its declared length.
    QTest::newRow("track cut short")
        << (header(0, 1) + noteTrack).chopped(5) << "truncated MIDI chunk";
    QTest::newRow("stray bytes after the last chunk") << header(0, 1) + noteTrack + "xyz"
                                                      << "trailing bytes";
    // The header declares two tracks, but only one chunk follows.
    QTest::newRow("fewer tracks than declared") << header(1, 2) + noteTrack << "1 tracks found";
    QTest::newRow("no end-of-track") << oneTrack(note) << "no end-of-track";
    QTest::newRow("events after end-of-track")
        << oneTrack(note + bytes({0x00, 0xff, 0x2f, 0x00}) + note) << "events after the end";
    QTest::newRow("data without status")
        << oneTrack(bytes({0x00, 60, 100}) + endOfTrack) << "data byte without a status";
    QTest::newRow("status inside a note")
        << oneTrack(bytes({0x00, 0x90, 60, 0x90}) + endOfTrack) << "status byte inside";
    QTest::newRow("real-time byte")
        << oneTrack(note + bytes({0x00, 0xf8}) + endOfTrack) << "unexpected status byte 0xf8";
    QTest::newRow("note cut off") << oneTrack(note + bytes({0x00, 0x90, 60}))
                                  << "channel event cut off";
    QTest::newRow("delta at the end of the track")
        << oneTrack(note + bytes({0x00})) << "event cut off";
    QTest::newRow("system exclusive longer than the track")
        << oneTrack(note + bytes({0x00, 0xf0, 0x05, 0x7e})) << "system exclusive cut off";
    // A meta event cancels running status, so the 60 after it is a data byte with no status.
    QTest::newRow("running status does not outlive a meta event")
        << oneTrack(note + bytes({0x00, 0xff, 0x01, 0x00, 0x00, 60, 100}) + endOfTrack)
        << "data byte without a status";
    QTest::newRow("meta longer than the track")
        << oneTrack(note + bytes({0x00, 0xff, 0x03, 0x40, 'x'})) << "meta event cut off";
    // A delta time may use at most four bytes, and this one continues into a fifth.
    QTest::newRow("five-byte delta")
        << oneTrack(bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}) + endOfTrack)
        << "bad delta time";
    QTest::newRow("zero tempo") << oneTrack(bytes({0x00, 0xff, 0x51, 3, 0, 0, 0}) + note +
                                            bytes({0x83, 0x60}) + endOfTrack)
                                << "zero tempo";
    // A note-on with velocity 0 counts as a note-off, so the track holds no sounding note.
    QTest::newRow("only silent note-ons")
        << oneTrack(bytes({0x00, 0x90, 60, 0, 0x8f, 0x00}) + endOfTrack) << "no notes";
    // The note lasts only 16 ticks, too short a tune to loop.
    QTest::newRow("too short to loop")
        << oneTrack(bytes({0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x00}) + endOfTrack)
        << "too short";
}

void TestMidiFileInfo::rejectsBrokenFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString why;
    // QVERIFY2 prints the parser's own reason when it lacks the expected phrase. The phrase need
    // only appear somewhere in it.
    QVERIFY(!MidiFileInfo::parse(file, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestMidiFileInfo::lengthFollowsTheLongestTrackAndTheTempoMap()
{
    // Tempo doubles after the first quarter; the note track outlasts the conductor.
    const QByteArray conductor =
        chunk("MTrk", bytes({0x00, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0x83, 0x60, 0xff, 0x51, 3, 0x03,
                             0xd0, 0x90, 0x00}) +
                          endOfTrack);
    const QByteArray notes =
        chunk("MTrk", bytes({0x00, 0x99, 36, 100, 0x8b, 0x20, 0x89, 36, 0, 0x00}) + endOfTrack);
    QString why;
    const std::optional<MidiFileInfo> info =
        MidiFileInfo::parse(header(1, 2) + conductor + notes, &why);
    QVERIFY2(info, qPrintable(why));
    QCOMPARE(info->format(), 1);
    QCOMPARE(info->trackCount(), 2);
    // 1440 ticks is three quarters at 480, set by the notes track, which ends later than the
    // conductor track.
    QCOMPARE(info->totalTicks(), qint64(1440));
    QCOMPARE(info->secondsAt(480), 0.5);
    // The first 480 ticks take 0.5 s, and the remaining 960 at the doubled tempo take another 0.5
    // s, which makes 1.0.
    QCOMPARE(info->lengthSeconds(), 1.0);
    // Status 0x99 is a note-on on the tenth channel, which is bit 9 of the mask.
    QCOMPARE(info->noteChannels(), quint16(1u << 9));
}

void TestMidiFileInfo::runningStatusAndForeignChunksAreRead()
{
    // The second note-on and both note-offs carry no status byte, so they depend on running status
    // from 0x91, the second channel, which is bit 1.
    const QByteArray track = chunk(
        "MTrk", bytes({0x00, 0x91, 60, 100, 0x00, 64, 100, 0x87, 0x40, 60, 0, 0x00, 64, 0, 0x00}) +
                    endOfTrack);
    QString why;
    const std::optional<MidiFileInfo> info =
        MidiFileInfo::parse(header(0, 1) + chunk("XFIH", "private") + track, &why);
    QVERIFY2(info, qPrintable(why));
    QCOMPARE(info->noteCount(), 2);
    QCOMPARE(info->noteChannels(), quint16(1u << 1));
    // 960 ticks is two quarters. With no tempo event, the MIDI default of 120 beats per minute
    // makes that 1.0 s.
    QCOMPARE(info->totalTicks(), qint64(960));
    QCOMPARE(info->lengthSeconds(), 1.0);
}

void TestMidiFileInfo::barFollowsTheTimeSignature_data()
{
    QTest::addColumn<QByteArray>("timeSignature");
    QTest::addColumn<qint64>("barTicks");
    // Bar ticks are the numerator times 4 × 480 ÷ 2^exponent. No signature means 4/4, so 4 × 480 =
    // 1920, 3/4 gives 3 × 480, 6/8 gives 6 × 240 and 2/2 gives 2 × 960.
    QTest::newRow("none means 4/4") << QByteArray() << qint64(1920);
    QTest::newRow("3/4") << bytes({0x00, 0xff, 0x58, 4, 3, 2, 24, 8}) << qint64(1440);
    QTest::newRow("6/8") << bytes({0x00, 0xff, 0x58, 4, 6, 3, 24, 8}) << qint64(1440);
    QTest::newRow("2/2") << bytes({0x00, 0xff, 0x58, 4, 2, 1, 24, 8}) << qint64(1920);
}

void TestMidiFileInfo::barFollowsTheTimeSignature()
{
    QFETCH(QByteArray, timeSignature);
    QFETCH(qint64, barTicks);
    QString why;
    // The same one-note track follows each signature, so only the signature changes the bar.
    const std::optional<MidiFileInfo> info = MidiFileInfo::parse(
        oneTrack(timeSignature + bytes({0x00, 0x90, 60, 100, 0x8f, 0x00, 0x80, 60, 0, 0x00}) +
                 endOfTrack),
        &why);
    QVERIFY2(info, qPrintable(why));
    QCOMPARE(info->barTicks(), barTicks);
}

// No QCoreApplication is created, because parsing needs no event loop.
QTEST_APPLESS_MAIN(TestMidiFileInfo)
#include "tst_midifileinfo.moc"
