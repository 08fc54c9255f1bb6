#pragma once

#include <QByteArray>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace follow {

// One inotify instance, read on the event loop: the kernel's word on what changed at the watched
// paths. Paths are bytes, as the file system knows them, so that any name can be watched.
class Inotify {
public:
    struct Event {
        int watch = -1;
        std::uint32_t mask = 0;
        // The entry's name when the watch is on a folder; empty for the watched node itself.
        QByteArray name;
    };
    // Called with every event that could be read at once, so that a burst is handled together.
    using Handler = std::function<void(const std::vector<Event>& events)>;

    struct Added {
        int watch = -1;
        int error = 0; // errno when there is no watch
    };

    explicit Inotify(Handler handler);
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;
    ~Inotify();

    // False when the kernel gave no instance (too many of them, say); openError() says why.
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int openError() const { return openError_; }

    // Watches what `path` leads to now (a symbolic link is followed) for the events in `mask`.
    [[nodiscard]] Added add(const QByteArray& path, std::uint32_t mask);
    // A watch that the kernel has dropped already is no error.
    void remove(int watch);

private:
    void readEvents();

    Handler handler_;
    int fd_ = -1;
    int openError_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace follow
