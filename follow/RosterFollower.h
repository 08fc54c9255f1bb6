#pragma once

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
// A roster that disappears is waited for: its absence alone starts no attempt, since a server
// that replaces the file deletes it first. Changes to other files in the folder start nothing
// unless the roster itself differs (identity, size or a time stamp) from when it was last seen.
class RosterFollower : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds quiet{250};
        std::chrono::milliseconds retryDelay{300};
        int retries = 3;
    };
    using LoadAttempt = std::function<Attempt()>;

    explicit RosterFollower(LoadAttempt attempt, QObject* parent = nullptr);
    ~RosterFollower() override;

    void setTiming(Timing timing);
    // Follows `path` (a name relative to the working folder is resolved now) and runs one
    // attempt at once, with its retries. The attempt may call stop() or start(); it must not
    // delete the follower.
    void start(const QString& path);
    void stop();
    [[nodiscard]] bool isFollowing() const;
    [[nodiscard]] QString path() const;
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
