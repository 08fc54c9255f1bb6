#pragma once

#include "Attempt.h"
#include "Fetcher.h"
#include "LiveSession.h"
#include "LoadError.h"
#include "LoadResult.h"
#include "RosterFollower.h"
#include "RosterPoller.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roster {
class RosterReader;
}

namespace follow {

// The live session of both programs: follows a roster file as a server rewrites it, or polls an
// address, loads each new version off-screen, judges it (loaded, a server with nobody online,
// failed) and tells its owner what counts. A loaded attempt is set against the session's last
// good load; an attempt whose retries all fail, or a file written in place that never goes quiet
// enough to be read whole, is a failure, told once until the outcome changes (a load, or a
// failure of another kind or cause). After each load the memory it no longer needs goes back to
// the system. What the owner does with it (the window's rows and box, the dump's records) is
// the owner's.
class LiveLoop : public QObject {
    Q_OBJECT
public:
    // Whoever shows what the session finds.
    class Owner {
    public:
        Owner() = default;
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        virtual ~Owner() = default;

        // Whether a load may be shown now; when not, it waits for resume().
        [[nodiscard]] virtual bool readyForLoad() { return true; }
        // Rows of the last good load that are marked, for the next load to carry over.
        [[nodiscard]] virtual std::vector<std::size_t> marks() const { return {}; }
        // Another roster is followed: the next good load is a first one again.
        virtual void sessionStarted() {}
        // A load that counts, set against the last good one. The owner may stop the loop here. The
        // session keeps a share of it as the last good load: an owner that keeps the load keeps
        // that share, so that the rows are held once.
        virtual void loaded(LiveSession::SharedLoad load, const LiveSession::Reload& reload) = 0;
        // A failure that counts, told once until the outcome changes. The owner may stop the loop.
        virtual void failed(roster::LoadResult failure) = 0;
    };

    // Every load goes through `document`.
    LiveLoop(Owner& owner, roster::RosterReader& document, QObject* parent = nullptr);
    ~LiveLoop() override;

    void setTiming(RosterFollower::Timing timing) { follower_.setTiming(timing); }
    void setPollTiming(RosterPoller::Timing timing) { poller_.setTiming(timing); }
    // Whom the polls over https trust, and their limits; the tests bring their own.
    void setTlsConfiguration(const QSslConfiguration& configuration);
    void setFetchLimits(fetch::Fetcher::Limits limits);

    // Follows the file, the name as the file system's bytes, and loads it at once. Another
    // roster than the one followed begins a new session; the same one again goes on with it.
    void followFile(const QByteArray& encodedPath);
    // The same for a roster at an http or https address, asked for every interval.
    void poll(const QUrl& url);
    void stop();
    [[nodiscard]] bool isOn() const { return follower_.isFollowing() || poller_.isFollowing(); }
    [[nodiscard]] bool isPolling() const { return poller_.isFollowing(); }
    [[nodiscard]] bool hasGood() const { return session_.hasGood(); }
    // Runs the load that waited for the owner, if one did.
    void resume();
    // Loads the followed file at once, as it is, without waiting for a change; true when it
    // loaded. A failure is told even when it was told before: someone asked.
    [[nodiscard]] bool reloadNow();

private:
    enum class Check { SinceQuiet, None };
    [[nodiscard]] Attempt attempt(const fetch::FetchResult* fetched, Check check);
    [[nodiscard]] roster::LoadResult loadFile(Check check);
    [[nodiscard]] roster::LoadResult failure(const roster::LoadError& cause) const;
    void startSession();
    void tellFailure(bool evenIfTold);

    Owner& owner_;
    roster::RosterReader& document_;
    RosterFollower follower_;
    RosterPoller poller_;
    LiveSession session_;
    // The last failed attempt, told if its retries fail too.
    std::optional<roster::LoadResult> failed_;
    // The kind and cause of the failure told last, since the last load.
    std::optional<std::pair<std::optional<roster::LoadFailure>, std::string>> told_;
    // The rows and text bytes of the last good load: a server rewrites much the same roster.
    std::optional<std::pair<std::size_t, std::size_t>> lastRoom_;
};

} // namespace follow
