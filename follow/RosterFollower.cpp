#include "RosterFollower.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

#include <tuple>

namespace follow {

namespace {

// What a change of the folder may have done to the file: replaced it, cut it, touched it.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

} // namespace

struct RosterFollower::State {
    QString path;
    QFileSystemWatcher watcher;
    QTimer quiet;
    QTimer retry;
    FileStamp stamp;
    int retriesLeft = 0;
    bool deferred = false;
};

RosterFollower::RosterFollower(LoadAttempt attempt, QObject* parent)
    : QObject(parent), attempt_(std::move(attempt))
{
}

RosterFollower::~RosterFollower() = default;

void RosterFollower::setTiming(Timing timing)
{
    timing_ = timing;
    if (state_) {
        state_->quiet.setInterval(timing_.quiet);
        state_->retry.setInterval(timing_.retryDelay);
    }
}

void RosterFollower::start(const QString& path)
{
    stop();
    state_ = std::make_unique<State>();
    state_->path = QFileInfo(path).absoluteFilePath();
    state_->quiet.setSingleShot(true);
    state_->quiet.setInterval(timing_.quiet);
    state_->retry.setSingleShot(true);
    state_->retry.setInterval(timing_.retryDelay);
    connect(&state_->quiet, &QTimer::timeout, this, [this] { run(timing_.retries); });
    connect(&state_->retry, &QTimer::timeout, this, [this] { run(state_->retriesLeft); });
    connect(&state_->watcher, &QFileSystemWatcher::fileChanged, this, [this] { changed(); });
    connect(&state_->watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (stampOf(state_->path) != state_->stamp)
            changed();
    });
    watch();
    run(timing_.retries);
}

void RosterFollower::stop()
{
    state_.reset();
}

bool RosterFollower::isFollowing() const
{
    return state_ != nullptr;
}

QString RosterFollower::path() const
{
    return state_ ? state_->path : QString();
}

void RosterFollower::resume()
{
    if (state_ && state_->deferred) {
        state_->deferred = false;
        run(timing_.retries);
    }
}

void RosterFollower::watch()
{
    // A file renamed over or re-created is a new file that the watcher must be told of again.
    State& state = *state_;
    state.stamp = stampOf(state.path);
    const QString folder = QFileInfo(state.path).absolutePath();
    if (!state.watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        state.watcher.addPath(folder);
    if (state.stamp.exists && !state.watcher.files().contains(state.path))
        state.watcher.addPath(state.path);
}

void RosterFollower::changed()
{
    watch();
    // A change while retries are pending starts the count afresh once the file is quiet.
    state_->retry.stop();
    state_->quiet.start();
}

void RosterFollower::run(int retriesLeft)
{
    if (!state_)
        return;
    state_->deferred = false;
    switch (attempt_()) {
    case Attempt::Loaded:
        emit loaded();
        break;
    case Attempt::Deferred:
        if (state_)
            state_->deferred = true;
        break;
    case Attempt::Failed:
        if (!state_)
            break;
        if (retriesLeft > 0) {
            state_->retriesLeft = retriesLeft - 1;
            state_->retry.start();
        } else {
            emit failed();
        }
        break;
    }
}

} // namespace follow
