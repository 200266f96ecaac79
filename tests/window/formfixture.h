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
