#include "highscorekeeper.h"

#include "diagnostics.h"
#include "dialogs.h"
#include "picturebox.h"

HighScoreKeeper::HighScoreKeeper(QWidget &window, PictureBox &box, Dialogs &dialogs,
                                 const QString &path, std::function<bool()> ending)
    : m_window(window), m_box(box), m_dialogs(dialogs), m_ending(std::move(ending)), m_file(path)
{
}

void HighScoreKeeper::load()
{
    const HighScoreFile::LoadResult loaded = m_file.load(m_table);
    if (!loaded.problem.isEmpty())
        Diagnostics::warn(QStringLiteral("%1: %2").arg(m_file.path(), loaded.problem));
    m_sync.loaded(m_table);
}

void HighScoreKeeper::show()
{
    m_box.show();
    m_box.bringToFront();
    m_box.clear();
    m_box.print({QStringLiteral("10 Parasta Pelaajaa:")});
    m_box.print();
    for (int i = 0; i < HighScoreTable::Size; ++i)
        m_box.print({m_table.name(i), HighScoreTable::scoreText(m_table.score(i))});
}

void HighScoreKeeper::hide()
{
    m_box.hide();
}

void HighScoreKeeper::save(OnFailure onFailure)
{
    const HighScoreSync::Refresh refresh = m_sync.refresh(m_file, m_table);
    if (refresh.changed && !refresh.problem.isEmpty())
        Diagnostics::warn(QStringLiteral("%1: %2").arg(m_file.path(), refresh.problem));
    const SaveResult result = m_file.save(m_table);
    if (!result.backup.isEmpty())
        Diagnostics::warn(
            QStringLiteral("kept the faulty %1 as %2").arg(m_file.path(), result.backup));
    m_sync.afterSave(result);
    if (result.saved())
        return;
    Diagnostics::warn(result.problem);
    if (onFailure == OnFailure::Box)
        m_dialogs.message(&m_window, result.failureMessage());
}

void HighScoreKeeper::offer(int score)
{
    if (m_table.placeFor(score) < 0)
        return;
    const QString name = m_ending()
                             ? QString()
                             : m_dialogs.input(&m_window, QStringLiteral("Nimesi?"),
                                               QStringLiteral("Olet yksi parhaista!"), QString());
    // Placed after the box: an end of the program while it was open may have
    // read the table afresh from the file.
    const int place = m_table.placeFor(score);
    if (place < 0)
        return;
    m_table.enter(place, name, score);
    m_sync.entered(m_table.name(place), score);
    save(m_ending() ? OnFailure::Quiet : OnFailure::Box);
}
