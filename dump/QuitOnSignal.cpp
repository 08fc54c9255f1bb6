#include "QuitOnSignal.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The write end, for the handler; only async-signal-safe calls touch it there.
volatile std::sig_atomic_t wakeFd = -1;
// The read end, for a write that waits on a slow reader.
int signalledFd = -1;
// Set by the handler: the byte in the pipe may have been taken by the event loop already.
volatile std::sig_atomic_t signalled = 0;

extern "C" void onSignal(int)
{
    const int saved = errno;
    signalled = 1;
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
    signalled = 0;
    wakeFd = fds_[1];
    signalledFd = fds_[0];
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
    for (const Previous& previous : previous_)
        ::sigaction(previous.signal, &previous.action, nullptr);
    notifier_.reset();
    wakeFd = -1;
    signalledFd = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

QuitOnSignal::Written QuitOnSignal::writeAll(int fd, std::string_view bytes)
{
    // With room to write, a pipe (or a socket, or a terminal) takes up to PIPE_BUF bytes without
    // blocking; a file takes all there is at once.
    struct stat st {};
    const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t chunk = file ? bytes.size() : PIPE_BUF;
    while (!bytes.empty()) {
        if (signalled)
            return Written::Interrupted;
        // The signal's byte ends the wait; the pipe is left for the event loop to drain.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {signalledFd, POLLIN, 0}};
        const nfds_t count = signalledFd >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Written::Failed;
        }
        if (count == 2 && (fds[1].revents & POLLIN))
            return Written::Interrupted;
        // A reader that went away or a full disk shows as the write's error.
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), chunk));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Written::Failed;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Written::All;
}
