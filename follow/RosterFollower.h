#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace follow {

// What one attempt at reloading the roster came to.
enum class Attempt { Loaded, Failed, Deferred };

// Follows one roster file as a server rewrites it: in place, by rename over it, by delete and
// re-create, or appearing later. After a change it waits until the file has been quiet for the
// quiet period, then runs the owner's load attempt; a failed attempt is tried again up to
// `retries` more times, `retryDelay` apart, before it counts as failed. An attempt that the owner
// can't run now (the user is editing) returns Deferred and runs again on resume().
//
// A server that never pauses is still followed: an attempt runs no later than `maxDelay` after the
// first change that no attempt has covered yet, quiet or not, and from `maxDelay - quiet` on a
// pause of a fifth of the quiet period is enough, so that the attempt comes just after a write
// rather than at a time the clock alone sets. A snapshot caught half written is the owner's to
// reject (Failed); a change while a retry waits restarts the wait, with a full round of retries.
//
// A roster that disappears is a change like any other: the attempts find it missing, and once its
// retries are spent too that is one failed(), however long it stays away. Its return is the next
// change. Changes to other files in the folder start nothing unless the roster itself differs
// (identity, size or a time stamp) from when it was last seen.
//
// The kernel reports changes (inotify) on the roster's folder and on the file the name leads to,
// through a symbolic link too. Where it can't say (a folder on the path renamed away and made
// again, or a link on the path pointed elsewhere), the path is looked at about once a second, and
// its watches set again on whatever it leads to now; with no watches to be had (the system's
// inotify watches used up) that look is all there is, and the follower says so once, as a
// warning (standard error), for its lifetime.
//
// The name is kept as given, as bytes: it need not be valid UTF-8. A relative name is resolved
// against the working folder once, at start(); the owner's attempt loads encodedPath(), so that
// what is loaded is what is watched.
class RosterFollower : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds quiet{250};
        std::chrono::milliseconds retryDelay{300};
        int retries = 3;
        // The longest a change waits for its attempt while the file never goes quiet.
        std::chrono::milliseconds maxDelay{1000};
    };
    using LoadAttempt = std::function<Attempt()>;

    explicit RosterFollower(LoadAttempt attempt, QObject* parent = nullptr);
    ~RosterFollower() override;

    void setTiming(Timing timing);
    // Follows `path` (a name relative to the working folder is resolved now) and runs one
    // attempt at once, with its retries. The attempt may call stop() or start(); it must not
    // delete the follower.
    void start(const QByteArray& encodedPath);
    // The same for a name in Qt's text, encoded as the file system's names are.
    void start(const QString& path);
    void stop();
    [[nodiscard]] bool isFollowing() const;
    // The followed file, resolved: what an attempt loads, as bytes, and as text for showing it.
    [[nodiscard]] const QByteArray& encodedPath() const;
    [[nodiscard]] QString path() const;
    // What start() would resolve `encodedPath` to now: an absolute name without "." parts or
    // doubled slashes ("..", which a symbolic link gives its own meaning, is kept).
    [[nodiscard]] static QByteArray resolved(const QByteArray& encodedPath);
    // Runs the attempt that the owner deferred, if there is one.
    void resume();

signals:
    // An attempt (first or retry) loaded.
    void loaded();
    // An attempt and all its retries failed.
    void failed();

private:
    struct Private;
    void onChange(bool fromTheFileItself);
    void runAttempt();

    std::unique_ptr<Private> d_;
};

} // namespace follow
