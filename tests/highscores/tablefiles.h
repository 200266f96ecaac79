/*
 * Builds the tables and file bytes that the tests of the table's file compare against, and gives
 * each test a temporary folder to write into. goodFile() holds the ten names followed by the ten
 * score lines, and the helpers turn tables into lists of names and scores so whole tables compare
 * at once.
 */
#pragma once

#include "highscoretable.h"
#include "tablecontents.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The tables and files the tests of the table's file are built from.

inline const QStringList someNames{QStringLiteral("Tuuli"),  QStringLiteral("Salama"),
                                   QStringLiteral("Kärppä"), QStringLiteral("Vikkelä"),
                                   QStringLiteral("Kipinä"), QStringLiteral("Räpsy"),
                                   QStringLiteral("Sisu"),   QStringLiteral("Hippu"),
                                   QStringLiteral("Nopsa"),  QStringLiteral("Myrsky")};
inline const QList<int> someScores{250, 220, 190, 160, 135, 110, 90, 70, 50, 30};

// Every line, the last one included, ends with eol, so by default the file ends in CRLF.
inline QByteArray linesOf(const QStringList &lines, const QByteArray &eol = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + eol;
    return bytes;
}

inline QStringList scoreLines(const QList<int> &scores)
{
    QStringList lines;
    for (int score : scores)
        lines << HighScoreTable::scoreText(score);
    return lines;
}

inline QByteArray goodFile(const QByteArray &eol = "\r\n")
{
    return linesOf(someNames + scoreLines(someScores), eol);
}

// The good file with line `number` (1-based) replaced.
inline QByteArray goodFileWith(int number, const QByteArray &line)
{
    // Splitting the CRLF file at LF leaves a CR on each piece and an empty last piece, so the new
    // line gets its CR back; goodFileWith(12, "x") turns the second score line into x.
    QList<QByteArray> lines = goodFile().split('\n');
    lines[number - 1] = line + '\r';
    return lines.join('\n');
}

inline QStringList namesOf(const HighScoreTable &table)
{
    QStringList names;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        names << table.name(i);
    return names;
}

inline HighScoreTable tableOf(const QStringList &names, const QList<int> &scores)
{
    HighScoreTable table;
    // value() gives an empty name and a score of 0 past the end of a shorter list.
    for (int i = 0; i < HighScoreTable::Size; ++i)
        table.set(i, names.value(i), scores.value(i));
    return table;
}

// A fresh folder for every test function (made in init(), removed in cleanup()), where the
// table's file is written and read back.
class PlayFolder
{
protected:
    // Empty between tests; reset() removes the folder and everything in it.
    std::optional<QTemporaryDir> m_dir;

    void makeFolder()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }
    void removeFolder() { m_dir.reset(); }

    QString path(const QString &name = QStringLiteral("Parhaat.txt")) const
    {
        return m_dir->filePath(name);
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        // A failed QVERIFY or QCOMPARE here returns only from this helper, recording the failure
        // for the test.
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // A file that cannot be read yields its error text in angle brackets, so a comparison with
        // the expected bytes fails and shows why.
        if (!f.open(QIODevice::ReadOnly))
            return "<" + f.errorString().toUtf8() + ">";
        return f.readAll();
    }
    QStringList entries() const
    {
        // Hidden entries are included and the list is sorted, so comparisons do not depend on the
        // order the directory lists them in.
        QStringList names =
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
};
