#include "form1.h"

#include "dialogs.h"
#include "menutable.h"
#include "musiccontrol.h"
#include "picturebox.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>

namespace {

struct Control
{
    const char *name;
    int left, top, width, height; // twips, from the top-left below the menu bar
    QRgb back = 0;                // 0: the default colour
    const char *picture = nullptr;
    bool autoSize = false;
};

// The picture holders lend their pictures to the politician and band buttons
// and are never shown.
constexpr Control Controls[] = {
    {"Nappi1", 1200, 360, 735, 735, 0xFFFF0000},
    {"Nappi2", 2400, 360, 735, 735, 0xFFFFFF00},
    {"Nappi3", 3600, 360, 735, 735, 0xFF00FF00},
    {"Nappi4", 4800, 360, 735, 735, 0xFF0000FF},
    {"PNappi1", 120, 480, 1620, 1995, 0, nullptr, true},
    {"PNappi2", 1800, 480, 1650, 1980, 0, "PNappi2", true},
    {"PNappi3", 3480, 480, 1560, 1980, 0, "PNappi3", true},
    {"PNappi4", 5160, 480, 1515, 1980, 0, "PNappi4", true},
    {"BNappi1", 120, 840, 1545, 1860, 0, nullptr, true},
    {"BNappi2", 1680, 840, 1665, 1860, 0, nullptr, true},
    {"BNappi3", 3360, 840, 1665, 1860, 0, nullptr, true},
    {"BNappi4", 5040, 840, 1650, 1860, 0, nullptr, true},
    {"Virkamo1", 2040, 3240, 1620, 1995, 0, "Virkamo1", true},
    {"Virkamo2", 2160, 3240, 1620, 1995, 0, "Virkamo2", true},
    {"Tumo1", 2280, 3240, 1545, 1860, 0, "Tumo1", true},
    {"Tumo2", 2400, 3240, 1545, 1860, 0, "Tumo2", true},
    {"Kerpo1", 2520, 3240, 1665, 1860, 0, "Kerpo1", true},
    {"Kerpo2", 2640, 3240, 1665, 1860, 0, "Kerpo2", true},
    {"Jusla1", 2760, 3240, 1665, 1860, 0, "Jusla1", true},
    {"Jusla2", 2880, 3240, 1665, 1860, 0, "Jusla2", true},
    {"Vaako1", 3000, 3240, 1650, 1860, 0, "Vaako1", true},
    {"Vaako2", 3120, 3240, 1650, 1860, 0, "Vaako2", true},
    {"Parhaat", 2040, 1200, 2655, 2895},
};

constexpr MenuItem Menus[] = {
    {"M_Peli", "&Peli", 0},
    {"M_Aloita", "&Aloita uusi peli", 1, "F1"},
    {"M_Parhaat", "&Parhaat pelaajat", 1},
    {"M_Viiva", "-", 1},
    {"M_Lopeta", "&Lopeta", 1},
    {"M_Nappulat", "&Nappulat", 0},
    {"M_Tavalliset", "&Tavalliset", 1, nullptr, true},
    {"M_Rimpula", "&Bändi", 1, nullptr, true},
    {"M_Poliitikot", "&Poliitikot", 1, nullptr, true},
    {"M_Ohje", "&Ohje", 0},
    {"M_Ohje1", "Testaa nopeutesi joko klikkaamalla", 1},
    {"M_Ohje2", "painikkeita tai painamalla numeroita 1-4.", 1},
    {"M_Kerpo", "Kvikkari – tehneet Kvikkarin kehittäjät", 2},
};

constexpr QRgb Yellow = 0xFFFFFF00;

// The digit keys 1-4 of the main row, with or without Shift; the keypad's
// digits do nothing. With Shift the key code is the shifted symbol, which
// depends on the layout, so the row's scan codes are read as well.
int digitKey(const QKeyEvent *event)
{
    if (event->modifiers() & Qt::KeypadModifier)
        return 0;
    if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_4)
        return event->key() - Qt::Key_0;
    constexpr quint32 FirstRowScanCode = 10; // X11 and Wayland key code of "1"
    const quint32 code = event->nativeScanCode();
    if (code >= FirstRowScanCode && code < FirstRowScanCode + 4)
        return int(code - FirstRowScanCode) + 1;
    return 0;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(Twips::toPixels(left, top, 855, 255));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(Yellow));
    pal.setColor(QPalette::Window, Qt::black);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    return label;
}

} // namespace

Form1::Form1(const Form1Services &services, QWidget *parent)
    : QMainWindow(parent, Qt::Tool | Qt::FramelessWindowHint), m_services(services),
      m_busy(m_hold, services.pace, services.clock), m_sets(createControls()),
      m_turns(*this, services.draw), m_scoreFile(services.scoreFile)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kvikkari"));
    setFixedSize(Width, Height);
    move(Position);
    setFocusPolicy(Qt::StrongFocus);
    createMenus();

    m_timer1 = new FormTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(TurnCycle::TickIntervalMs);
    connect(m_timer1, &FormTimer::tick, this, &Form1::timer1Tick);

    load();
}

Form1::~Form1() = default;

ButtonSets::Boxes Form1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, Qt::black);
    client->setPalette(pal);
    client->setAutoFillBackground(true);
    // The labels and the high-score box print in a small font, as the
    // window was laid out for.
    QFont font = client->font();
    font.setPixelSize(11);
    client->setFont(font);
    setCentralWidget(client);

    for (const Control &c : Controls) {
        auto *box = new PictureBox(client);
        const QString name = QString::fromLatin1(c.name);
        box->setObjectName(name);
        box->setGeometryTwips(c.left, c.top, c.width, c.height);
        if (c.back)
            box->setBackColor(QColor::fromRgba(c.back));
        if (c.picture)
            box->setPictureFile(QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(c.picture)));
        box->setAutoSize(c.autoSize);
        m_boxes.insert(name, box);
    }
    for (const char *holder : {"Virkamo1", "Virkamo2", "Tumo1", "Tumo2", "Kerpo1", "Kerpo2",
                               "Jusla1", "Jusla2", "Vaako1", "Vaako2"})
        box(QLatin1String(holder))->hide();

    for (int n = 1; n <= 4; ++n) {
        for (const char *set : {"Nappi", "PNappi", "BNappi"}) {
            connect(box(QLatin1String(set) + QString::number(n)), &PictureBox::clicked, this,
                    [this, n] { m_turns.painallus(n); });
        }
    }
    connect(box(QStringLiteral("Parhaat")), &PictureBox::clicked, this, &Form1::hideHighScores);

    m_pisteotsikko = makeLabel(client, "Pisteotsikko", QStringLiteral("Pisteet:"), 360, 3240);
    m_pistelukema = makeLabel(client, "Pistelukema", QStringLiteral("0"), 360, 3600);

    ButtonSets::Boxes b;
    for (size_t i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        b.squares[i] = box(QStringLiteral("Nappi") + n);
        b.politicians[i] = box(QStringLiteral("PNappi") + n);
        b.band[i] = box(QStringLiteral("BNappi") + n);
    }
    b.virkamo1 = box(QStringLiteral("Virkamo1"));
    b.virkamo2 = box(QStringLiteral("Virkamo2"));
    const char *bandHolders[] = {"Tumo", "Kerpo", "Jusla", "Vaako"};
    for (size_t i = 0; i < 4; ++i) {
        b.bandBase[i] = box(QLatin1String(bandHolders[i]) + QLatin1Char('1'));
        b.bandAlt[i] = box(QLatin1String(bandHolders[i]) + QLatin1Char('2'));
    }
    return b;
}

void Form1::createMenus()
{
    m_menu = buildMenus(menuBar(), Menus);
    connect(m_menu.value("M_Aloita"), &QAction::triggered, this, [this] { m_turns.aloitus(); });
    connect(m_menu.value("M_Parhaat"), &QAction::triggered, this, &Form1::showHighScores);
    connect(m_menu.value("M_Lopeta"), &QAction::triggered, this, &Form1::quit);
    connect(m_menu.value("M_Tavalliset"), &QAction::triggered, this,
            [this] { chooseSet(ButtonSets::Set::Squares); });
    connect(m_menu.value("M_Poliitikot"), &QAction::triggered, this,
            [this] { chooseSet(ButtonSets::Set::Politicians); });
    connect(m_menu.value("M_Rimpula"), &QAction::triggered, this,
            [this] { chooseSet(ButtonSets::Set::Band); });
}

PictureBox *Form1::box(const QString &name) const
{
    return m_boxes.value(name);
}

void Form1::load()
{
    box(QStringLiteral("Parhaat"))->hide();
    m_pistelukema->hide();
    m_pisteotsikko->hide();
    m_timer1->setEnabled(false);
    m_menu.value("M_Rimpula")->setChecked(false);
    m_menu.value("M_Poliitikot")->setChecked(false);
    for (int n = 1; n <= 4; ++n) {
        box(QStringLiteral("PNappi%1").arg(n))->hide();
        box(QStringLiteral("BNappi%1").arg(n))->hide();
    }
    const HighScoreFile::LoadResult loaded = m_scoreFile.load(m_table);
    if (!loaded.problem.isEmpty())
        qWarning().noquote()
            << QStringLiteral("kvikkari: %1: %2").arg(m_scoreFile.path(), loaded.problem);
    m_scoreSync.loaded(m_table);
    musa();
}

void Form1::musa()
{
    MusicControl *music = m_services.music;
    if (!music)
        return;
    music->setVisible(false);
    music->setDeviceType(QStringLiteral("Sequencer"));
    music->setFileName(QLatin1String(MusicControl::TuneFile));
    music->setCommand(QStringLiteral("Open"));
    music->setCommand(QStringLiteral("Play"));
    connect(music, &MusicControl::done, this, [music] {
        music->setCommand(QStringLiteral("Prev"));
        music->setCommand(QStringLiteral("Play"));
    });
}

void Form1::chooseSet(ButtonSets::Set set)
{
    m_menu.value("M_Tavalliset")->setChecked(set == ButtonSets::Set::Squares);
    m_menu.value("M_Poliitikot")->setChecked(set == ButtonSets::Set::Politicians);
    m_menu.value("M_Rimpula")->setChecked(set == ButtonSets::Set::Band);
    m_sets.show(set);
}

void Form1::timer1Tick()
{
    if (m_ending)
        return;
    PopAnimation animation;
    m_tickAnimation = &animation;
    const std::optional<int> pause = m_turns.tick();
    m_tickAnimation = nullptr;
    // A box shown during the tick may have seen the program end.
    if (!pause || m_ending)
        return;
    animation.pause(*pause);
    m_busy.start(std::move(animation), [this] {
        if (!m_ending)
            m_timer1->release();
    });
}

void Form1::pop(int target)
{
    if (!m_tickAnimation)
        return;
    if (m_menu.value("M_Tavalliset")->isChecked())
        m_sets.liikuta(target, *m_tickAnimation);
    if (m_menu.value("M_Poliitikot")->isChecked())
        m_sets.pLiikuta(target, *m_tickAnimation);
    if (m_menu.value("M_Rimpula")->isChecked())
        m_sets.bLiikuta(target, *m_tickAnimation);
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    if (const int n = digitKey(event)) {
        m_turns.painallus(n);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Form1::showHighScores()
{
    PictureBox *parhaat = box(QStringLiteral("Parhaat"));
    parhaat->show();
    parhaat->bringToFront();
    parhaat->clear();
    parhaat->print({QStringLiteral("10 Parasta Pelaajaa:")});
    parhaat->print();
    for (int i = 0; i < HighScoreTable::Size; ++i)
        parhaat->print({m_table.name(i), HighScoreTable::scoreText(m_table.score(i))});
}

void Form1::saveHighScores(bool boxOnFailure)
{
    const HighScoreSync::Refresh refresh = m_scoreSync.refresh(m_scoreFile, m_table);
    if (refresh.changed && !refresh.problem.isEmpty())
        qWarning().noquote()
            << QStringLiteral("kvikkari: %1: %2").arg(m_scoreFile.path(), refresh.problem);
    const QString problem = m_scoreFile.save(m_table);
    if (!m_scoreFile.lastBackup().isEmpty())
        qWarning().noquote() << QStringLiteral("kvikkari: kept the faulty %1 as %2")
                                    .arg(m_scoreFile.path(), m_scoreFile.lastBackup());
    if (problem.isEmpty()) {
        m_scoreSync.saved(m_table);
        return;
    }
    qWarning().noquote() << QStringLiteral("kvikkari: ") + problem;
    if (boxOnFailure)
        m_services.dialogs->message(this, m_scoreFile.failureMessage());
}

void Form1::stopGame()
{
    // Once the program is ending nothing of the game may run behind the
    // boxes it may still show: no tick, no pop, no score message.
    m_ending = true;
    m_timer1->setEnabled(false);
    m_hold.drop();
    m_busy.stop();
}

void Form1::quit()
{
    if (m_ending)
        return;
    stopGame();
    saveHighScores();
    if (m_services.music)
        m_services.music->setCommand(QStringLiteral("Close"));
    endProgramNow();
}

void Form1::closeWithoutBoxes()
{
    m_quietEnd = true;
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closed by the window system rather than from the menu, or ended by a
    // signal: the results of this run are kept all the same, and no box may
    // hold up a shutdown or a logout.
    if (!m_ending) {
        stopGame();
        saveHighScores(!m_quietEnd);
        if (m_services.music)
            m_services.music->setCommand(QStringLiteral("Close"));
        endProgramNow();
    }
    event->accept();
}

void Form1::endProgramNow()
{
    m_ending = true;
    m_timer1->setEnabled(false);
    // Nothing the player typed before the end may act on a closed window.
    m_hold.drop();
    hide();
    emit ended();
}

// TurnView

void Form1::hideHighScores()
{
    box(QStringLiteral("Parhaat"))->hide();
}

void Form1::showScoreLabels()
{
    m_pistelukema->show();
    m_pisteotsikko->show();
}

void Form1::setTimerEnabled(bool enabled)
{
    m_timer1->setEnabled(enabled);
}

void Form1::setScoreCaption(const QString &caption)
{
    m_pistelukema->setText(caption);
}

void Form1::showScoreMessage(const QString &text)
{
    if (m_ending)
        return;
    m_services.dialogs->message(this, text);
}

void Form1::offerScore(int score)
{
    if (m_table.placeFor(score) < 0)
        return;
    // Once the program is ending no box may hold it up; the result is kept as Cancel keeps it.
    const QString name =
        m_ending ? QString()
                 : m_services.dialogs->input(this, QStringLiteral("Nimesi?"),
                                             QStringLiteral("Olet yksi parhaista!"), QString());
    // Placed after the box: an end of the program while it was open may have
    // read the table afresh from the file.
    const int place = m_table.placeFor(score);
    if (place < 0)
        return;
    m_table.enter(place, name, score);
    m_scoreSync.entered(m_table.name(place), score);
    // Saved at once, so that no way the program ends can lose it.
    saveHighScores(!m_ending);
}

void Form1::endProgram()
{
    // The game's last tick ends the program; the table is saved first, as
    // quitting from the menu does, so no result of this run is lost.
    stopGame();
    saveHighScores();
    endProgramNow();
}
