/*
 * Turns termination signals into the Received signal. The handler writes each signal number as one
 * byte into a non-blocking pipe, and a notifier on the read end calls Drain on the event loop. The
 * pipe is global state, so only the object that created it installs the handlers and later closes
 * it.
 */
#include "platform/HxuTermSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int WatchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

int GPipe[2] = {-1, -1};

void DefaultActions()
{
    for (const int Signal : WatchedSignals)
        std::signal(Signal, SIG_DFL);
}

extern "C" void OnTerminationSignal(int Signal)
{
    const int SavedErrno = errno;
    const unsigned char Number = static_cast<unsigned char>(Signal);
    if (::write(GPipe[1], &Number, 1) < 0) {
        // a full pipe already holds a request to close
    }
    errno = SavedErrno;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject *Parent) : QObject(Parent)
{
    if (GPipe[0] >= 0 || ::pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::Drain);
    struct sigaction Action = {};
    Action.sa_handler = OnTerminationSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : WatchedSignals)
        ::sigaction(Signal, &Action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    if (!FNotifier)
        return;
    DefaultActions();
    delete FNotifier;
    ::close(GPipe[0]);
    ::close(GPipe[1]);
    GPipe[0] = GPipe[1] = -1;
}

void TTerminationSignals::Drain()
{
    unsigned char Number = 0;
    int Last = 0;
    // Reads until the pipe is empty and keeps only the last number. No signal has the number 0, so
    // 0 means nothing was read.
    while (::read(GPipe[0], &Number, 1) == 1)
        Last = Number;
    if (Last == 0)
        return;
    DefaultActions();
    emit Received(Last);
}
