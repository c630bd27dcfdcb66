/*
 * Carries a signal from its handler, where only async-signal-safe calls are allowed, over a socket
 * pair to a notifier in the event loop.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// Static, as a signal handler receives no object: written at 0, read at 1.
int TerminationSignals::s_fds[2] = { -1, -1 };

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Without the pair no handler is installed, and the signals keep their previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        if (::read(s_fds[1], &byte, 1) == 1)
            QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(sig, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // From here on such a signal ends the process at once.
    for (const int sig : { SIGTERM, SIGINT, SIGHUP })
        ::signal(sig, SIG_DFL);
}

void TerminationSignals::handler(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
}
