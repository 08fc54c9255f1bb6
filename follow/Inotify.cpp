/*
 * Brings the kernel's file events onto the event loop. A socket notifier calls readEvents when the
 * descriptor has data; that empties it, unpacks the records and hands them to the handler as one
 * batch. If the descriptor can't be opened, the errno is kept and add() answers with it.
 */
#include "Inotify.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace follow {

Inotify::Inotify(Handler handler) : handler_(std::move(handler))
{
    // Non-blocking, so that the loop in readEvents ends when nothing is left instead of stalling
    // the event loop.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

Inotify::~Inotify()
{
    // The notifier must go before the descriptor it watches is closed.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

Inotify::Added Inotify::add(const QByteArray& path, std::uint32_t mask)
{
    if (fd_ < 0)
        return {-1, openError_};
    const int watch = ::inotify_add_watch(fd_, path.constData(), mask);
    return watch >= 0 ? Added{watch, 0} : Added{-1, errno};
}

void Inotify::remove(int watch)
{
    if (fd_ >= 0 && watch >= 0)
        ::inotify_rm_watch(fd_, watch);
}

void Inotify::readEvents()
{
    // Aligned as the kernel writes the records; room for many at once.
    alignas(inotify_event) std::array<char, 16 * 1024> buffer;
    std::vector<Event> events;
    for (;;) {
        const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            inotify_event header;
            std::memcpy(&header, buffer.data() + at, sizeof header);
            const char* name = buffer.data() + at + sizeof header;
            // The name is padded with NULs to the record's length.
            events.push_back(
                {header.wd, header.mask, header.len ? QByteArray(name, qstrnlen(name, header.len)) : QByteArray()});
            // Records vary in length: a 16-byte header with a 16-byte padded name puts the next
            // one 32 bytes on.
            at += static_cast<ssize_t>(sizeof header + header.len);
        }
    }
    if (!events.empty())
        handler_(events);
}

} // namespace follow
