#include "highscoretable.h"

#include "nametext.h"

QString HighScoreTable::name(int i) const
{
    return i >= 0 && i < Size ? m_names[i] : QString();
}

int HighScoreTable::score(int i) const
{
    return i >= 0 && i < Size ? m_scores[i] : 0;
}

void HighScoreTable::set(int i, const QString &name, int score)
{
    if (i < 0 || i >= Size)
        return;
    m_names[i] = name;
    m_scores[i] = score;
}

int HighScoreTable::placeFor(int score) const
{
    for (int i = 0; i < Size; ++i) {
        if (score > m_scores[i])
            return i;
    }
    return -1;
}

void HighScoreTable::enter(int place, const QString &typedName, int score)
{
    if (place < 0 || place >= Size)
        return;
    for (int i = Size - 1; i > place; --i) {
        m_names[i] = m_names[i - 1];
        m_scores[i] = m_scores[i - 1];
    }
    m_names[place] = cleanName(typedName);
    m_scores[place] = score;
}

QString HighScoreTable::cleanName(const QString &typed)
{
    const QString blanked = NameText::blankControls(typed);
    // All of it, counted as leftChars counts, which already turns a lone surrogate into U+FFFD.
    // Composed first, so a name typed with combining accents is not cut shorter than the same
    // name typed with precomposed letters.
    const QString composed =
        NameText::leftChars(blanked, blanked.size()).normalized(QString::NormalizationForm_C);
    // The same blanks the file's reader drops, so the name shows the same after a restart.
    QStringView text = composed;
    while (text.startsWith(u' '))
        text = text.sliced(1);
    QString name = NameText::leftChars(text, NameLength);
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

QString HighScoreTable::scoreText(int score)
{
    return QLatin1Char(' ') + QString::number(score) + QLatin1Char(' ');
}
