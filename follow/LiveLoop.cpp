#include "LiveLoop.h"

#include "RosterReader.h"
#include "FetchedRoster.h"
#include "FreeMemory.h"

namespace follow {

LiveLoop::LiveLoop(Owner& owner, roster::RosterReader& document, QObject* parent)
    : QObject(parent), owner_(owner), document_(document),
      follower_([this] { return attempt(nullptr, Check::SinceQuiet); }),
      poller_([this](const fetch::FetchResult& fetched) { return attempt(&fetched, Check::None); })
{
    connect(&follower_, &RosterFollower::failed, this, [this] { tellFailure(false); });
    connect(&poller_, &RosterPoller::failed, this, [this] { tellFailure(false); });
    connect(&follower_, &RosterFollower::keepsChanging, this, [this] {
        failed_ = failure(roster::LoadError("the file keeps changing", roster::LoadFailure::KeepsChanging));
        tellFailure(false);
    });
}

LiveLoop::~LiveLoop() = default;

void LiveLoop::setTlsConfiguration(const QSslConfiguration& configuration)
{
    poller_.fetcher().setTlsConfiguration(configuration);
}

void LiveLoop::setFetchLimits(fetch::Fetcher::Limits limits)
{
    poller_.fetcher().setLimits(limits);
}

void LiveLoop::startSession()
{
    session_.reset();
    lastRoom_.reset();
    failed_.reset();
    told_.reset();
    owner_.sessionStarted();
}

void LiveLoop::followFile(const QByteArray& encodedPath)
{
    if (!follower_.isFollowing() || follower_.encodedPath() != RosterFollower::resolved(encodedPath))
        startSession();
    poller_.stop();
    follower_.start(encodedPath);
}

void LiveLoop::poll(const QUrl& url)
{
    if (!poller_.isFollowing() || poller_.url() != url)
        startSession();
    follower_.stop();
    poller_.start(url);
}

void LiveLoop::stop()
{
    follower_.stop();
    poller_.stop();
    failed_.reset();
    told_.reset();
}

void LiveLoop::resume()
{
    follower_.resume();
    poller_.resume();
}

bool LiveLoop::reloadNow()
{
    if (!follower_.isFollowing())
        return false;
    const Attempt result = attempt(nullptr, Check::None);
    if (result == Attempt::Failed)
        tellFailure(true);
    return result == Attempt::Loaded;
}

roster::LoadResult LiveLoop::failure(const roster::LoadError& cause) const
{
    return roster::RosterReader::failed(cause);
}

roster::LoadResult LiveLoop::loadFile(Check check)
{
    // Room for what the last good load held and an eighth more, set aside before the read, so
    // that the new rows don't grow by copies beside the rows still on screen.
    if (lastRoom_)
        document_.expect(lastRoom_->first + lastRoom_->first / 8, lastRoom_->second + lastRoom_->second / 8);
    // The name was resolved once, at the start, so that what is loaded is what is watched.
    roster::LoadResult load = document_.load(follower_.encodedPath().toStdString());
    // The reader saw the file it opened unchanged through the parse; the follower saw it quiet
    // just before. Written in between, it may have been caught between two pieces.
    const std::optional<roster::FileIdentity>& quiet = follower_.checkedIdentity();
    const std::optional<roster::FileIdentity>& read = document_.readIdentity();
    if (check == Check::SinceQuiet && !load.failed() && quiet && read && quiet->sameFile(*read) &&
        !quiet->sameContent(*read))
        return failure(roster::LoadError("the file changed while it was read", roster::LoadFailure::ChangedWhileRead));
    return load;
}

Attempt LiveLoop::attempt(const fetch::FetchResult* fetched, Check check)
{
    if (!owner_.readyForLoad())
        return Attempt::Deferred;
    // The read's peak stands on what the session holds; pages freed since the last reload (a
    // failure's, the history window's) need not stand under it too.
    roster::giveBackAllFreeMemory();
    roster::LoadResult load =
        fetched ? fetch::loadFetched(*fetched) : loadFile(check);
    if (LiveSession::judge(load) == Attempt::Failed) {
        failed_ = std::move(load);
        return Attempt::Failed;
    }
    failed_.reset();
    told_.reset();
    lastRoom_.emplace(load.rowCount(), load.textBytes());
    {
        auto shared = std::make_shared<const roster::LoadResult>(std::move(load));
        const LiveSession::Reload reload = session_.take(shared, owner_.marks());
        owner_.loaded(std::move(shared), reload);
    }
    // The rows this load replaced and the names of those who left were let go only now, after
    // the load's own trimming: a small roster after a huge one would keep the huge one's room,
    // and the lists of who came and went their blocks, resident until the next reload.
    roster::giveBackAllFreeMemory();
    return Attempt::Loaded;
}

void LiveLoop::tellFailure(bool evenIfTold)
{
    if (!failed_)
        return;
    auto outcome = std::make_pair(failed_->failureKind(), failed_->failureCause());
    roster::LoadResult failure = std::move(*failed_);
    failed_.reset();
    if (!evenIfTold && told_ == outcome)
        return;
    told_ = std::move(outcome);
    owner_.failed(std::move(failure));
}

} // namespace follow
