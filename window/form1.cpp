#include "form1.h"

#include "dialogs.h"
#include "menutable.h"
#include "musiccontrol.h"
#include "picturebox.h"
#include "twips.h"

#include <QAction>
#include <QActionGroup>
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

// The boxes in the order they are made, which is the order they lie in, one
// above the other. Each group fills the typed handles of its boxes.
constexpr Control Squares[] = {
    {"Nappi1", 1200, 360, 735, 735, 0xFFFF0000},
    {"Nappi2", 2400, 360, 735, 735, 0xFFFFFF00},
    {"Nappi3", 3600, 360, 735, 735, 0xFF00FF00},
    {"Nappi4", 4800, 360, 735, 735, 0xFF0000FF},
};
constexpr Control Politicians[] = {
    {"PNappi1", 120, 480, 1620, 1995, 0, nullptr, true},
    {"PNappi2", 1800, 480, 1650, 1980, 0, "PNappi2", true},
    {"PNappi3", 3480, 480, 1560, 1980, 0, "PNappi3", true},
    {"PNappi4", 5160, 480, 1515, 1980, 0, "PNappi4", true},
};
constexpr Control Band[] = {
    {"BNappi1", 120, 840, 1545, 1860, 0, nullptr, true},
    {"BNappi2", 1680, 840, 1665, 1860, 0, nullptr, true},
    {"BNappi3", 3360, 840, 1665, 1860, 0, nullptr, true},
    {"BNappi4", 5040, 840, 1650, 1860, 0, nullptr, true},
};
// The picture holders lend their pictures to the politician and band buttons
// and are never shown: politician 1's base and blink, and each band member's
// base and alternate.
constexpr Control PoliticianHolders[] = {
    {"Virkamo1", 2040, 3240, 1620, 1995, 0, "Virkamo1", true},
    {"Virkamo2", 2160, 3240, 1620, 1995, 0, "Virkamo2", true},
};
constexpr Control BandHolders[][2] = {
    {{"Tumo1", 2280, 3240, 1545, 1860, 0, "Tumo1", true},
     {"Tumo2", 2400, 3240, 1545, 1860, 0, "Tumo2", true}},
    {{"Kerpo1", 2520, 3240, 1665, 1860, 0, "Kerpo1", true},
     {"Kerpo2", 2640, 3240, 1665, 1860, 0, "Kerpo2", true}},
    {{"Jusla1", 2760, 3240, 1665, 1860, 0, "Jusla1", true},
     {"Jusla2", 2880, 3240, 1665, 1860, 0, "Jusla2", true}},
    {{"Vaako1", 3000, 3240, 1650, 1860, 0, "Vaako1", true},
     {"Vaako2", 3120, 3240, 1650, 1860, 0, "Vaako2", true}},
};
constexpr Control HighScoreBox = {"Parhaat", 2040, 1200, 2655, 2895};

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

    auto add = [this, client](const Control &c) {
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
        return box;
    };
    ButtonSets::Boxes b;
    for (size_t i = 0; i < 4; ++i)
        b.squares[i] = add(Squares[i]);
    for (size_t i = 0; i < 4; ++i)
        b.politicians[i] = add(Politicians[i]);
    for (size_t i = 0; i < 4; ++i)
        b.band[i] = add(Band[i]);
    b.virkamo1 = add(PoliticianHolders[0]);
    b.virkamo2 = add(PoliticianHolders[1]);
    for (size_t i = 0; i < 4; ++i) {
        b.bandBase[i] = add(BandHolders[i][0]);
        b.bandAlt[i] = add(BandHolders[i][1]);
    }
    m_parhaat = add(HighScoreBox);
    b.virkamo1->hide();
    b.virkamo2->hide();
    for (size_t i = 0; i < 4; ++i) {
        b.bandBase[i]->hide();
        b.bandAlt[i]->hide();
    }

    for (size_t i = 0; i < 4; ++i) {
        const int n = int(i) + 1;
        for (PictureBox *button : {b.squares[i], b.politicians[i], b.band[i]})
            connect(button, &PictureBox::clicked, this, [this, n] { m_turns.painallus(n); });
    }
    connect(m_parhaat, &PictureBox::clicked, this, &Form1::hideHighScores);

    m_pisteotsikko = makeLabel(client, "Pisteotsikko", QStringLiteral("Pisteet:"), 360, 3240);
    m_pistelukema = makeLabel(client, "Pistelukema", QStringLiteral("0"), 360, 3600);
    return b;
}

void Form1::createMenus()
{
    m_menu = buildMenus(menuBar(), Menus);
    // The one place items are found by name; a name missing from the table
    // stops the program here rather than at the first click.
    auto item = [this](const char *name) {
        QAction *action = m_menu.value(QLatin1String(name));
        if (!action)
            qFatal("kvikkari: the menu has no item %s", name);
        return action;
    };
    m_items.aloita = item("M_Aloita");
    m_items.parhaat = item("M_Parhaat");
    m_items.lopeta = item("M_Lopeta");
    m_items.tavalliset = item("M_Tavalliset");
    m_items.rimpula = item("M_Rimpula");
    m_items.poliitikot = item("M_Poliitikot");

    // Exactly one set is checked: the group unchecks the others. The table
    // starts all three checked; the group takes them unchecked, and the load
    // checks the one chosen.
    auto *sets = new QActionGroup(this);
    for (QAction *action : {m_items.tavalliset, m_items.rimpula, m_items.poliitikot}) {
        action->setChecked(false);
        sets->addAction(action);
    }

    connect(m_items.aloita, &QAction::triggered, this, [this] { m_turns.aloitus(); });
    connect(m_items.parhaat, &QAction::triggered, this, &Form1::showHighScores);
    connect(m_items.lopeta, &QAction::triggered, this, &Form1::quit);
    connect(m_items.tavalliset, &QAction::triggered, this,
            [this] { m_sets.choose(ButtonSets::Set::Squares); });
    connect(m_items.poliitikot, &QAction::triggered, this,
            [this] { m_sets.choose(ButtonSets::Set::Politicians); });
    connect(m_items.rimpula, &QAction::triggered, this,
            [this] { m_sets.choose(ButtonSets::Set::Band); });
}

PictureBox *Form1::box(const QString &name) const
{
    return m_boxes.value(name);
}

void Form1::load()
{
    m_parhaat->hide();
    m_pistelukema->hide();
    m_pisteotsikko->hide();
    m_timer1->setEnabled(false);
    // Of the three set items only the ordinary set's is checked.
    m_items.tavalliset->setChecked(true);
    m_sets.choose(ButtonSets::Set::Squares);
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
    if (m_tickAnimation)
        m_sets.pop(target, *m_tickAnimation);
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
    m_parhaat->show();
    m_parhaat->bringToFront();
    m_parhaat->clear();
    m_parhaat->print({QStringLiteral("10 Parasta Pelaajaa:")});
    m_parhaat->print();
    for (int i = 0; i < HighScoreTable::Size; ++i)
        m_parhaat->print({m_table.name(i), HighScoreTable::scoreText(m_table.score(i))});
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
    m_parhaat->hide();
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
