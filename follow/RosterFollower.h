#pragma once

#include "Attempt.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace follow {

// Follows one roster file as a server rewrites it: in place, by rename over it, by delete and
// re-create, or appearing later, and runs the owner's load attempt for each new version. A failed
// attempt is tried again up to `retries` more times, `retryDelay` apart, before it counts as
// failed. An attempt that the owner can't run now (the user is editing) returns Deferred and runs
// again on resume().
//
// A file written in place (the same file as at the last attempt, changed) may be caught between
// two pieces of a write, with the head of one version and the tail of the one before: its attempt
// runs only once the file has been unchanged for the quiet period, by the kernel's word and by its
// own time stamp; for a twentieth of it once its writer has closed it, being done with that
// version (a writer that opens the file anew for each piece is taken for one writing whole
// versions). The owner compares the identity the attempt began with (checkedIdentity())
// with the file's after its read. One that never goes quiet that long is not read at all: after
// `maxDelay` the follower says keepsChanging(), once a `maxDelay`, until it goes quiet.
//
// Another file at the name, renamed in over it or made anew, is whole once it is there: its
// attempt runs a twentieth of the quiet period after the first such change, and a rename does not
// start the round of retries again, so that a writer that renames faster than a read takes
// still has each attempt that opened a whole file load it.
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
        // Longer than the pauses of a server that writes in pieces.
        std::chrono::milliseconds quiet{1000};
        std::chrono::milliseconds retryDelay{300};
        int retries = 3;
        // The longest a change in place waits for quiet before the file is said to keep changing.
        std::chrono::milliseconds maxDelay{3000};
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
    // What the name led to when the running (or last) attempt began, for the owner to compare
    // with the file it read.
    [[nodiscard]] const std::optional<roster::FileIdentity>& checkedIdentity() const;

signals:
    // An attempt (first or retry) loaded.
    void loaded();
    // An attempt and all its retries failed.
    void failed();
    // The file has been written in place for `maxDelay` without going quiet, and was not read.
    void keepsChanging();

private:
    struct Private;
    void onChange(bool fromTheFileItself);
    void runAttempt();

    std::unique_ptr<Private> d_;
};

} // namespace follow
