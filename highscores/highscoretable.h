#pragma once

#include <QString>
#include <array>

// The ten best results, best first. Pure data and rules; reading and writing the file is
// HighScoreFile's job.
class HighScoreTable
{
public:
    static constexpr int Size = 10;
    static constexpr int NameLength = 10;

    QString name(int i) const;
    int score(int i) const;
    // Stores the name as given (the file's own names are kept as they were written); indexes
    // outside 0..Size-1 are ignored.
    void set(int i, const QString &name, int score);

    // The first entry that `score` beats strictly, so a tie goes below the older result;
    // -1 if it beats none.
    int placeFor(int score) const;
    // Pushes entries place..Size-2 down one (the last one falls out) and stores the cleaned name
    // at `place`. A place outside 0..Size-1 (such as placeFor's -1) changes nothing.
    void enter(int place, const QString &typedName, int score);

    // Control characters (line breaks included) become blanks, the blanks around the name are
    // dropped (as the file's reader drops them), then the first NameLength characters (code
    // points, after NFC composition) are kept, without a blank left at the end. Never splits a
    // surrogate pair; a lone surrogate becomes U+FFFD, so the result is always valid text.
    static QString cleanName(const QString &typed);
    // The first `count` characters of `text`, counted in code points, so a name never ends in
    // half a surrogate pair and a name of emoji is as long as one of letters. A U+FEFF at the
    // start is dropped, as QString::fromUcs4 takes it for a byte-order mark; the names stored so
    // far were cut this way.
    static QString leftChars(QStringView text, qsizetype count);
    // " 123 ": the number format of both the file and the display.
    static QString scoreText(int score);

    bool operator==(const HighScoreTable &) const = default;

private:
    std::array<QString, Size> m_names;
    std::array<int, Size> m_scores{};
};
