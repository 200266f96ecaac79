#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

// The program's own lines on standard error, caught while this lives. They are written straight to
// the file descriptor, past Qt's message handler, so QTest::ignoreMessage cannot see them.
class CapturedStderr
{
public:
    CapturedStderr() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    CapturedStderr(const CapturedStderr &) = delete;
    CapturedStderr &operator=(const CapturedStderr &) = delete;
    ~CapturedStderr()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }

    // The lines caught so far that match `pattern`; standard error goes back where it was.
    QStringList lines(const QRegularExpression &pattern)
    {
        restore();
        QStringList found;
        if (!m_file)
            return found;
        std::rewind(m_file);
        char buffer[4096];
        QByteArray all;
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            all.append(buffer, qsizetype(n));
        for (const QByteArray &line : all.split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            if (pattern.match(text).hasMatch())
                found << text;
        }
        return found;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::FILE *m_file;
    int m_saved = -1;
};
