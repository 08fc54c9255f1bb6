#include "RosterFollower.h"

#include "Inotify.h"
#include "Retries.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace follow {

namespace {

using Clock = std::chrono::steady_clock;

// The kernel says nothing when a folder further up the path is renamed or a link on it pointed
// elsewhere, nor anything at all without watches: the path is looked at this often for that.
constexpr std::chrono::milliseconds kPathCheck{1000};

// On the folder, every way the roster's entry can change; the folder's own end drops the watch.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_EXCL_UNLINK;
// On the file the name leads to, which for a symbolic link lies in another folder.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// The file itself was written or touched: a rewrite within one tick of the clock may leave every
// time stamp as it was, so these count even when the identity below doesn't change.
constexpr std::uint32_t kContentEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

using Identity = std::optional<roster::FileIdentity>;

Identity identityOf(const QByteArray& path)
{
    return roster::FileIdentity::ofPath(path.toStdString());
}

bool sameFile(const Identity& a, const Identity& b)
{
    return a && b && a->sameFile(*b);
}

// How long ago the file last changed by its own time stamp, which tells of a write whose
// notification hasn't been handled yet. A stamp from the future (the clock set back) says nothing.
std::chrono::nanoseconds ageOf(const roster::FileIdentity& file)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = std::chrono::seconds(now.tv_sec - file.changed.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - file.changed.tv_nsec);
    return age < std::chrono::nanoseconds(0) ? std::chrono::nanoseconds::max() : age;
}

QByteArray workingFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

// Errors that mean the kernel has no more watches or instances to give, rather than a path that
// isn't there (yet).
bool outOfWatches(int error)
{
    return error == ENOSPC || error == EMFILE || error == ENFILE || error == ENOMEM;
}

QString reasonFor(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the system's inotify watches are used up (fs.inotify.max_user_watches)");
    case EMFILE:
        return QStringLiteral("the system's inotify instances are used up (fs.inotify.max_user_instances)");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

struct RosterFollower::Private {
    explicit Private(LoadAttempt a) : attempt(std::move(a)) {}

    LoadAttempt attempt;
    Timing timing;
    Retries tries{timing.retries};
    QByteArray path;
    QByteArray folder;
    QByteArray baseName;
    std::unique_ptr<Inotify> inotify;
    int folderWatch = -1;
    Identity folderNode;
    int fileWatch = -1;
    Identity fileNode;
    // The next attempt: a quiet period after a change, or the delay before a retry, never both.
    QTimer nextAttempt;
    QTimer pathCheck;
    Identity seen;
    // What the name led to when the last attempt began, and whether there was one.
    Identity attempted;
    bool hadAttempt = false;
    // The first change that no attempt has covered yet, which bounds how long the next one waits.
    std::optional<Clock::time_point> burstStart;
    // The last change in place that the kernel told of, and whether the writer has closed the
    // file since its last write.
    Clock::time_point lastInPlace;
    bool closedSinceWrite = false;
    bool following = false;
    bool toldUnwatched = false;

    // How long a file written in place must stay unchanged before it is read: a writer that has
    // closed it is done with this version, one that holds it open may only be pausing.
    [[nodiscard]] std::chrono::milliseconds quietNeeded(bool closed) const
    {
        return closed ? timing.quiet / 20 : timing.quiet;
    }

    // The same file as at the last attempt: a change to it is a write in place, which may be
    // caught between two pieces.
    [[nodiscard]] bool inPlace(const Identity& now) const { return hadAttempt && sameFile(now, attempted); }

    // When a file changed in place was last written, by what the kernel said and by its own stamp.
    [[nodiscard]] Clock::time_point lastWritten(const roster::FileIdentity& file, Clock::time_point now) const
    {
        const auto age = ageOf(file);
        const Clock::time_point stamped =
            age == std::chrono::nanoseconds::max() ? Clock::time_point::min()
                                                   : now - std::chrono::duration_cast<Clock::duration>(age);
        return std::max(lastInPlace, stamped);
    }

    void tellUnwatched(int error)
    {
        if (toldUnwatched || !outOfWatches(error))
            return;
        toldUnwatched = true;
        QString program = QCoreApplication::applicationName();
        program = program.isEmpty() ? QString() : program + QStringLiteral(": ");
        qWarning("%s", qPrintable(program + QStringLiteral("cannot watch %1 for changes: %2; looking at it once a "
                                                           "second instead")
                                                .arg(QFile::decodeName(path), reasonFor(error))));
    }

    // Sets the watch `watch` on what `target` leads to now, unless it is there already.
    void rewatch(int& watch, Identity& watchedNode, const QByteArray& target, std::uint32_t mask)
    {
        const Identity now = identityOf(target);
        if (watch >= 0 && sameFile(now, watchedNode))
            return;
        if (watch >= 0)
            inotify->remove(watch);
        watch = -1;
        watchedNode = {};
        if (!now)
            return;
        const Inotify::Added added = inotify->add(target, mask);
        if (added.watch < 0) {
            tellUnwatched(added.error);
            return;
        }
        watch = added.watch;
        // Replaced between the look and the watch: the next look sets it again.
        watchedNode = sameFile(identityOf(target), now) ? now : Identity{};
    }

    // Puts the watches on what the path leads to now, and says how the roster is.
    Identity refreshWatches()
    {
        if (!inotify->isOpen()) {
            tellUnwatched(inotify->openError());
        } else {
            rewatch(folderWatch, folderNode, folder, kFolderEvents);
            rewatch(fileWatch, fileNode, path, kFileEvents);
        }
        return identityOf(path);
    }

    // Forgets the watches that the kernel dropped, and says whether the events are about the
    // roster's own entry or content rather than something else in the folder.
    [[nodiscard]] bool concernsTheFile(const std::vector<Inotify::Event>& events)
    {
        bool concerns = false;
        for (const Inotify::Event& event : events) {
            if (event.mask & IN_IGNORED) {
                if (event.watch == folderWatch)
                    folderWatch = -1;
                if (event.watch == fileWatch)
                    fileWatch = -1;
                continue;
            }
            const bool ours = (event.watch == fileWatch && (event.mask & kContentEvents)) ||
                              (event.watch == folderWatch && event.name == baseName);
            if (ours && (event.mask & IN_MODIFY))
                closedSinceWrite = false;
            if (ours && (event.mask & IN_CLOSE_WRITE))
                closedSinceWrite = true;
            // An overflow lost events, and any of them may have been the roster's.
            if ((event.mask & IN_Q_OVERFLOW) || ours)
                concerns = true;
        }
        return concerns;
    }

    void unwatch()
    {
        if (inotify) {
            inotify->remove(fileWatch);
            inotify->remove(folderWatch);
        }
        fileWatch = folderWatch = -1;
        fileNode = folderNode = {};
        nextAttempt.stop();
        pathCheck.stop();
        burstStart.reset();
    }

    void scheduleAt(Clock::time_point due)
    {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        nextAttempt.start(std::max(wait, std::chrono::milliseconds(0)));
    }
    // The same, unless an attempt is due sooner anyway.
    void scheduleNoLaterThan(Clock::time_point due)
    {
        if (nextAttempt.isActive() &&
            std::chrono::milliseconds(nextAttempt.remainingTime()) <= due - Clock::now())
            return;
        scheduleAt(due);
    }
};

RosterFollower::RosterFollower(LoadAttempt attempt, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>(std::move(attempt)))
{
    d_->nextAttempt.setSingleShot(true);
    d_->pathCheck.setInterval(kPathCheck);
    connect(&d_->pathCheck, &QTimer::timeout, this, [this] { onChange(false); });
    connect(&d_->nextAttempt, &QTimer::timeout, this, &RosterFollower::runAttempt);
}

RosterFollower::~RosterFollower() = default;

void RosterFollower::setTiming(Timing timing)
{
    d_->timing = timing;
    d_->tries.setRetries(timing.retries);
}

QByteArray RosterFollower::resolved(const QByteArray& encodedPath)
{
    if (encodedPath.isEmpty())
        return {};
    QByteArray whole = encodedPath;
    if (!whole.startsWith('/')) {
        const QByteArray here = workingFolder();
        if (here.isEmpty())
            return encodedPath;
        whole = here + '/' + whole;
    }
    QByteArray clean;
    for (const QByteArray& part : whole.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        clean += '/' + part;
    }
    return clean.isEmpty() ? QByteArray("/") : clean;
}

void RosterFollower::start(const QString& path)
{
    start(QFile::encodeName(path));
}

void RosterFollower::start(const QByteArray& encodedPath)
{
    stop();
    Private& d = *d_;
    d.following = true;
    if (!encodedPath.isEmpty()) {
        d.path = resolved(encodedPath);
        const qsizetype slash = d.path.lastIndexOf('/');
        d.folder = slash > 0 ? d.path.left(slash) : QByteArray("/");
        d.baseName = d.path.mid(slash + 1);
        // A later start may get the instance that an earlier one was refused.
        if (!d.inotify || !d.inotify->isOpen())
            d.inotify = std::make_unique<Inotify>(
                [this](const std::vector<Inotify::Event>& events) { onChange(d_->concernsTheFile(events)); });
        d.seen = d.refreshWatches();
        d.pathCheck.start();
    }
    runAttempt();
}

void RosterFollower::stop()
{
    Private& d = *d_;
    d.tries.reset();
    d.unwatch();
    d.following = false;
    d.path.clear();
    d.folder.clear();
    d.baseName.clear();
    d.seen = {};
    d.attempted = {};
    d.hadAttempt = false;
    d.closedSinceWrite = false;
}

bool RosterFollower::isFollowing() const
{
    return d_->following;
}

const QByteArray& RosterFollower::encodedPath() const
{
    return d_->path;
}

QString RosterFollower::path() const
{
    return QFile::decodeName(d_->path);
}

const std::optional<roster::FileIdentity>& RosterFollower::checkedIdentity() const
{
    return d_->attempted;
}

void RosterFollower::resume()
{
    Private& d = *d_;
    if (!d.following || !d.tries.resume())
        return;
    runAttempt();
}

void RosterFollower::onChange(bool fromTheFileItself)
{
    Private& d = *d_;
    if (!d.following || d.path.isEmpty())
        return;
    const Identity now = d.refreshWatches();
    const bool differs = now != d.seen;
    d.seen = now;
    // The folder reports every file in it, and the look at the path comes whether or not anything
    // changed; the file's own events count even when its identity stays the same.
    if (!fromTheFileItself && !differs)
        return;
    // A deferred attempt stays the one pending attempt, whatever else changes meanwhile.
    if (d.tries.isDeferred())
        return;
    const Clock::time_point changed = Clock::now();
    if (!d.burstStart)
        d.burstStart = changed;
    if (d.inPlace(now)) {
        // A new version gets retries of its own, once it has been quiet for the quiet period.
        d.tries.restart();
        d.lastInPlace = changed;
        d.scheduleAt(std::min(changed + d.quietNeeded(d.closedSinceWrite), *d.burstStart + d.timing.maxDelay));
        return;
    }
    // Another file at the name was renamed in whole, or made anew, or there is none: it is tried
    // soon, and the retries of the round go on, so that a writer renaming faster than a read
    // takes can't keep the round from ending.
    d.scheduleNoLaterThan(*d.burstStart + d.timing.quiet / 20);
}

void RosterFollower::runAttempt()
{
    Private& d = *d_;
    if (!d.following)
        return;
    d.nextAttempt.stop();
    const Identity now = d.path.isEmpty() ? Identity{} : d.refreshWatches();
    // A change the kernel's word on hasn't been handled yet may have reopened the file.
    const bool closed = d.closedSinceWrite && now == d.seen;
    if (!d.path.isEmpty())
        d.seen = now;
    const Clock::time_point at = Clock::now();
    if (d.inPlace(now) && now != d.attempted) {
        // Written in place since the last attempt: only a file quiet for long enough is read.
        const Clock::time_point quietFrom = d.lastWritten(*now, at) + d.quietNeeded(closed);
        if (at < quietFrom) {
            if (!d.burstStart)
                d.burstStart = at;
            const Clock::time_point longest = *d.burstStart + d.timing.maxDelay;
            if (at < longest) {
                d.scheduleAt(std::min(quietFrom, longest));
                return;
            }
            // The longest wait is over: said once a longest wait, and read once it goes quiet.
            d.burstStart = at;
            d.scheduleAt(std::min(quietFrom, at + d.timing.maxDelay));
            emit keepsChanging();
            return;
        }
    }
    d.burstStart.reset();
    d.attempted = now;
    d.hadAttempt = true;

    switch (d.tries.run(this, d.attempt)) {
    case Retries::Next::Loaded:
        emit loaded();
        return;
    case Retries::Next::TryAgain:
        d.nextAttempt.start(d.timing.retryDelay);
        return;
    case Retries::Next::Failed:
        emit failed();
        return;
    case Retries::Next::Deferred:
    case Retries::Next::Abandoned:
        return;
    }
}

} // namespace follow
