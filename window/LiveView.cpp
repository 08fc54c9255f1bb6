#include "LiveView.h"

#include "Captions.h"
#include "FailureBox.h"
#include "FetchedRoster.h"
#include "FreeMemory.h"
#include "LiveHistory.h"
#include "PlayerListView.h"
#include "RosterAddress.h"
#include "RosterPresenter.h"
#include "RosterReader.h"
#include "Utf8Text.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

const QString kCaption = QStringLiteral("Vardello");
const QString kLiveCaption = QStringLiteral("Vardello — živě");
const QString kCannotLoadMark = QStringLiteral(" — soubor nelze načíst");

// The time of day, with the date in front when it is not today.
QString writtenAt(roster::LoadResult::Time time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    if (local.date() == QDate::currentDate())
        return local.toString(QStringLiteral("HH:mm:ss"));
    return local.toString(QStringLiteral("d. M. yyyy HH:mm:ss"));
}

QDateTime dateTimeOf(roster::LoadResult::Time time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// When the roster of a load was written, as the history counts it: a load that found no file
// is counted as written when it was tried.
QDateTime rosterTime(const std::optional<roster::LoadResult::Time>& modified)
{
    return modified ? dateTimeOf(*modified) : QDateTime::currentDateTime();
}

} // namespace

LiveView::LiveView(Screen screen, QObject* parent)
    : QObject(parent), screen_(std::move(screen)), follower_([this] { return attempt(nullptr); }),
      poller_([this](const fetch::FetchResult& fetched) { return attempt(&fetched); })
{
    connect(&follower_, &follow::RosterFollower::failed, this, &LiveView::showFailed);
    connect(&poller_, &follow::RosterPoller::failed, this, &LiveView::showFailed);
    connect(screen_.list, &PlayerListView::editingEnded, this, [this] {
        // After the view has finished closing its editor, not in the middle of it.
        QTimer::singleShot(0, this, [this] {
            follower_.resume();
            poller_.resume();
        });
    });
}

LiveView::~LiveView() = default;

void LiveView::setTiming(follow::RosterFollower::Timing timing)
{
    follower_.setTiming(timing);
}

void LiveView::setPollTiming(follow::RosterPoller::Timing timing)
{
    poller_.setTiming(timing);
}

void LiveView::setTlsConfiguration(const QSslConfiguration& configuration)
{
    poller_.fetcher().setTlsConfiguration(configuration);
}

void LiveView::setFetchLimits(fetch::Fetcher::Limits limits)
{
    poller_.fetcher().setLimits(limits);
}

bool LiveView::isOn() const
{
    return follower_.isFollowing() || poller_.isFollowing();
}

void LiveView::startSession()
{
    session_.reset();
    failed_.reset();
    shownModified_.reset();
    screen_.presenter->clearMarks();
    cannotLoad_ = false;
    boxShownSinceGood_ = false;
    if (screen_.history)
        screen_.history->startSession();
}

void LiveView::follow(const QByteArray& name)
{
    // A refused address is followed as the file name it would otherwise be, which fails.
    const fetch::RosterAddress address = fetch::RosterAddress::parse(QFile::decodeName(name));
    if (address.kind == fetch::RosterAddress::Kind::Web) {
        if (!poller_.isFollowing() || poller_.url() != address.url)
            startSession();
        follower_.stop();
        poller_.start(address.url);
        updateCaption();
        return;
    }
    // A file: address names its file; any other name stays the bytes it was given.
    const bool fromAddress =
        address.kind == fetch::RosterAddress::Kind::FileName && address.fileName != QFile::decodeName(name);
    const QByteArray fileName = fromAddress ? QFile::encodeName(address.fileName) : name;
    if (!follower_.isFollowing() || follower_.encodedPath() != follow::RosterFollower::resolved(fileName))
        startSession();
    poller_.stop();
    follower_.start(fileName);
    updateCaption();
}

void LiveView::stop()
{
    follower_.stop();
    poller_.stop();
    failed_.reset();
    screen_.presenter->clearMarks();
    cannotLoad_ = false;
    updateCaption();
}

bool LiveView::reloadNow()
{
    if (!follower_.isFollowing())
        return false;
    const follow::Attempt result = attempt(nullptr);
    if (result == follow::Attempt::Failed)
        showFailed();
    return result == follow::Attempt::Loaded;
}

follow::Attempt LiveView::attempt(const fetch::FetchResult* fetched)
{
    // A reload would close the editor and throw the typed name away.
    if (screen_.list->isEditing()) {
        emit reloadDeferred();
        return follow::Attempt::Deferred;
    }
    roster::LoadResult load =
        fetched ? fetch::loadFetched(*fetched) : screen_.reader->load(follower_.encodedPath().toStdString());
    if (follow::LiveSession::judge(load) == follow::Attempt::Failed) {
        failed_ = std::move(load);
        return follow::Attempt::Failed;
    }
    failed_.reset();
    {
        const follow::LiveSession::Reload reload = session_.take(load, screen_.presenter->marks());
        recordLoad(load, reload);
        shownModified_ = load.modified();
        screen_.presenter->showReload(std::move(load), &reload);
    }
    // The rows this reload replaced and the names of those who left were let go only now, after
    // the load's own trimming: a small roster after a huge one would keep the huge one's room.
    roster::giveBackFreeMemory();
    cannotLoad_ = false;
    boxShownSinceGood_ = false;
    closeFailureBox();
    updateCaption();
    return follow::Attempt::Loaded;
}

void LiveView::recordLoad(const roster::LoadResult& load, const follow::LiveSession::Reload& reload)
{
    if (!screen_.history)
        return;
    QStringList joined;
    joined.reserve(static_cast<qsizetype>(reload.changes.joined.size()));
    for (std::size_t row : reload.changes.joined)
        joined.push_back(fromUtf8(load.caption(row)));
    QStringList left;
    left.reserve(static_cast<qsizetype>(reload.leftNames.size()));
    for (const std::string& name : reload.leftNames)
        left.push_back(fromUtf8(name));
    screen_.history->recordLoad(rosterTime(load.modified()), static_cast<int>(load.rowCount()), joined, left);
}

void LiveView::showFailed()
{
    if (screen_.history)
        screen_.history->recordFailure(rosterTime(failed_ ? failed_->modified() : std::nullopt));
    if (!session_.hasGood() && failed_) {
        // As a load by the button would have left it.
        screen_.presenter->showReload(std::move(*failed_), nullptr);
    }
    failed_.reset();
    cannotLoad_ = true;
    updateCaption();
    emit reloadFailed();
    if (boxOpen_ || boxShownSinceGood_)
        return;
    boxShownSinceGood_ = true;
    // Shown once the follower is done with this attempt: the box waits in an event loop of its own.
    QTimer::singleShot(0, this, [this] {
        if (!isOn())
            return;
        boxOpen_ = true;
        screen_.presentFailure(fromUtf8(present::kFailureMessage));
        boxOpen_ = false;
    });
}

void LiveView::closeFailureBox()
{
    // The file can be read again: a box saying it can't would tell an old story.
    if (!boxOpen_)
        return;
    for (FailureBox* box : screen_.window->findChildren<FailureBox*>())
        if (box->isVisible())
            box->done(QMessageBox::Ok);
}

void LiveView::updateCaption()
{
    if (!isOn()) {
        screen_.window->setWindowTitle(kCaption);
        return;
    }
    QString caption = kLiveCaption;
    if (shownModified_)
        caption += QStringLiteral(" — ") + writtenAt(*shownModified_);
    if (cannotLoad_)
        caption += kCannotLoadMark;
    screen_.window->setWindowTitle(caption);
}
