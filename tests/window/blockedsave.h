#pragma once

#include "formfixture.h"

#include <QDir>
#include <QFile>

// Makes the window's next save fail, even as root: a folder stands where the new file must go.
inline void blockSaving(Fixture &f)
{
    QFile::remove(f.scoreFile());
    QVERIFY(QDir(f.dir.path()).mkpath("Parhaat.txt"));
}

// Takes the folder away again, so the next save goes through.
inline void unblockSaving(Fixture &f)
{
    QVERIFY(QDir(f.dir.path()).rmdir("Parhaat.txt"));
}
