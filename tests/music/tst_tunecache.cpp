// The cache folder's rules: root working in a player's home makes the cache the player's and
// follows no link there; a folder of a third user's is not used; and pruning keeps the tunes
// played last and the files being written, and touches nothing that is not an entry of ours.
#include "tunecache.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An owner other than root: the root-only tests give folders to it, once as the player whose home
// root works in and once as a third user.
constexpr uid_t nobody = 65534;

// An entry-shaped name built from one number: for n = 3 it is "tune-", sixty-four threes, then
// ".flac"; left(64) keeps the middle at 64 characters even when n has more than one digit.
QByteArray name(int n)
{
    return "tune-" + QByteArray::number(n).repeated(64).left(64) + ".flac";
}

// lstat reports a link as itself, not what it leads to. On failure the zeroed struct comes back,
// so st_uid reads 0 and a compare against nobody fails rather than crashing.
struct stat statusOf(const QString &path)
{
    struct stat status
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Sets both access and modification times to mtime seconds, so a test can order entries by age. A
// failed QVERIFY here returns from this helper only, though QtTest still records the failure.
void makeFile(const QString &path, qint64 mtime)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

class TestTuneCache : public QObject
{
    Q_OBJECT
private slots:
    void rootMakesAPlayersCacheThePlayers();
    void rootFollowsNoLinkThere_data();
    void rootFollowsNoLinkThere();
    void aThirdUsersFolderIsNotUsed();
    void pruningKeepsTheTunesPlayedLast();
};

// Root run with the player's home: everything root creates under that home, from ~/.cache down to
// the temporary being written, must end up owned by the player, and the placed entry must then be
// found with no problem reported.
void TestTuneCache::rootMakesAPlayersCacheThePlayers()
{
    if (::geteuid() != 0)
        QSKIP("needs root, as the suite runs");
    QTemporaryDir home;
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), nobody, nobody), 0);
    // A fresh account: no ~/.cache yet.
    const QString base = home.filePath(QStringLiteral(".cache"));
    QString why;
    // ~/.cache does not exist yet, so open has to create it and the kvikkari folder inside it.
    std::shared_ptr<TuneCache> cache = TuneCache::open(base, &why);
    QVERIFY2(cache, qPrintable(why));
    QCOMPARE(statusOf(base).st_uid, nobody);
    QCOMPARE(statusOf(base + QStringLiteral("/kvikkari")).st_uid, nobody);
    QByteArray temporary;
    const int fd = cache->createTemporary(name(1), &temporary, &why);
    QVERIFY2(fd >= 0, qPrintable(why));
    QCOMPARE(statusOf(cache->path() + QLatin1Char('/') + QString::fromLatin1(temporary)).st_uid,
             nobody);
    // place answers 0 when the temporary has taken the entry's name; the descriptor is closed only
    // afterwards, so placing must not depend on it being closed.
    QCOMPARE(cache->place(temporary, name(1)), 0);
    ::close(fd);
    QString problem;
    QVERIFY(cache->find(name(1), &problem));
    QCOMPARE(problem, QString());
}

void TestTuneCache::rootFollowsNoLinkThere_data()
{
    QTest::addColumn<bool>("baseIsLink");
    QTest::newRow("~/.cache a link") << true;
    QTest::newRow("~/.cache/kvikkari a link") << false;
}

void TestTuneCache::rootFollowsNoLinkThere()
{
    QFETCH(bool, baseIsLink);
    // Only the row with ~/.cache itself a link is skipped for an ordinary user; the row with the
    // kvikkari folder a link runs for anyone.
    if (::geteuid() != 0 && baseIsLink)
        QSKIP("the player's own game follows the player's links");
    QTemporaryDir home, target;
    const QString base = home.filePath(QStringLiteral(".cache"));
    if (baseIsLink) {
        QVERIFY(QFile::link(target.path(), base));
    } else {
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral(".cache")));
        QVERIFY(QFile::link(target.path(), base + QStringLiteral("/kvikkari")));
    }
    QString why;
    // Opening must fail at the link, and the empty target afterwards shows nothing was created
    // through it.
    QVERIFY(!TuneCache::open(base, &why));
    QVERIFY2(why.endsWith(QLatin1String("it is a symbolic link")), qPrintable(why));
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestTuneCache::aThirdUsersFolderIsNotUsed()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give the folder away");
    // The temporary base belongs to root, who runs this test; only the kvikkari folder inside it
    // is given away.
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("kvikkari"));
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("kvikkari")));
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
    QString why;
    QVERIFY(!TuneCache::open(base.path(), &why));
    QCOMPARE(why, QStringLiteral("%1 belongs to another user").arg(folder));
}

// Five entries aged 1,000,000 to 5,000,000 seconds: pruning here drops the two oldest and keeps
// names 3, 4 and 5.
void TestTuneCache::pruningKeepsTheTunesPlayedLast()
{
    QTemporaryDir base;
    QString why;
    std::shared_ptr<TuneCache> cache = TuneCache::open(base.path(), &why);
    QVERIFY2(cache, qPrintable(why));
    const QString folder = cache->path() + QLatin1Char('/');
    for (int n = 1; n <= 5; ++n)
        makeFile(folder + QString::fromLatin1(name(n)), 1000000 * n);
    // What a killed game left, and what a running one is writing.
    makeFile(folder + QLatin1Char('.') + QString::fromLatin1(name(6)) + QStringLiteral(".abcdef"),
             1);
    QByteArray writing;
    const int fd = cache->createTemporary(name(7), &writing, &why);
    QVERIFY(fd >= 0);
    // Not ours to remove: the player's own file, and a link with an entry's name.
    makeFile(folder + QStringLiteral("notes.txt"), 1);
    QVERIFY(QFile::link(base.path(), folder + QString::fromLatin1(name(8))));
    // The leftover with mtime 1 must go, while the open temporary, notes.txt and the link named
    // like an entry must all stay.
    cache->prune();
    QStringList expected{QString::fromLatin1(name(3)), QString::fromLatin1(name(4)),
                         QString::fromLatin1(name(5)), QString::fromLatin1(writing),
                         QStringLiteral("notes.txt"),  QString::fromLatin1(name(8))};
    expected.sort();
    // Hidden and System make dot-named files and links show up, so anything pruning wrongly left
    // or removed appears in the compare; the expected list was sorted to match the QDir::Name
    // order.
    QCOMPARE(QDir(folder).entryList(
                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
             expected);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestTuneCache)
#include "tst_tunecache.moc"
