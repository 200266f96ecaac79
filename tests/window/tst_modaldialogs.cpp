/*
 * Checks that the game's message box and name box open with Finnish button texts, the expected
 * title, at least a set width, and centred over the game window. whileOpen queues a zero-delay
 * timer and then calls show. The timer fires inside the box's own modal event loop, records the
 * active modal widget's title, visible button texts and frame geometry, then presses Escape so the
 * box closes and show returns. The button texts depend on the Finnish Qt texts that initTestCase
 * checks first.
 */
#include "modaldialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// What whileOpen records from the box; everything stays default (empty title, no buttons, null
// rect) if no modal widget was active when the timer fired.
struct Seen
{
    QString title;
    QStringList buttons;
    QRect geometry;
};

// Runs `show` and, once its box is open, notes what it looks like and
// answers it with Escape.
Seen whileOpen(const std::function<void()> &show)
{
    Seen seen;
    // A zero-delay single shot runs only when an event loop turns, and the first loop to turn is
    // the box's modal loop inside show, so the box is already open here; seen is captured by
    // reference because show blocks until the box closes.
    QTimer::singleShot(0, [&seen] {
        QWidget *box = QApplication::activeModalWidget();
        // With no modal widget open, nothing is recorded and no key is pressed.
        if (!box)
            return;
        seen.title = box->windowTitle();
        // Only visible buttons are listed, in the order findChildren returns them.
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
            if (b->isVisible())
                seen.buttons << b->text();
        seen.geometry = box->frameGeometry();
        // Escape rejects the box and ends its modal loop; for the name box this is the cancel
        // path, which gives the empty answer checked below.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    show();
    return seen;
}
} // namespace

class TestModalDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Installed with the game, as its Depends say.
        QVERIFY(ModalDialogs::useFinnishQtTexts());
        // Qt's own word is the short "Peru"; the name box says it in full.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Peru"));
    }

    void boxesAreFinnishExactlyTitledWideAndCentred()
    {
        QMainWindow game(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        game.setWindowTitle("Kvikkari");
        game.setGeometry(150, 130, 454, 276);
        game.show();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        ModalDialogs dialogs;

        // The message box takes the game window's title rather than a text of its own.
        const Seen message = whileOpen([&] { dialogs.message(&game, "Pisteesi: 7"); });
        QCOMPARE(message.title, QString("Kvikkari"));
        QCOMPARE(message.buttons, QStringList({"OK"}));
        QVERIFY2(message.geometry.width() >= 200,
                 qPrintable(QString::number(message.geometry.width())));
        // Centred means the box's and the game's frame centres differ by at most 2 pixels, x and y
        // distances summed.
        QVERIFY((message.geometry.center() - game.frameGeometry().center()).manhattanLength() <= 2);

        // Only a real return from input overwrites this, so the empty comparison below shows that
        // input returned an empty string after Escape.
        QString answer = "not asked";
        const Seen input = whileOpen(
            [&] { answer = dialogs.input(&game, "Nimesi?", "Olet yksi parhaista!", QString()); });
        QCOMPARE(input.title, QString("Olet yksi parhaista!"));
        QCOMPARE(input.buttons, QStringList({"OK", "Peruuta"}));
        QVERIFY2(input.geometry.width() >= 280,
                 qPrintable(QString::number(input.geometry.width())));
        QVERIFY((input.geometry.center() - game.frameGeometry().center()).manhattanLength() <= 2);
        QCOMPARE(answer, QString());
    }
};

QTEST_MAIN(TestModalDialogs)
#include "tst_modaldialogs.moc"
