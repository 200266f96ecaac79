#include "signalwatcher.h"

#include "diagnostics.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t writeFd = -1;

void onSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Non-blocking: when the pipe is full the reader is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalWatcher::SignalWatcher(const QList<int> &signalNumbers, QObject *parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        Diagnostics::warn(
            QStringLiteral("cannot watch for signals: %1").arg(Diagnostics::systemError(errno)));
        return;
    }
    m_readFd = fds[0];
    writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);

    for (int number : signalNumbers) {
        // A signal ignored by whoever started us stays ignored: "nohup kvikkari" must outlive its
        // terminal, and a game started in the background of a script ignores the script's Ctrl+C.
        struct sigaction current = {};
        if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        Installed installed{number, {}};
        if (::sigaction(number, &action, &installed.previous) == 0)
            m_installed.append(installed);
    }
}

SignalWatcher::~SignalWatcher()
{
    for (const Installed &installed : std::as_const(m_installed))
        ::sigaction(installed.number, &installed.previous, nullptr);
    if (m_readFd >= 0) {
        delete m_notifier;
        ::close(writeFd);
        writeFd = -1;
        ::close(m_readFd);
    }
}

void SignalWatcher::readPipe()
{
    unsigned char numbers[64];
    ssize_t n;
    while ((n = ::read(m_readFd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(numbers[i]);
    }
}
