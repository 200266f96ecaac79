#include "highscoretable.h"

#include <QList>

#include <algorithm>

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

namespace {
bool becomesBlank(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}
} // namespace

QString HighScoreTable::cleanName(const QString &typed)
{
    // toUcs4() already turns a lone surrogate into U+FFFD.
    QList<uint> chars = typed.toUcs4();
    for (uint &c : chars) {
        if (becomesBlank(c))
            c = u' ';
    }
    // Composed first, so a name typed with combining accents is not cut shorter than the same
    // name typed with precomposed letters.
    const QString composed =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size())
            .normalized(QString::NormalizationForm_C);
    // The same blanks the file's reader drops, so the name shows the same after a restart.
    QStringView text = composed;
    while (text.startsWith(u' '))
        text = text.sliced(1);
    QString name = leftChars(text, NameLength);
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

QString HighScoreTable::leftChars(QStringView text, qsizetype count)
{
    const QList<uint> chars = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()),
                             std::min(count, chars.size()));
}

QString HighScoreTable::scoreText(int score)
{
    return QLatin1Char(' ') + QString::number(score) + QLatin1Char(' ');
}
