#include "RosterFollower.h"

#include "Inotify.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Which file or folder a watch is on.
struct Node {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const Node& a, const Node& b)
    {
        return a.present == b.present && (!a.present || (a.device == b.device && a.inode == b.inode));
    }
};

Node nodeOf(const QByteArray& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

// Enough of a file's metadata to tell one version from the next: a rename brings a new inode, a
// rewrite a new change time, to the nanosecond, even when size and the second stay the same.
struct FileIdentity {
    Node node;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        if (!(a.node == b.node))
            return false;
        return !a.node.present || (a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
                                   a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
                                   a.changed.tv_nsec == b.changed.tv_nsec);
    }
};

FileIdentity identityOf(const QByteArray& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return FileIdentity{{true, st.st_dev, st.st_ino}, st.st_size, st.st_mtim, st.st_ctim};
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
    QByteArray path;
    QByteArray folder;
    QByteArray baseName;
    std::unique_ptr<Inotify> inotify;
    int folderWatch = -1;
    Node folderNode;
    int fileWatch = -1;
    Node fileNode;
    // The next attempt: a quiet period after a change, or the delay before a retry, never both.
    QTimer nextAttempt;
    QTimer pathCheck;
    FileIdentity seen;
    // The first change that no attempt has covered yet, which bounds how long the next one waits.
    std::optional<Clock::time_point> burstStart;
    int failures = 0;
    bool following = false;
    bool deferred = false;
    bool toldUnwatched = false;
    // Counts start() and stop(), so that an attempt that called one of them is not acted on.
    unsigned generation = 0;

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
    void rewatch(int& watch, Node& watchedNode, const QByteArray& target, std::uint32_t mask)
    {
        const Node now = nodeOf(target);
        if (watch >= 0 && now.present && now == watchedNode)
            return;
        if (watch >= 0)
            inotify->remove(watch);
        watch = -1;
        watchedNode = {};
        if (!now.present)
            return;
        const Inotify::Added added = inotify->add(target, mask);
        if (added.watch < 0) {
            tellUnwatched(added.error);
            return;
        }
        watch = added.watch;
        // Replaced between the look and the watch: the next look sets it again.
        watchedNode = nodeOf(target) == now ? now : Node{};
    }

    // Puts the watches on what the path leads to now, and says how the roster is.
    FileIdentity refreshWatches()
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
            // An overflow lost events, and any of them may have been the roster's.
            if ((event.mask & IN_Q_OVERFLOW) || (event.watch == fileWatch && (event.mask & kContentEvents)) ||
                (event.watch == folderWatch && event.name == baseName))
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
    ++d.generation;
    d.unwatch();
    d.following = false;
    d.deferred = false;
    d.failures = 0;
    d.path.clear();
    d.folder.clear();
    d.baseName.clear();
    d.seen = {};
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

void RosterFollower::resume()
{
    Private& d = *d_;
    if (!d.following || !d.deferred)
        return;
    d.deferred = false;
    d.failures = 0;
    runAttempt();
}

void RosterFollower::onChange(bool fromTheFileItself)
{
    Private& d = *d_;
    if (!d.following || d.path.isEmpty())
        return;
    const FileIdentity now = d.refreshWatches();
    const bool differs = !(now == d.seen);
    d.seen = now;
    // The folder reports every file in it, and the look at the path comes whether or not anything
    // changed; the file's own events count even when its identity stays the same.
    if (!fromTheFileItself && !differs)
        return;
    // A deferred attempt stays the one pending attempt, whatever else changes meanwhile.
    if (d.deferred)
        return;
    // A new version gets retries of its own.
    d.failures = 0;
    const Clock::time_point changed = Clock::now();
    if (!d.burstStart)
        d.burstStart = changed;
    const Clock::time_point deadline = *d.burstStart + d.timing.maxDelay;
    // Late in a burst that never goes quiet, a short pause will do: just after a write is when
    // the file is likeliest to be whole, and a time fixed by the clock alone may keep meeting a
    // writer that writes to the clock in the middle of its write.
    const Clock::time_point late = std::max(deadline - d.timing.quiet, changed + d.timing.quiet / 5);
    d.scheduleAt(std::min({changed + d.timing.quiet, late, deadline}));
}

void RosterFollower::runAttempt()
{
    Private& d = *d_;
    if (!d.following)
        return;
    d.nextAttempt.stop();
    d.burstStart.reset();
    if (!d.path.isEmpty())
        d.seen = d.refreshWatches();

    const QPointer<RosterFollower> self(this);
    const unsigned generation = d.generation;
    const Attempt result = d.attempt();
    if (!self || generation != d.generation)
        return;

    switch (result) {
    case Attempt::Loaded:
        d.failures = 0;
        emit loaded();
        return;
    case Attempt::Deferred:
        d.deferred = true;
        return;
    case Attempt::Failed:
        if (d.failures < d.timing.retries) {
            ++d.failures;
            d.nextAttempt.start(d.timing.retryDelay);
            return;
        }
        d.failures = 0;
        emit failed();
        return;
    }
}

} // namespace follow
