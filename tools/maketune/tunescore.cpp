/*
 * Turns a fixed score into MIDI through MidiWriter. A conductor track carries time signature, key
 * and tempo, then five sections of melody text and per-bar chord names become notes on four
 * tracks, one per channel. Melody strings are parsed bar by bar, while bass, chords and drums are
 * generated one bar at a time from each harmony list. The total bar count is checked against
 * TuneScore::bars before every track is closed at exactly bars * bar ticks. A malformed note, an
 * unknown chord or a bar that doesn't add up stops the program through qFatal.
 */
#include "tunescore.h"

#include "midiwriter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace {

// At 480 ticks per quarter, an eighth is 240 ticks and a bar is 1920.
constexpr int eighth = TuneScore::ticksPerQuarter / 2;
constexpr int quarter = TuneScore::ticksPerQuarter;
constexpr int bar = 4 * quarter;

constexpr int melodyChannel = 0;
constexpr int chordChannel = 1;
constexpr int bassChannel = 2;
// Channel 9, counted from 0, is the General MIDI percussion channel, so it gets no program change.
constexpr int drumChannel = 9;

// General MIDI programs (counted from 0) and percussion keys.
constexpr int accordion = 21;
constexpr int acousticGrandPiano = 0;
constexpr int acousticBass = 32;
constexpr int kick = 36;
constexpr int snare = 38;
constexpr int closedHat = 42;
constexpr int crash = 49;
constexpr int toms[] = {50, 48, 47, 45};

// root and fifth are bass keys; voicing lists the keys the chord track plays together.
struct Chord
{
    const char *name;
    int root;
    int fifth;
    QList<int> voicing;
};

// chordNamed matches these names exactly, so every name used in a harmony list must appear here.
const QList<Chord> chords = {
    {"Am", 45, 40, {57, 60, 64}},     {"Dm", 50, 45, {57, 62, 65}}, {"G", 43, 38, {55, 59, 62}},
    {"C", 48, 43, {55, 60, 64}},      {"F", 41, 48, {57, 60, 65}},  {"Em", 40, 47, {55, 59, 64}},
    {"E7", 40, 47, {56, 59, 62, 64}},
};

// The A sections share their first seven bars and differ in the eighth.
#define ATheme                                                                                     \
    "A5/2 A5 B5 C6 B5 A5 E5 | F5/2 F5 G5 A5 G5 F5 D5 | D5/2 G5 A5 B5 A5 G5 B4 |"                   \
    " C5 E5 G5 C6 G5 E5 C5/2 | F5/2 A5 C6 A5 G5 F5 E5 | D5/2 F5 A5 F5 E5 D5 C5 |"                  \
    " B4 E5 G#5 B5 D6 B5 G#5 E5 |"

struct Section
{
    // One entry per bar; two chord names share the bar half and half.
    QStringList harmony;
    // Bars separated by '|'; a note is name and octave with an optional
    // length in eighths after '/', "r" is a rest.
    const char *melody;
    // The last bar walks the bass up into the next section.
    bool walkOut;
};

// Form: A A' B B' A''. The last A ends on the dominant, which leads back to
// the first bar when the game starts the tune again.
const QList<Section> sections = {
    {{"Am", "Dm", "G", "C", "F", "Dm", "E7", "Am E7"}, ATheme " A5/2 E5 C5 B4/2 D5 G#5", false},
    {{"Am", "Dm", "G", "C", "F", "Dm", "E7", "Am"}, ATheme " A5/2 E5 C5 A4/2 B4 G4", false},
    {{"C", "G", "Am", "Em", "F", "C", "Dm", "E7"},
     "C5/3 E5 G5/2 E5 C5 | D5/3 G5 B5/2 A5 G5 | A5/3 G5 E5/2 C5 E5 | G5/4 E5/2 B4/2 |"
     " A5/3 G5 F5/2 A5 C6 | G5/3 E5 C6/2 G5 E5 | F5 E5 D5 E5 F5 A5 D6/2 |"
     " B5 A5 G#5 F5 E5/2 D5 B4",
     true},
    {{"C", "G", "Am", "Em", "F", "C", "Dm", "E7"},
     "C6/3 G5 E5/2 G5 C6 | B5/3 G5 D5/2 G5 B5 | C6/3 B5 A5/2 E5 A5 | B5/4 G5/2 E5/2 |"
     " A5 G5 F5 G5 A5 C6 F5/2 | G5 F5 E5 F5 G5 C6 E5/2 | D5 F5 A5 D6 C6 A5 F5 D5 |"
     " E5/2 G#5 B5 E6/2 D6 B5",
     true},
    {{"Am", "Dm", "G", "C", "F", "Dm", "E7", "E7"}, ATheme " E6/2 D6 C6 B5 A5 B5 G#5", true},
};

// Linear search by name; an unknown name ends the program, so a chord is always returned.
const Chord &chordNamed(const QString &name)
{
    for (const Chord &chord : chords) {
        if (name == QLatin1String(chord.name))
            return chord;
    }
    qFatal("unknown chord %s", qPrintable(name));
}

// The spaces in letters pad the gaps, so a letter's index is its semitone above C. A # or b then
// shifts it by one, and octave n adds 12 * (n + 1); A4 gives 60 + 9 = 69 and G#5 gives 72 + 8 =
// 80.
int keyNamed(const QString &name)
{
    static const QString letters = QStringLiteral("C D EF G A B");
    int at = 0;
    int key = int(letters.indexOf(name.at(at++)));
    // A first character that isn't in letters is rejected, and so is a letter with no octave after
    // it.
    if (key < 0 || at >= name.size())
        qFatal("bad note %s", qPrintable(name));
    if (name.at(at) == QLatin1Char('#')) {
        ++key;
        ++at;
    } else if (name.at(at) == QLatin1Char('b')) {
        --key;
        ++at;
    }
    bool ok = false;
    const int octave = name.mid(at).toInt(&ok);
    if (!ok)
        qFatal("bad note %s", qPrintable(name));
    return 12 * (octave + 1) + key;
}

void writeMelody(MidiWriter &midi, int track, qint64 start, const char *melody)
{
    // Bar b starts at start + b * bar. The number after '/' counts eighths, so A5/2 takes 480
    // ticks, and each note sounds for nine tenths of its length to leave a short gap.
    const QStringList bars = QString::fromLatin1(melody).split(QLatin1Char('|'));
    for (int b = 0; b < bars.size(); ++b) {
        qint64 at = start + qint64(b) * bar;
        for (const QString &token : bars[b].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = token.split(QLatin1Char('/'));
            const int eighths = parts.size() > 1 ? parts[1].toInt() : 1;
            const qint64 length = qint64(eighths) * eighth;
            if (parts[0] != QLatin1String("r")) {
                // Only notes starting at tick offsets 0 or 960 in the bar, beats one and three,
                // get velocity 104; every other note gets 90.
                const bool strongBeat = (at % bar) % (2 * quarter) == 0;
                midi.note(track, melodyChannel, at, length * 9 / 10, keyNamed(parts[0]),
                          strongBeat ? 104 : 90);
            }
            at += length;
        }
        // The lengths in each bar must add up to eight eighths; A5/2 A5 B5 C6 B5 A5 E5 gives 2 + 6
        // = 8.
        if (at != start + qint64(b + 1) * bar)
            qFatal("melody bar %d of a section does not fill the bar", b + 1);
    }
}

// Oom-pah: bass on beats one and three, chords off the beat on two and four.
void writeAccompaniment(MidiWriter &midi, int chordTrack, int bassTrack, qint64 at,
                        const QString &harmony, bool walk)
{
    // With one name in the bar, first and second are the same chord. With two names, the first
    // covers beats one and two and the second covers beats three and four.
    const QStringList names = harmony.split(QLatin1Char(' '));
    const Chord &first = chordNamed(names.first());
    const Chord &second = chordNamed(names.last());
    if (walk) {
        // The walk climbs root, major third, fifth and minor seventh, a quarter each; from Am it
        // plays 45, 49, 52, 55.
        const int walkUp[] = {first.root, first.root + 4, first.root + 7, first.root + 10};
        for (int beat = 0; beat < 4; ++beat)
            midi.note(bassTrack, bassChannel, at + beat * quarter, quarter * 4 / 5, walkUp[beat],
                      beat == 0 ? 108 : 96);
    } else {
        // Bass notes last four fifths of a quarter, 384 ticks. Beat three takes the second chord's
        // root in a two-chord bar and the fifth in a one-chord bar.
        midi.note(bassTrack, bassChannel, at, quarter * 4 / 5, first.root, 108);
        midi.note(bassTrack, bassChannel, at + 2 * quarter, quarter * 4 / 5,
                  names.size() > 1 ? second.root : first.fifth, 100);
    }
    // Beats count from 0 here, so 1 and 3 are the second and fourth beats; each stab lasts 240
    // ticks.
    for (int beat : {1, 3}) {
        const Chord &chord = beat == 1 ? first : second;
        for (int key : chord.voicing)
            midi.note(chordTrack, chordChannel, at + beat * quarter, quarter / 2, key, 90);
    }
}

void writeDrums(MidiWriter &midi, int track, qint64 at, bool sectionStart, bool sectionEnd,
                bool lastBar)
{
    // Drum hits are short triggers of 60 ticks.
    const qint64 hit = eighth / 4;
    if (sectionStart)
        midi.note(track, drumChannel, at, hit, crash, 100);
    // The final bar of the tune fills its second half with four toms at velocities 90, 94, 98 and
    // 102. Other section-ending bars fill the last quarter with snares at 84 and 92. A value of 8
    // means no fill.
    const int fillFrom = lastBar ? 4 : sectionEnd ? 6 : 8; // in eighths
    for (int e = 0; e < 8; ++e) {
        const qint64 t = at + qint64(e) * eighth;
        if (e >= fillFrom) {
            if (lastBar)
                midi.note(track, drumChannel, t, hit, toms[e - fillFrom], 90 + 4 * (e - fillFrom));
            else
                midi.note(track, drumChannel, t, hit, snare, 84 + 8 * (e - fillFrom));
            continue;
        }
        // Outside the fill, the hi-hat plays every eighth and is louder on the beat, the kick
        // plays beats one and three, and the snare plays beats two and four.
        midi.note(track, drumChannel, t, hit, closedHat, e % 2 == 0 ? 70 : 52);
        if (e == 0 || e == 4)
            midi.note(track, drumChannel, t, hit, kick, 104);
        if (e == 2 || e == 6)
            midi.note(track, drumChannel, t, hit, snare, 92);
    }
}

// Controllers 7, 10, 91 and 93 are General MIDI volume, pan, reverb send and chorus send, and
// chorus is switched off on every channel. A negative program skips the program change.
void setUpChannel(MidiWriter &midi, int track, int channel, int program, int volume, int pan,
                  int reverb)
{
    if (program >= 0)
        midi.program(track, channel, program);
    midi.controller(track, channel, 0, 7, volume);
    midi.controller(track, channel, 0, 10, pan);
    midi.controller(track, channel, 0, 91, reverb);
    midi.controller(track, channel, 0, 93, 0);
}

} // namespace

QByteArray TuneScore::midiFile()
{
    MidiWriter midi(ticksPerQuarter);
    const int conductor = midi.addTrack("Musa");
    // The data is 4 beats per bar, a quarter-note beat written as 2 to the power 2, 24 MIDI clocks
    // per click and 8 thirty-seconds per quarter.
    midi.meta(conductor, 0, 0x58, QByteArray("\x04\x02\x18\x08", 4)); // 4/4
    midi.meta(conductor, 0, 0x59, QByteArray("\x00\x01", 2));         // A minor
    // Tempo is in microseconds per quarter: 60000000 / 160 = 375000.
    midi.tempo(conductor, 0, 60000000 / beatsPerMinute);

    const int melodyTrack = midi.addTrack("Melody");
    const int chordTrack = midi.addTrack("Chords");
    const int bassTrack = midi.addTrack("Bass");
    const int drumTrack = midi.addTrack("Drums");
    setUpChannel(midi, melodyTrack, melodyChannel, accordion, 112, 64, 40);
    setUpChannel(midi, chordTrack, chordChannel, acousticGrandPiano, 100, 44, 40);
    setUpChannel(midi, bassTrack, bassChannel, acousticBass, 100, 64, 12);
    setUpChannel(midi, drumTrack, drumChannel, -1, 100, 64, 30);

    // barIndex makes each section start where the previous one ended; five sections of eight bars
    // each give the 40 expected bars.
    int barIndex = 0;
    for (int s = 0; s < sections.size(); ++s) {
        const Section &section = sections[s];
        const qint64 start = qint64(barIndex) * bar;
        writeMelody(midi, melodyTrack, start, section.melody);
        for (int b = 0; b < section.harmony.size(); ++b) {
            const qint64 at = start + qint64(b) * bar;
            const bool last = b == section.harmony.size() - 1;
            writeAccompaniment(midi, chordTrack, bassTrack, at, section.harmony[b],
                               last && section.walkOut);
            // Each section opens with a crash and closes with a fill, and the tom fill is reserved
            // for the last bar of the last section.
            writeDrums(midi, drumTrack, at, b == 0, last, last && s == sections.size() - 1);
        }
        barIndex += int(section.harmony.size());
    }
    if (barIndex != bars)
        qFatal("the score has %d bars, not %d", barIndex, bars);
    // The end tick is 40 * 1920 = 76800, the bar line right after the final tom fill.
    return midi.toBytes(qint64(bars) * bar);
}
