#pragma once

#include <QSocketNotifier>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

// Turns the given signals into a quit of the running event loop, once the event
// loop gets to it: whatever runs when the signal arrives finishes first. The
// handler only writes a byte into a pipe that the event loop watches.
// One at a time; the signals get their earlier handling back on destruction.
class QuitOnSignal {
public:
    explicit QuitOnSignal(std::initializer_list<int> signalNumbers);
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;
    ~QuitOnSignal();

    enum class Written { All, Failed, Interrupted };
    // Writes all of `bytes` to `fd` as its reader takes them, but waits for a reader that has
    // stopped reading only until one of the signals comes (Interrupted; the quit follows on the
    // event loop). Without a QuitOnSignal it waits as long as the reader makes it.
    [[nodiscard]] static Written writeAll(int fd, std::string_view bytes);

private:
    struct Previous;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Previous> previous_;
};
