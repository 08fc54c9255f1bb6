#include "RosterPoller.h"

#include <QPointer>

namespace follow {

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
}

void RosterPoller::start(const QUrl& url)
{
    stop();
    following_ = true;
    url_ = url;
    poll();
}

void RosterPoller::stop()
{
    ++generation_;
    next_.stop();
    fetcher_.cancel();
    following_ = false;
    deferred_ = false;
    failures_ = 0;
    failedSinceGood_ = false;
    haveGood_ = false;
    good_ = {};
    url_.clear();
}

void RosterPoller::resume()
{
    if (!following_ || !deferred_)
        return;
    deferred_ = false;
    failures_ = 0;
    poll();
}

void RosterPoller::poll()
{
    if (!following_)
        return;
    if (failures_ == 0)
        pollStarted_ = std::chrono::steady_clock::now();
    fetcher_.fetch(url_, haveGood_ ? good_.validators : fetch::Validators{});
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
            failures_ = 0;
            scheduleNextPoll();
            return;
        }
        fetch::FetchResult again = good_;
        again.fetchedAt = result.fetchedAt;
        runAttempt(again);
        return;
    }
    runAttempt(result);
}

void RosterPoller::runAttempt(const fetch::FetchResult& result)
{
    const QPointer<RosterPoller> self(this);
    const unsigned generation = generation_;
    const Attempt outcome = attempt_(result);
    if (!self || generation != generation_)
        return;

    switch (outcome) {
    case Attempt::Loaded:
        failures_ = 0;
        failedSinceGood_ = false;
        if (result.outcome == fetch::FetchResult::Outcome::Fetched) {
            good_ = result;
            haveGood_ = true;
        }
        scheduleNextPoll();
        emit loaded();
        return;
    case Attempt::Deferred:
        deferred_ = true;
        return;
    case Attempt::Failed:
        if (failures_ < timing_.retries) {
            // An eighth of the interval, then a quarter, then a half.
            const auto pause = timing_.interval / (std::chrono::milliseconds::rep{8} >> std::min(failures_, 3));
            ++failures_;
            next_.start(std::max(pause, std::chrono::milliseconds{1}));
            return;
        }
        failures_ = 0;
        failedSinceGood_ = true;
        scheduleNextPoll();
        emit failed();
        return;
    }
}

void RosterPoller::scheduleNextPoll()
{
    const auto due = pollStarted_ + timing_.interval;
    const auto now = std::chrono::steady_clock::now();
    next_.start(due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now)
                          : std::chrono::milliseconds{0});
}

} // namespace follow
