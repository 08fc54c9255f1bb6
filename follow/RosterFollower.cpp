#include "RosterFollower.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

namespace follow {

namespace {

// While the folder is missing there is nothing to watch; it is looked for again this often.
constexpr std::chrono::milliseconds kFolderRetry{1000};

// Enough of a file's metadata to tell one version from the next: a rename brings a new inode, a
// rewrite a new change time, to the nanosecond, even when size and the second stay the same.
struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        if (a.present != b.present)
            return false;
        return !a.present || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                              a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
                              a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec);
    }
};

FileIdentity identityOf(const QByteArray& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return FileIdentity{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

} // namespace

struct RosterFollower::Private {
    explicit Private(LoadAttempt a) : attempt(std::move(a)) {}

    LoadAttempt attempt;
    Timing timing;
    QString path;
    QString folder;
    QByteArray encodedPath;
    QFileSystemWatcher watcher;
    // The next attempt: a quiet period after a change, or the delay before a retry, never both.
    QTimer nextAttempt;
    QTimer folderRetry;
    FileIdentity seen;
    // The file watch follows an inode; after a rename over the roster it must be set again.
    FileIdentity watched;
    int failures = 0;
    bool following = false;
    bool deferred = false;
    // Counts start() and stop(), so that an attempt that called one of them is not acted on.
    unsigned generation = 0;

    // Puts the watches back where the file system dropped them, and says how the roster is now.
    FileIdentity refreshWatches()
    {
        if (!watcher.directories().contains(folder) && QFileInfo(folder).isDir())
            watcher.addPath(folder);
        if (watcher.directories().contains(folder))
            folderRetry.stop();
        else if (!folderRetry.isActive())
            folderRetry.start(kFolderRetry);

        const FileIdentity now = identityOf(encodedPath);
        const bool fileWatched = watcher.files().contains(path);
        const bool sameFile =
            now.present && watched.present && now.device == watched.device && now.inode == watched.inode;
        if (fileWatched && !sameFile) {
            watcher.removePath(path);
            watched = {};
        }
        if (now.present && !watcher.files().contains(path) && watcher.addPath(path))
            watched = now;
        return now;
    }

    void unwatch()
    {
        if (!watcher.files().isEmpty())
            watcher.removePaths(watcher.files());
        if (!watcher.directories().isEmpty())
            watcher.removePaths(watcher.directories());
        watched = {};
        nextAttempt.stop();
        folderRetry.stop();
    }
};

RosterFollower::RosterFollower(LoadAttempt attempt, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>(std::move(attempt)))
{
    d_->nextAttempt.setSingleShot(true);
    connect(&d_->watcher, &QFileSystemWatcher::fileChanged, this, [this] { onChange(true); });
    connect(&d_->watcher, &QFileSystemWatcher::directoryChanged, this, [this] { onChange(false); });
    connect(&d_->folderRetry, &QTimer::timeout, this, [this] { onChange(false); });
    connect(&d_->nextAttempt, &QTimer::timeout, this, &RosterFollower::runAttempt);
}

RosterFollower::~RosterFollower() = default;

void RosterFollower::setTiming(Timing timing)
{
    d_->timing = timing;
}

void RosterFollower::start(const QString& path)
{
    stop();
    Private& d = *d_;
    d.following = true;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        d.path = QDir::cleanPath(info.absoluteFilePath());
        d.folder = QFileInfo(d.path).absolutePath();
        d.encodedPath = QFile::encodeName(d.path);
        d.seen = d.refreshWatches();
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
    d.encodedPath.clear();
    d.seen = {};
}

bool RosterFollower::isFollowing() const
{
    return d_->following;
}

QString RosterFollower::path() const
{
    return d_->path;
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
    // A roster that is gone is waited for: the next version of it is what there is to load.
    if (!now.present)
        return;
    // The folder reports every file in it; the file's own watch reports only the roster, and a
    // rewrite within one tick of the clock may leave every time stamp as it was.
    if (!fromTheFileItself && !differs)
        return;
    // A deferred attempt stays the one pending attempt, whatever else changes meanwhile.
    if (d.deferred)
        return;
    d.failures = 0;
    d.nextAttempt.start(d.timing.quiet);
}

void RosterFollower::runAttempt()
{
    Private& d = *d_;
    if (!d.following)
        return;
    d.nextAttempt.stop();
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
