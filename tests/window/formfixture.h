#pragma once

#include "dialogs.h"
#include "form1.h"
#include "form1probe.h"
#include "picturebox.h"

#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// A real modal box, as far as the window system is concerned: while it is
// open it blocks the game window. It notes the keys that reach it.
class KeyNotingBox : public QDialog
{
public:
    KeyNotingBox(QWidget *parent, QStringList &keys) : QDialog(parent), m_keys(keys)
    {
        setModal(true);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_keys << QKeySequence(event->key()).toString();
    }

private:
    QStringList &m_keys;
};

// Answers the modal boxes without waiting for a player. With `realBoxes`
// each box opens for real and handles what is already waiting for it before
// it is answered, as the game's boxes do in their own event loop.
class ScriptedDialogs : public Dialogs
{
public:
    QStringList messages;
    QStringList answers; // names typed into input boxes, in order
    QStringList prompts; // "prompt|title|default" of each input box shown
    std::function<void()> onMessage;
    bool realBoxes = false;
    QStringList boxKeys; // keys that reached an open box

    void message(QWidget *parent, const QString &text) override
    {
        messages << text;
        if (realBoxes)
            openBox(parent);
        if (onMessage)
            onMessage();
    }
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override
    {
        prompts << prompt + "|" + title + "|" + defaultText;
        if (realBoxes)
            openBox(parent);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

private:
    void openBox(QWidget *parent)
    {
        KeyNotingBox box(parent, boxKeys);
        box.show();
        QCoreApplication::sendPostedEvents();
    }
};

// A window whose clock only moves when the test moves it, and whose targets
// the test chooses.
struct Fixture
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir; // the play folder, holding the high-score file
    qint64 now = 0;
    int target = 2;
    std::unique_ptr<Form1> form;

    explicit Fixture(Pace pace = Pace{0, 0}, const QByteArray &table = {},
                     MusicControl *music = nullptr)
    {
        if (!table.isNull()) {
            QFile file(scoreFile());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(table) == table.size());
        }
        Form1Services s;
        s.scoreFile = scoreFile();
        s.music = music;
        s.dialogs = &dialogs;
        s.pace = pace;
        s.clock = [this] { return now; };
        s.draw = [this] { return target; };
        form = std::make_unique<Form1>(s);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    QString scoreFile() const { return dir.filePath("Parhaat.txt"); }
    QByteArray savedTable() const
    {
        QFile file(scoreFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The game behind the window, and the steps that stand in for waiting.
    Form1Probe probe() const { return Form1Probe(*form); }
    void start() { form->menuItem("M_Aloita")->trigger(); }
    bool tick() { return probe().tickNow(); }
    void passMs(qint64 ms) { passNs(ms * 1000000); }
    void passNs(qint64 ns)
    {
        now += ns;
        probe().catchUp();
    }
    int score() { return probe().turns().pisteet(); }
    PictureBox *box(const char *name) { return form->box(QLatin1String(name)); }
};

// A table file: names then scores, CR LF.
inline QByteArray tableFile(const QStringList &names, const QList<int> &scores)
{
    QByteArray out;
    for (const QString &n : names)
        out += n.toUtf8() + "\r\n";
    for (int s : scores)
        out += " " + QByteArray::number(s) + " \r\n";
    return out;
}

// A full table of ten names, with room below every score.
inline const QStringList Names{"Aino", "Eino",  "Helmi", "Toivo", "Lyyli",
                               "Onni", "Siiri", "Väinö", "Elli",  "Urho"};
inline const QList<int> Scores{90, 80, 70, 60, 50, 40, 30, 20, 10, 5};

// Plays a game that scores `points` and then ends on a wrong press.
inline void scoreAndEnd(Fixture &f, int points)
{
    f.start();
    f.target = 1;
    f.tick();
    for (int i = 0; i < points; ++i)
        QTest::keyClick(f.form.get(), Qt::Key_1);
    QTest::keyClick(f.form.get(), Qt::Key_2);
}
