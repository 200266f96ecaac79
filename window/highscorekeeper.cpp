#include "highscorekeeper.h"

#include "diagnostics.h"
#include "dialogs.h"
#include "picturebox.h"

#include <QFileInfo>
#include <cerrno>

namespace {
// Long enough for a writer's pieces to land together, short enough that the
// list seems to follow the file at once.
constexpr int SettleMs = 150;

QString finnishReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("levy on täynnä");
    case EROFS:
        return QStringLiteral("levylle ei voi kirjoittaa, koska se on vain luettavissa");
    case EACCES:
    case EPERM:
        return QStringLiteral("kirjoitusoikeus puuttuu");
    case EISDIR:
        return QStringLiteral("samalla nimellä on jo kansio");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("kansiota ei löydy");
    case EIO:
        return QStringLiteral("levylle kirjoittaminen epäonnistui (levyvirhe)");
    case EEXIST:
        return QStringLiteral("varmuuskopioille ei löytynyt vapaata nimeä");
    case SaveResult::ReadFailed:
        return QStringLiteral("vanhaa tiedostoa ei voitu lukea");
    case SaveResult::NotRegular:
        return QStringLiteral("sen paikalla on kansio tai muu kuin tavallinen tiedosto");
    default:
        return QStringLiteral("tiedostoa ei voitu kirjoittaa");
    }
}
} // namespace

HighScoreKeeper::HighScoreKeeper(QWidget &window, PictureBox &box, Dialogs &dialogs,
                                 const QString &path, std::function<bool()> ending)
    : m_window(window), m_box(box), m_dialogs(dialogs), m_ending(std::move(ending)), m_file(path),
      m_watchedFile(QFileInfo(path).absoluteFilePath()),
      m_watchedFolder(QFileInfo(path).absolutePath())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    QObject::connect(&m_settle, &QTimer::timeout, &m_watcher, [this] { folderChanged(); });
    // The folder tells of a file put in place by a rename (as every careful
    // writer, this game included, saves); the file of a write in place.
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle,
                     qOverload<>(&QTimer::start));
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle,
                     qOverload<>(&QTimer::start));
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
    takeInFile();
    m_box.show();
    m_box.bringToFront();
    print();
    watch(true);
}

void HighScoreKeeper::hide()
{
    watch(false);
    m_box.hide();
}

void HighScoreKeeper::print()
{
    m_box.clear();
    m_box.print({QStringLiteral("10 Parasta Pelaajaa:")});
    m_box.print();
    for (int i = 0; i < HighScoreTable::Size; ++i)
        m_box.print({m_table.name(i), HighScoreTable::scoreText(m_table.score(i))});
}

void HighScoreKeeper::reprint()
{
    if (m_box.isVisible())
        print();
}

void HighScoreKeeper::takeInFile()
{
    const HighScoreSync::Refresh refresh = m_sync.refresh(m_file, m_table);
    if (refresh.changed && !refresh.problem.isEmpty())
        Diagnostics::warn(QStringLiteral("%1: %2").arg(m_file.path(), refresh.problem));
}

void HighScoreKeeper::watch(bool on)
{
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!on)
        return;
    // Failing to watch (no inotify left) only leaves the list as last shown.
    m_watcher.addPath(m_watchedFolder);
    if (QFileInfo(m_watchedFile).isFile())
        m_watcher.addPath(m_watchedFile);
}

void HighScoreKeeper::folderChanged()
{
    if (!m_box.isVisible())
        return;
    // A file replaced by a rename is a new file: watched afresh.
    if (!m_watcher.files().contains(m_watchedFile) && QFileInfo(m_watchedFile).isFile())
        m_watcher.addPath(m_watchedFile);
    takeInFile();
    print();
}

void HighScoreKeeper::save(OnFailure onFailure)
{
    takeInFile();
    const SaveResult result = m_file.save(m_table);
    if (!result.backup.isEmpty())
        Diagnostics::warn(
            QStringLiteral("kept the faulty %1 as %2").arg(m_file.path(), result.backup));
    m_sync.afterSave(result);
    reprint();
    if (result.saved())
        return;
    Diagnostics::warn(result.problem);
    if (onFailure == OnFailure::Box)
        m_dialogs.message(&m_window, failureText(result));
}

bool HighScoreKeeper::offer(int score)
{
    // Judged against the table as it stands on disk now, not as it was read
    // at start-up: a table restored meanwhile is the one the result joins.
    takeInFile();
    reprint();
    if (m_table.placeFor(score) < 0)
        return false;
    const QString name = m_ending()
                             ? QString()
                             : m_dialogs.input(&m_window, QStringLiteral("Nimesi?"),
                                               QStringLiteral("Olet yksi parhaista!"), QString());
    // Placed after the box: an end of the program while it was open may have
    // read the table afresh from the file.
    const int place = m_table.placeFor(score);
    if (place < 0)
        return false;
    m_table.enter(place, name, score);
    m_sync.entered(m_table.name(place), score);
    save(m_ending() ? OnFailure::Quiet : OnFailure::Box);
    return true;
}

QString HighScoreKeeper::failureText(const SaveResult &result)
{
    if (result.saved())
        return {};
    QString text =
        result.failedAt == SaveResult::Stage::Backup
            ? QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\", koska vanhasta "
                             "tiedostosta ei saatu ensin tehtyä varmuuskopiota: %2.")
                  .arg(result.fileName, finnishReason(result.error))
            : QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\": %2.")
                  .arg(result.fileName, finnishReason(result.error));
    if (result.existedBefore)
        text += QStringLiteral("\n\nTiedoston aiempi sisältö säilyi ennallaan.");
    return text;
}
