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

    // Control characters become blanks (NameText::blankControls), the blanks around the name are
    // dropped (as the file's reader drops them), then the first NameLength characters (code
    // points, after NFC composition, cut by NameText::leftChars) are kept, without a blank left at
    // the end. The result is always valid text.
    static QString cleanName(const QString &typed);
    // " 123 ": the number format of both the file and the display.
    static QString scoreText(int score);

    bool operator==(const HighScoreTable &) const = default;

private:
    std::array<QString, Size> m_names;
    std::array<int, Size> m_scores{};
};
