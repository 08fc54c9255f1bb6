#pragma once

#include "Attempt.h"

#include <QObject>

#include <functional>

namespace follow {

// One round of tries of a reload, as the follower and the poller run it: an attempt that fails is
// tried again up to `retries` more times before the round counts as failed, and one that the
// owner can't run now waits, deferred, for resume. When to try again is the caller's, who knows
// what the attempt waits for (a file going quiet, the rest of a poll's interval).
class Retries {
public:
    // What the caller does after one try.
    enum class Next {
        Loaded,
        // Try again later: the round is not over.
        TryAgain,
        // The owner will say when it can run the attempt (resume).
        Deferred,
        // This try and all the round's tries before it failed.
        Failed,
        // The attempt started or stopped its caller: nothing more is done for it.
        Abandoned,
    };

    explicit Retries(int retries = 3) : retries_(retries) {}

    void setRetries(int retries) { retries_ = retries; }
    // A full round of tries again, for a new version.
    void restart() { failures_ = 0; }
    // Forgets the round and any deferred attempt; a try running now is abandoned.
    void reset()
    {
        ++generation_;
        failures_ = 0;
        deferred_ = false;
    }
    [[nodiscard]] bool isDeferred() const { return deferred_; }
    // How many tries of this round have failed so far.
    [[nodiscard]] int failures() const { return failures_; }
    // Takes the deferred attempt up again with a full round; false when there was none.
    [[nodiscard]] bool resume()
    {
        if (!deferred_)
            return false;
        deferred_ = false;
        failures_ = 0;
        return true;
    }

    // Runs one try. `caller` is the object whose start() or stop() the attempt may call, and
    // which it may not delete; either ends the try as Abandoned.
    [[nodiscard]] Next run(QObject* caller, const std::function<Attempt()>& attempt);

private:
    int retries_;
    int failures_ = 0;
    bool deferred_ = false;
    // Counts reset(), so that an attempt that called it is not acted on.
    unsigned generation_ = 0;
};

} // namespace follow
