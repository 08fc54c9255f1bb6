/*
 * Turns chosen POSIX signals into an orderly quit of the Qt event loop: the handler only writes a
 * byte to a pipe, and a socket notifier on the read end drains it and calls quit from ordinary
 * code. The write end sits in one process-wide variable, so one object at a time can be served.
 * The pipe has to exist before a handler is installed.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// The write end, for the handler; only async-signal-safe calls touch it there.
volatile std::sig_atomic_t wakeFd = -1;

extern "C" void onSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this one loses nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd, &byte, 1);
    errno = saved;
}

} // namespace

struct QuitOnSignal::Previous {
    int signal;
    struct sigaction action;
};

QuitOnSignal::QuitOnSignal(std::initializer_list<int> signalNumbers)
{
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    wakeFd = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char bytes[16];
        while (::read(fds_[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : signalNumbers) {
        Previous previous{signal, {}};
        if (::sigaction(signal, &action, &previous.action) == 0)
            previous_.push_back(previous);
    }
}

QuitOnSignal::~QuitOnSignal()
{
    // The earlier handlers come back before the pipe closes, so a later signal does not write to a
    // closed descriptor.
    for (const Previous& previous : previous_)
        ::sigaction(previous.signal, &previous.action, nullptr);
    notifier_.reset();
    wakeFd = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
}
