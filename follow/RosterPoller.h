#pragma once

#include "FetchResult.h"
#include "Fetcher.h"
#include "Attempt.h"
#include "Retries.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

namespace follow {

// Follows a roster on the web by asking for it again every interval, with If-None-Match and
// If-Modified-Since from the last good response. A 304, or a body byte for byte the last good
// one, is no change: the owner's attempt doesn't run. Anything else runs it, given the fetch's
// result: the body to load, or the failure to show. As with RosterFollower, the attempt returns
// Loaded, Failed or Deferred; a failed one is tried again, fetch and all, up to `retries` more
// times, and only then does it count as failed. A deferred attempt runs again, with a fresh
// fetch, on resume().
//
// A poll and its retries end within nine tenths of its interval, so that a server that never
// answers is seen before the next poll is due: each try gets an equal share of what is left of
// that time, its wait for the answer's headers (and for the connection) cut to the share, though
// never below a fifth of a second; a try that fails sooner waits out its share before the next.
// The limit on the whole body stays as the fetcher has it, for a slow body that keeps coming.
//
// After a failure has counted, the next poll that finds the last good roster unchanged runs
// the attempt on that roster once more, so that the owner can take its failure mark away.
class RosterPoller : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds interval{5000};
        int retries = 3;
    };
    using LoadAttempt = std::function<Attempt(const fetch::FetchResult& fetched)>;

    explicit RosterPoller(LoadAttempt attempt, QObject* parent = nullptr);
    ~RosterPoller() override;

    void setTiming(Timing timing);
    // The fetcher's limits and trust, for the tests.
    [[nodiscard]] fetch::Fetcher& fetcher() { return fetcher_; }

    // Follows `url`, asking for it at once. The attempt may call stop() or start(); it must not
    // delete the poller.
    void start(const QUrl& url);
    void stop();
    [[nodiscard]] bool isFollowing() const { return following_; }
    [[nodiscard]] QUrl url() const { return url_; }
    // Runs the attempt that the owner deferred, if there is one.
    void resume();

signals:
    // An attempt (first or retry) loaded.
    void loaded();
    // An attempt and all its retries failed.
    void failed();

private:
    void poll();
    void onFetched(const fetch::FetchResult& result);
    void runAttempt(const fetch::FetchResult& result);
    void scheduleNextPoll();
    [[nodiscard]] Attempt tryOnce(const fetch::FetchResult& result) { return attempt_(result); }

    LoadAttempt attempt_;
    Timing timing_;
    fetch::Fetcher fetcher_;
    QTimer next_;
    QUrl url_;
    bool following_ = false;
    Retries tries_{timing_.retries};
    // A failure counted since the last good load.
    bool failedSinceGood_ = false;
    bool haveGood_ = false;
    fetch::FetchResult good_;
    // When the current poll began: the next one is due an interval later, retries or not.
    std::chrono::steady_clock::time_point pollStarted_;
    // When the running try's share of the poll ends; a failed try waits for it.
    std::chrono::steady_clock::time_point tryEnds_;
};

} // namespace follow
