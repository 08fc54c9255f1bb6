/*
 * Asks a URL for its roster again and again and hands what matters to the owner's attempt. One
 * single-shot timer drives both waits: when it fires, poll() begins a new poll if tries_ counts no
 * failures, and otherwise makes another try within the running one. The answer reaches onFetched,
 * which lets an unchanged roster pass or gives the result to runAttempt, whose outcome decides
 * whether the timer is armed again.
 */
#include "RosterPoller.h"

#include <algorithm>

namespace follow {

namespace {

using Clock = std::chrono::steady_clock;

// Below this a try would fail on a server that is merely busy.
constexpr std::chrono::milliseconds kShortestTry{200};

std::chrono::milliseconds untilThen(Clock::time_point then)
{
    // Rounds up, so 4.2 ms left gives 5 and not 4; a time already past gives 0.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(then - Clock::now()), std::chrono::milliseconds{0});
}

} // namespace

RosterPoller::RosterPoller(LoadAttempt attempt, QObject* parent) : QObject(parent), attempt_(std::move(attempt))
{
    next_.setSingleShot(true);
    // A poll a few milliseconds late costs nothing; a coarse timer lets the system batch wake-ups.
    next_.setTimerType(Qt::CoarseTimer);
    connect(&next_, &QTimer::timeout, this, &RosterPoller::poll);
    connect(&fetcher_, &fetch::Fetcher::finished, this, &RosterPoller::onFetched);
}

RosterPoller::~RosterPoller() = default;

void RosterPoller::setTiming(Timing timing)
{
    timing_ = timing;
    tries_.setRetries(timing.retries);
}

void RosterPoller::start(const QUrl& url)
{
    // Drops the old roster's body and validators, so the new URL is asked for unconditionally.
    stop();
    following_ = true;
    url_ = url;
    poll();
}

void RosterPoller::stop()
{
    tries_.reset();
    next_.stop();
    fetcher_.cancel();
    following_ = false;
    failedSinceGood_ = false;
    haveGood_ = false;
    good_ = {};
    url_.clear();
}

void RosterPoller::resume()
{
    if (!following_ || !tries_.resume())
        return;
    poll();
}

void RosterPoller::poll()
{
    if (!following_)
        return;
    const Clock::time_point now = Clock::now();
    // A retry keeps the first try's start, so that all tries of a poll share one end.
    if (tries_.failures() == 0)
        pollStarted_ = now;
    const Clock::time_point end = pollStarted_ + timing_.interval * 9 / 10;
    const int triesLeft = std::max(timing_.retries + 1 - tries_.failures(), 1);
    // With 5000 ms and 3 retries the first try gets 4500 / 4 = 1125 ms; the second, started at
    // 1125, gets 3375 / 3, again 1125.
    const auto share =
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>((end - now) / triesLeft), kShortestTry);
    tryEnds_ = now + share;
    fetcher_.fetch(url_, haveGood_ ? good_.validators : fetch::Validators{}, share);
}

void RosterPoller::onFetched(const fetch::FetchResult& result)
{
    if (!following_)
        return;
    const bool unchanged =
        result.outcome == fetch::FetchResult::Outcome::NotModified ||
        (haveGood_ && result.outcome == fetch::FetchResult::Outcome::Fetched && result.body == good_.body);
    if (unchanged && haveGood_) {
        if (!failedSinceGood_) {
            tries_.restart();
            scheduleNextPoll();
            return;
        }
        // A copy, because the attempt may call stop(), which empties good_ while the attempt still
        // reads its argument.
        fetch::FetchResult again = good_;
        again.fetchedAt = result.fetchedAt;
        runAttempt(again);
        return;
    }
    runAttempt(result);
}

void RosterPoller::runAttempt(const fetch::FetchResult& result)
{
    switch (tries_.run(this, [&] { return tryOnce(result); })) {
    case Retries::Next::Loaded:
        failedSinceGood_ = false;
        if (result.outcome == fetch::FetchResult::Outcome::Fetched) {
            good_ = result;
            haveGood_ = true;
        }
        // Armed before the signal, so that a slot calling stop() or start() has the last word.
        scheduleNextPoll();
        emit loaded();
        return;
    case Retries::Next::TryAgain:
        next_.start(std::max(untilThen(tryEnds_), std::chrono::milliseconds{1}));
        return;
    case Retries::Next::Failed:
        failedSinceGood_ = true;
        scheduleNextPoll();
        emit failed();
        return;
    case Retries::Next::Deferred:
    case Retries::Next::Abandoned:
        return;
    }
}

void RosterPoller::scheduleNextPoll()
{
    next_.start(untilThen(pollStarted_ + timing_.interval));
}

} // namespace follow
