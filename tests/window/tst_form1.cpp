#include "blockedsave.h"
#include "formfixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <functional>
#include <xkbcommon/xkbcommon.h>

class TestForm1 : public QObject
{
    Q_OBJECT
    xkb_context *m_context = nullptr;
    QHash<QString, xkb_keymap *> m_keymaps;

private slots:
    void initTestCase()
    {
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        QVERIFY(m_context);
        for (const char *layout : {"us", "fr", "us,fr", "ru"}) {
            const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
            m_keymaps[layout] =
                xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
        // As a virtual keyboard uploads it: only the keys it types, from code 9 on.
        const char *letters = R"(xkb_keymap {
            xkb_keycodes "v" { minimum = 8; maximum = 255;
                <K9> = 9; <K10> = 10; <K11> = 11; <K38> = 38; };
            xkb_types "v" { include "complete" };
            xkb_compat "v" { include "complete" };
            xkb_symbols "v" {
                key <K9> { [ Shift_L ] }; key <K10> { [ t, T ] }; key <K11> { [ e, E ] };
                key <K38> { [ 2 ] };
                modifier_map Shift { <K9> };
            };
        };)";
        m_keymaps["letters"] = xkb_keymap_new_from_string(
            m_context, letters, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    void cleanupTestCase()
    {
        for (xkb_keymap *map : std::as_const(m_keymaps))
            xkb_keymap_unref(map);
        xkb_context_unref(m_context);
    }

    void startUpState()
    {
        Fixture f;
        Form1 &w = *f.form;
        QCOMPARE(w.windowTitle(), QString("Kvikkari"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.frameGeometry(), QRect(150, 130, 454, 276));
        QCOMPARE(w.centralWidget()->palette().color(QPalette::Window), QColor(Qt::black));
        for (const char *shown : {"Nappi1", "Nappi2", "Nappi3", "Nappi4"})
            QVERIFY2(f.box(shown)->isVisible(), shown);
        for (const char *hidden :
             {"PNappi1", "PNappi4", "BNappi1", "BNappi4", "Parhaat", "Virkamo1", "Vaako2"})
            QVERIFY2(!f.box(hidden)->isVisible(), hidden);
        QVERIFY(!w.findChild<QLabel *>("Pistelukema")->isVisible());
        QVERIFY(!w.findChild<QLabel *>("Pisteotsikko")->isVisible());
        QVERIFY(!f.probe().timer1().isEnabled());
        // The squares stand at their layout places below the menu bar.
        const int menuHeight = w.menuBar()->height();
        QCOMPARE(f.box("Nappi1")->geometry(), QRect(80, 24, 49, 49));
        QCOMPARE(f.box("Nappi4")->mapTo(&w, QPoint(0, 0)), QPoint(320, 24 + menuHeight));
        QCOMPARE(f.box("Nappi3")->backColor(), QColor(0, 255, 0));
    }

    // The menus as the player sees them, item by item in order, one level
    // deeper indented: "name: caption", then the shortcut and, for an item
    // that can be checked, [x] or [ ].
    void menus()
    {
        Fixture f;
        QStringList shown;
        std::function<void(const QList<QAction *> &, const QString &)> list =
            [&](const QList<QAction *> &actions, const QString &indent) {
                for (QAction *a : actions) {
                    QString line = indent + a->objectName() + ": " +
                                   (a->isSeparator() ? QString("-") : a->text());
                    if (!a->shortcut().isEmpty())
                        line += " " + a->shortcut().toString();
                    if (a->isCheckable())
                        line += a->isChecked() ? " [x]" : " [ ]";
                    shown << line;
                    // Tests and tools find every item by its name.
                    QCOMPARE(f.form->menuItem(a->objectName()), a);
                    if (a->menu())
                        list(a->menu()->actions(), indent + "  ");
                }
            };
        list(f.form->menuBar()->actions(), "");
        QCOMPARE(shown, QStringList({
                            "M_Peli: &Peli",
                            "  M_Aloita: &Aloita uusi peli F1",
                            "  M_Parhaat: &Parhaat pelaajat",
                            "  M_Viiva: -",
                            "  M_Lopeta: &Lopeta",
                            "M_Nappulat: &Nappulat",
                            "  M_Tavalliset: &Tavalliset [x]",
                            "  M_Rimpula: &Bändi [ ]",
                            "  M_Poliitikot: &Poliitikot [ ]",
                            "M_Ohje: &Ohje",
                            "  M_Ohje1: Testaa nopeutesi joko klikkaamalla",
                            "  M_Ohje2: painikkeita tai painamalla numeroita 1-4.",
                            "    M_Kerpo: Kvikkari – tehneet Kvikkarin kehittäjät",
                        }));

        // The help lines do nothing.
        f.form->menuItem("M_Ohje1")->trigger();
        f.form->menuItem("M_Kerpo")->trigger();
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!f.probe().timer1().isEnabled());
    }

    // Which key presses which button, by what the keymap puts on the key;
    // the target is always 2. "letters" is a keymap as a virtual keyboard
    // uploads one, with letters on the top row's codes; with no keymap (as
    // on Wayland) only a key that produced the digit counts.
    void digitKeys_data()
    {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<int>("layout"); // the XKB group in the X11 key state
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<bool>("scores");
        QTest::addColumn<bool>("ends");

        const int shift = Qt::ShiftModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("us 2") << "us" << 0 << int(Qt::Key_2) << 0 << 11 << true << false;
        QTest::newRow("us shift+2") << "us" << 0 << int(Qt::Key_At) << shift << 11 << true << false;
        QTest::newRow("us 1 is wrong") << "us" << 0 << int(Qt::Key_1) << 0 << 10 << false << true;
        QTest::newRow("us shift+4 is wrong")
            << "us" << 0 << int(Qt::Key_Dollar) << shift << 13 << false << true;
        QTest::newRow("us keypad 2")
            << "us" << 0 << int(Qt::Key_2) << keypad << 88 << false << false;
        QTest::newRow("us keypad 1")
            << "us" << 0 << int(Qt::Key_1) << keypad << 87 << false << false;
        QTest::newRow("us keypad 2 as a move")
            << "us" << 0 << int(Qt::Key_Down) << 0 << 88 << false << false;
        QTest::newRow("us 5") << "us" << 0 << int(Qt::Key_5) << 0 << 14 << false << false;
        QTest::newRow("us letter") << "us" << 0 << int(Qt::Key_A) << 0 << 38 << false << false;
        QTest::newRow("fr é is 2") << "fr" << 0 << int(Qt::Key_Eacute) << 0 << 11 << true << false;
        QTest::newRow("fr shift+2") << "fr" << 0 << int(Qt::Key_2) << shift << 11 << true << false;
        QTest::newRow("fr & is 1, wrong")
            << "fr" << 0 << int(Qt::Key_Ampersand) << 0 << 10 << false << true;
        QTest::newRow("fr letter a") << "fr" << 0 << int(Qt::Key_A) << 0 << 24 << false << false;
        QTest::newRow("us,fr in fr é is 2")
            << "us,fr" << 1 << int(Qt::Key_Eacute) << 0 << 11 << true << false;
        QTest::newRow("ru shift+2")
            << "ru" << 0 << int(Qt::Key_QuoteDbl) << shift << 11 << true << false;
        QTest::newRow("letters t on 10")
            << "letters" << 0 << int(Qt::Key_T) << 0 << 10 << false << false;
        QTest::newRow("letters E on 11")
            << "letters" << 0 << int(Qt::Key_E) << shift << 11 << false << false;
        QTest::newRow("letters 2 on 38")
            << "letters" << 0 << int(Qt::Key_2) << 0 << 38 << true << false;
        QTest::newRow("none 2") << "" << 0 << int(Qt::Key_2) << 0 << 11 << true << false;
        QTest::newRow("none 2 without scan code")
            << "" << 0 << int(Qt::Key_2) << 0 << 0 << true << false;
        QTest::newRow("none letter on 11")
            << "" << 0 << int(Qt::Key_T) << 0 << 11 << false << false;
        QTest::newRow("none keypad 2")
            << "" << 0 << int(Qt::Key_2) << keypad << 88 << false << false;
    }
    void digitKeys()
    {
        QFETCH(QString, keymap);
        QFETCH(int, layout);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, scanCode);
        QFETCH(bool, scores);
        QFETCH(bool, ends);
        Fixture f;
        if (!keymap.isEmpty()) {
            xkb_keymap *map = m_keymaps.value(keymap);
            QVERIFY2(map, qPrintable(keymap));
            f.probe().useKeymap(map);
        }
        f.start();
        QVERIFY(f.tick());
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), quint32(scanCode),
                        0, quint32(layout) << 13, QString());
        QApplication::sendEvent(f.form.get(), &press);
        QCOMPARE(f.score(), scores ? 1 : 0);
        QCOMPARE(f.dialogs.messages.size(), ends ? 1 : 0);
    }

    void autoRepeatPressesAgain()
    {
        Fixture f;
        f.start();
        f.tick();
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QString("2"), repeat);
            QApplication::sendEvent(f.form.get(), &press);
        }
        QCOMPARE(f.score(), 3);
    }

    // Every press of the left button on a button of the chosen set counts,
    // the second press of a double-click too.
    void clicksAndDoubleClicks_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::newRow("plain") << "M_Tavalliset"
                               << "Nappi2";
        QTest::newRow("politicians") << "M_Poliitikot"
                                     << "PNappi2";
        QTest::newRow("band") << "M_Rimpula"
                              << "BNappi2";
    }
    void clicksAndDoubleClicks()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        Fixture f;
        f.form->menuItem(item)->trigger();
        f.start();
        f.tick();
        PictureBox *b = f.form->box(button);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(f.score(), 1);
        // A double-click: press, release, then the second press comes with
        // a double-click event; both halves are clicks.
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseDClick(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        QCOMPARE(f.score(), 3);
        // Where the box under the pointer changed between the clicks, the
        // second press comes as a double-click alone.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10),
                        b->mapToGlobal(QPointF(10, 10)), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(b, &dbl);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.score(), 4);
        QTest::mouseClick(b, Qt::RightButton);
        QTest::mouseDClick(b, Qt::RightButton);
        QCOMPARE(f.score(), 4);
        // A press that leaves the box before its release is no click.
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(f.score(), 4);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void inputDuringATickWaitsAndIsJudgedAgainstThatTarget()
    {
        Fixture f{Pace{}};
        f.start();
        f.target = 2;
        QVERIFY(f.tick());
        QVERIFY(f.probe().busyTime().isBusy());
        QTest::keyClick(f.form.get(), Qt::Key_2);
        QTest::mouseClick(f.box("Nappi2"), Qt::LeftButton);
        QCOMPARE(f.score(), 0);
        QVERIFY(!f.tick()); // no tick inside a tick
        f.passMs(500);
        QCOMPARE(f.score(), 0);
        QVERIFY(f.probe().busyTime().isBusy());
        // 300 steps of 0.5 ms and 995000 iterations of 1 us.
        f.passMs(644);
        QVERIFY(f.probe().busyTime().isBusy());
        f.target = 3; // the next tick's draw must not matter
        f.passMs(2);
        QVERIFY(!f.probe().busyTime().isBusy());
        QCOMPARE(f.score(), 2);
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!f.probe().timer1().isHeld());
    }

    // Clicks come from the window system to the top-level window; the one on
    // the raised part of a popping square belongs to that square, even
    // though it has come back down by the time the click is handled.
    void clickOnARaisedSquareDuringItsPop()
    {
        Fixture f{Pace{}};
        f.start();
        f.target = 3;
        QVERIFY(f.tick());
        f.passMs(75); // 150 steps of 0.5 ms: up by 150 twips, 10 px
        PictureBox *square = f.box("Nappi3");
        QCOMPARE(square->top(), 360 - 150);
        QWindow *window = f.form->windowHandle();
        QWidget *client = f.form->centralWidget();
        const QPoint above = client->mapTo(f.form.get(), QPoint(240 + 24, 24 - 3));
        const QPoint black = client->mapTo(f.form.get(), QPoint(200, 150));
        QTest::mouseClick(window, Qt::LeftButton, {}, above);
        // A click on the black presses nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, black);
        f.passMs(2000);
        QCOMPARE(square->top(), 360);
        QCOMPARE(f.score(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void inputHeldWhenTheProgramEndsIsDropped()
    {
        Fixture f{Pace{}};
        f.start();
        f.target = 1;
        f.tick();
        QTest::keyClick(f.form.get(), Qt::Key_3); // would end the game with a message
        f.form->close();
        f.passMs(2000);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    // The save at the program's end fails; behind its box nothing of the game
    // may run: no tick, no pop, no score message.
    void nothingRunsBehindTheLastSave_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringAPop");
        QTest::newRow("quit during a pop") << "quit" << true;
        QTest::newRow("quit between ticks") << "quit" << false;
        QTest::newRow("closed during a pop") << "close" << true;
        QTest::newRow("closed between ticks") << "close" << false;
        QTest::newRow("the last tick") << "last tick" << false;
    }
    void nothingRunsBehindTheLastSave()
    {
        QFETCH(QString, how);
        QFETCH(bool, duringAPop);
        Fixture f{Pace{}};
        blockSaving(f);
        f.start();
        f.target = 2;
        struct
        {
            bool timer = true, busy = true, ticked = true;
            int top = 0;
        } behind;
        int saveBoxes = 0;
        f.dialogs.onMessage = [&] {
            if (!f.dialogs.messages.last().startsWith("Tuloksia ei voitu tallentaa"))
                return; // the last game's score, before its save
            if (saveBoxes++ > 0)
                return; // a box behind the box: counted below
            behind.timer = f.probe().timer1().isEnabled();
            behind.busy = f.probe().busyTime().isBusy();
            behind.ticked = f.tick();
            behind.top = f.box("Nappi2")->top();
            f.passMs(3000);
            behind.top -= f.box("Nappi2")->top();
            QTest::keyClick(f.form.get(), Qt::Key_3); // a wrong press, were it seen
        };
        const int turns = how == "last tick" ? 200 : 1;
        for (int i = 0; i < turns; ++i) {
            QVERIFY(f.tick());
            if (i + 1 < turns || !duringAPop) {
                QTest::keyClick(f.form.get(), Qt::Key_2);
                f.passMs(2000);
            }
        }
        if (how == "quit")
            f.form->menuItem("M_Lopeta")->trigger();
        else if (how == "close")
            f.form->close();
        // The last tick ends the game as any game ends: its score comes first.
        const qsizetype first = how == "last tick" ? 1 : 0;
        if (first)
            QCOMPARE(f.dialogs.messages[0], QString("Pisteesi: 199"));
        QCOMPARE(f.dialogs.messages.size(), first + 1);
        QVERIFY2(f.dialogs.messages[first].startsWith("Tuloksia ei voitu tallentaa"),
                 qPrintable(f.dialogs.messages[first]));
        QVERIFY(!behind.timer);
        QVERIFY(!behind.busy);
        QVERIFY(!behind.ticked);
        QCOMPARE(behind.top, 0);
        QCOMPARE(f.box("Nappi2")->top(), 360); // a pop cut short leaves it at rest
        QVERIFY(!f.form->isVisible());
    }

    void scoreMessageInsideATickHoldsTheRest()
    {
        Fixture f{Pace{}};
        f.start();
        f.tick();
        f.passMs(2000);
        bool busyDuringMessage = true;
        f.dialogs.onMessage = [&] { busyDuringMessage = f.probe().busyTime().isBusy(); };
        f.tick(); // the first target was missed
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 0"}));
        QVERIFY(!busyDuringMessage);
        QVERIFY(f.probe().busyTime().isBusy()); // the pause still runs after the box
        QVERIFY(!f.probe().timer1().isEnabled());
        QVERIFY(f.box("Nappi2")->top() == 360); // nothing popped
    }

    void scoreLabels()
    {
        Fixture f;
        f.start();
        auto *label = f.form->findChild<QLabel *>("Pistelukema");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QString("0"));
        f.tick();
        QTest::keyClick(f.form.get(), Qt::Key_2);
        f.tick();
        QCOMPARE(label->text(), QString("1"));
        QCOMPARE(f.form->findChild<QLabel *>("Pisteotsikko")->text(), QString("Pisteet:"));
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
