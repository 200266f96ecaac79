#pragma once

#include "dialogs.h"
#include "form1.h"
#include "picturebox.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// Answers the modal boxes without showing them.
class ScriptedDialogs : public Dialogs
{
public:
    QStringList messages;
    QStringList answers; // names typed into input boxes, in order
    QStringList prompts; // "prompt|title|default" of each input box shown
    std::function<void()> onMessage;

    void message(QWidget *, const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    QString input(QWidget *, const QString &prompt, const QString &title,
                  const QString &defaultText) override
    {
        prompts << prompt + "|" + title + "|" + defaultText;
        return answers.isEmpty() ? QString() : answers.takeFirst();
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

    void start() { form->menuItem("M_Aloita")->trigger(); }
    bool tick() { return form->timer1()->fireNow(); }
    void passMs(qint64 ms) { passNs(ms * 1000000); }
    void passNs(qint64 ns)
    {
        now += ns;
        form->busyTime().advance();
    }
    int score() { return form->turns().pisteet(); }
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
