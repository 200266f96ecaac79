#include "formfixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

namespace {
QKeyEvent digitEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode)
{
    return QKeyEvent(type, key, mods, scanCode, 0, 0, QString());
}
} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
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
        QVERIFY(!w.timer1()->isEnabled());
        // The squares stand at their layout places below the menu bar.
        const int menuHeight = w.menuBar()->height();
        QCOMPARE(f.box("Nappi1")->geometry(), QRect(80, 24, 49, 49));
        QCOMPARE(f.box("Nappi4")->mapTo(&w, QPoint(0, 0)), QPoint(320, 24 + menuHeight));
        QCOMPARE(f.box("Nappi3")->backColor(), QColor(0, 255, 0));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("checked"); // -1: not checkable

        QTest::newRow("peli") << "M_Peli"
                              << "&Peli"
                              << "" << -1;
        QTest::newRow("aloita") << "M_Aloita"
                                << "&Aloita uusi peli"
                                << "F1" << -1;
        QTest::newRow("parhaat") << "M_Parhaat"
                                 << "&Parhaat pelaajat"
                                 << "" << -1;
        QTest::newRow("lopeta") << "M_Lopeta"
                                << "&Lopeta"
                                << "" << -1;
        QTest::newRow("nappulat") << "M_Nappulat"
                                  << "&Nappulat"
                                  << "" << -1;
        QTest::newRow("tavalliset") << "M_Tavalliset"
                                    << "&Tavalliset"
                                    << "" << 1;
        QTest::newRow("rimpula") << "M_Rimpula"
                                 << "&Bändi"
                                 << "" << 0;
        QTest::newRow("poliitikot") << "M_Poliitikot"
                                    << "&Poliitikot"
                                    << "" << 0;
        QTest::newRow("ohje") << "M_Ohje"
                              << "&Ohje"
                              << "" << -1;
        QTest::newRow("ohje1") << "M_Ohje1"
                               << "Testaa nopeutesi joko klikkaamalla"
                               << "" << -1;
        QTest::newRow("ohje2") << "M_Ohje2"
                               << "painikkeita tai painamalla numeroita 1-4."
                               << "" << -1;
    }
    void menus()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(int, checked);
        Fixture f;
        QAction *a = f.form->menuItem(name);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(), shortcut);
        QCOMPARE(a->isCheckable() ? int(a->isChecked()) : -1, checked);
    }

    void menuStructure()
    {
        Fixture f;
        const QList<QAction *> bar = f.form->menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        QStringList peli;
        for (QAction *a : f.form->menuItem("M_Peli")->menu()->actions())
            peli << (a->isSeparator() ? "-" : a->objectName());
        QCOMPARE(peli, QStringList({"M_Aloita", "M_Parhaat", "-", "M_Lopeta"}));
        QMenu *sub = f.form->menuItem("M_Ohje2")->menu();
        QVERIFY(sub);
        QCOMPARE(sub->actions().size(), 1);
        QVERIFY(!sub->actions().first()->text().isEmpty());
        // The help lines do nothing.
        f.form->menuItem("M_Ohje1")->trigger();
        sub->actions().first()->trigger();
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!f.form->timer1()->isEnabled());
    }

    // Which main-row key presses which button; the target is always 2.
    void digitKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<bool>("scores");
        QTest::addColumn<bool>("ends");

        QTest::newRow("2") << int(Qt::Key_2) << 0 << 11 << true << false;
        QTest::newRow("2 without scan code") << int(Qt::Key_2) << 0 << 0 << true << false;
        QTest::newRow("shift+2 as @")
            << int(Qt::Key_At) << int(Qt::ShiftModifier) << 11 << true << false;
        QTest::newRow("shift+2 as quote")
            << int(Qt::Key_QuoteDbl) << int(Qt::ShiftModifier) << 11 << true << false;
        QTest::newRow("1 is wrong") << int(Qt::Key_1) << 0 << 10 << false << true;
        QTest::newRow("shift+4 is wrong")
            << int(Qt::Key_Dollar) << int(Qt::ShiftModifier) << 13 << false << true;
        QTest::newRow("keypad 2 does nothing")
            << int(Qt::Key_2) << int(Qt::KeypadModifier) << 88 << false << false;
        QTest::newRow("keypad 1 does nothing")
            << int(Qt::Key_1) << int(Qt::KeypadModifier) << 87 << false << false;
        QTest::newRow("5 does nothing") << int(Qt::Key_5) << 0 << 14 << false << false;
        QTest::newRow("letter does nothing") << int(Qt::Key_A) << 0 << 38 << false << false;
    }
    void digitKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, scanCode);
        QFETCH(bool, scores);
        QFETCH(bool, ends);
        Fixture f;
        f.start();
        QVERIFY(f.tick());
        QKeyEvent press =
            digitEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), quint32(scanCode));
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

    void clickVersusDoubleClick()
    {
        Fixture f;
        f.start();
        f.tick();
        QTest::mouseClick(f.box("Nappi2"), Qt::LeftButton);
        QCOMPARE(f.score(), 1);
        // A double-click: press, release, then the second press arrives as a
        // double-click event; only the first half is a click.
        QTest::mouseClick(f.box("Nappi2"), Qt::LeftButton);
        QTest::mouseDClick(f.box("Nappi2"), Qt::LeftButton);
        QTest::mouseRelease(f.box("Nappi2"), Qt::LeftButton);
        QCOMPARE(f.score(), 2);
        QTest::mouseClick(f.box("Nappi2"), Qt::RightButton);
        QCOMPARE(f.score(), 2);
        // A press that leaves the box before its release is no click.
        QTest::mousePress(f.box("Nappi2"), Qt::LeftButton);
        QTest::mouseRelease(f.box("Nappi2"), Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(f.score(), 2);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void inputDuringATickWaitsAndIsJudgedAgainstThatTarget()
    {
        Fixture f{Pace{}};
        f.start();
        f.target = 2;
        QVERIFY(f.tick());
        QVERIFY(f.form->busyTime().isBusy());
        QTest::keyClick(f.form.get(), Qt::Key_2);
        QTest::mouseClick(f.box("Nappi2"), Qt::LeftButton);
        QCOMPARE(f.score(), 0);
        QVERIFY(!f.tick()); // no tick inside a tick
        f.passMs(500);
        QCOMPARE(f.score(), 0);
        QVERIFY(f.form->busyTime().isBusy());
        // 300 steps of 0.5 ms and 995000 iterations of 1 us.
        f.passMs(644);
        QVERIFY(f.form->busyTime().isBusy());
        f.target = 3; // the next tick's draw must not matter
        f.passMs(2);
        QVERIFY(!f.form->busyTime().isBusy());
        QCOMPARE(f.score(), 2);
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!f.form->timer1()->isHeld());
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
        // A folder where the file must go makes the save fail, even as root.
        QFile::remove(f.scoreFile());
        QVERIFY(QDir(f.dir.path()).mkpath("Parhaat.txt"));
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
            behind.timer = f.form->timer1()->isEnabled();
            behind.busy = f.form->busyTime().isBusy();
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
        f.dialogs.onMessage = [&] { busyDuringMessage = f.form->busyTime().isBusy(); };
        f.tick(); // the first target was missed
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 0"}));
        QVERIFY(!busyDuringMessage);
        QVERIFY(f.form->busyTime().isBusy()); // the pause still runs after the box
        QVERIFY(!f.form->timer1()->isEnabled());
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
