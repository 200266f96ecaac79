/*
 * Builds the game window's controls and menus from constant tables whose positions are in twips.
 * createControls makes a black central widget, adds a PictureBox for each table entry in a fixed
 * order, and fills the ButtonSets::Boxes handles and the two score labels. The picture holders are
 * made like the buttons but are hidden at once, since they only lend their pictures. createMenus
 * builds the menu bar from the Menus table, looks up the six items the game connects, and groups
 * the three set items so that only one is checked. MenuItems::setItem maps a button set to its
 * menu item.
 */
#include "form1layout.h"

#include "diagnostics.h"
#include "gamefont.h"
#include "menutable.h"
#include "picturebox.h"
#include "twips.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdlib>

namespace {

// One box as the tables describe it; fields left out take the defaults below.
struct Control
{
    const char *name;
    int left, top, width, height; // twips, from the top-left below the menu bar
    // Every colour in the tables has full alpha, so 0 never stands for a real colour.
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
// PNappi1 has no picture of its own: choosing the politicians gives it Virkamo1's picture.
constexpr Control Politicians[] = {
    {"PNappi1", 120, 480, 1620, 1995, 0, nullptr, true},
    {"PNappi2", 1800, 480, 1650, 1980, 0, "PNappi2", true},
    {"PNappi3", 3480, 480, 1560, 1980, 0, "PNappi3", true},
    {"PNappi4", 5160, 480, 1515, 1980, 0, "PNappi4", true},
};
// No band button has a file; choosing the band copies each member's base picture onto it.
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
// One row per band member, in button order: [0] is the base picture, [1] the alternate.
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
// The high-score box takes the default colour, no picture and no auto size.
constexpr Control HighScoreBox = {"Parhaat", 2040, 1200, 2655, 2895};

// buildMenus makes the items in this order; createMenus finds six of them by name and aborts if
// one is missing.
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

// Every label is 855 by 255 twips, yellow on black; auto-fill paints the black behind the text.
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

Form1Layout Form1Layout::createControls(QMainWindow &window)
{
    Form1Layout layout;
    // Owned by the window through Qt's parent, like every control made below.
    auto *client = new QWidget(&window);
    client->setObjectName(QStringLiteral("client"));
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, Qt::black);
    client->setPalette(pal);
    client->setAutoFillBackground(true);
    // Also where the application's font was not set (the tests' windows).
    client->setFont(GameFont::font());
    window.setCentralWidget(client);

    // A picture name becomes a resource path, so "PNappi2" loads ":/pictures/PNappi2.bmp"; a zero
    // colour leaves the box's own default.
    auto add = [client](const Control &c) {
        auto *box = new PictureBox(client);
        box->setObjectName(QString::fromLatin1(c.name));
        box->setGeometryTwips(c.left, c.top, c.width, c.height);
        if (c.back)
            box->setBackColor(QColor::fromRgba(c.back));
        if (c.picture)
            box->setPictureFile(QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(c.picture)));
        box->setAutoSize(c.autoSize);
        return box;
    };
    // Each new sibling lies above the ones made before it, so Parhaat, made last among the boxes,
    // lies over all the buttons.
    ButtonSets::Boxes &b = layout.sets;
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
    layout.parhaat = add(HighScoreBox);
    // The holders must stay hidden; ButtonSets only reads their pictures.
    b.virkamo1->hide();
    b.virkamo2->hide();
    for (size_t i = 0; i < 4; ++i) {
        b.bandBase[i]->hide();
        b.bandAlt[i]->hide();
    }

    // Both labels begin visible; load() hides them until a game starts.
    layout.pisteotsikko = makeLabel(client, "Pisteotsikko", QStringLiteral("Pisteet:"), 360, 3240);
    layout.pistelukema = makeLabel(client, "Pistelukema", QStringLiteral("0"), 360, 3600);
    return layout;
}

void Form1Layout::createMenus(QMainWindow &window)
{
    const QHash<QString, QAction *> menuItems = buildMenus(window.menuBar(), Menus);
    // The one place items are found by name; a name missing from the table
    // stops the program here rather than at the first click.
    auto item = [&menuItems](const char *name) {
        QAction *action = menuItems.value(QLatin1String(name));
        if (!action) {
            Diagnostics::warn(QStringLiteral("the menu has no item %1").arg(QLatin1String(name)));
            std::abort();
        }
        return action;
    };
    menu.aloita = item("M_Aloita");
    menu.parhaat = item("M_Parhaat");
    menu.lopeta = item("M_Lopeta");
    menu.squares = item("M_Tavalliset");
    menu.band = item("M_Rimpula");
    menu.politicians = item("M_Poliitikot");

    // Exactly one set is checked: checking one unchecks the others.
    auto *sets = new QActionGroup(&window);
    // The group belongs to the window, and it is exclusive by default in Qt.
    for (QAction *action : {menu.squares, menu.band, menu.politicians})
        sets->addAction(action);
}

QAction *Form1Layout::MenuItems::setItem(ButtonSets::Set set) const
{
    switch (set) {
    case ButtonSets::Set::Squares:
        return squares;
    case ButtonSets::Set::Politicians:
        return politicians;
    case ButtonSets::Set::Band:
        return band;
    }
    // Reached only by a value outside the three sets.
    return nullptr;
}
