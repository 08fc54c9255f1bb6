#pragma once

#include "FailureCause.h"
#include "LiveLoop.h"
#include "LoadResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace follow {
class LoadRecorder;
}

class LiveHistory;
class PlayerListView;
class RosterPresenter;
class QWidget;

namespace roster {
class RosterReader;
}

// The window's live view: follows the roster file while a server rewrites it and reloads the
// window after every change. A reload runs off-screen first, so that a snapshot caught half
// written never shows; only a load that succeeds, or one that still fails after its retries,
// reaches the screen. It keeps the user's selected player and scroll position, draws players who
// joined since the previous reload in bold and names the joined and left in Label4's tooltip.
// The caption tells when the roster on screen was written. A roster named by its http or https
// address is polled instead of watched; the same rules hold for its reloads.
class LiveView : public QObject, private follow::LiveLoop::Owner {
    Q_OBJECT

public:
    // The parts of the window a live reload uses.
    struct Screen {
        QWidget* window = nullptr;
        RosterPresenter* presenter = nullptr;
        PlayerListView* list = nullptr;
        roster::RosterReader* document = nullptr;
        std::function<void(const QString& message)> presentFailure;
        // Fed every counted load of a session; none for a view that remembers nothing.
        LiveHistory* history = nullptr;
    };

    explicit LiveView(Screen screen, QObject* parent = nullptr);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    void setTiming(follow::RosterFollower::Timing timing);
    void setPollTiming(follow::RosterPoller::Timing timing);
    // Whom the polls over https trust, and their limits; the tests bring their own.
    void setTlsConfiguration(const QSslConfiguration& configuration);
    void setFetchLimits(fetch::Fetcher::Limits limits);
    // Follows the file, or polls the http or https address, and loads it at once. Another roster
    // begins a new session: its first load marks nobody. The same one again is one more reload of
    // the session. The name is the file system's bytes, which need not be valid UTF-8.
    void follow(const QByteArray& name);
    // Stops following; the rows and labels stay, the marks, the tooltip and the caption's
    // additions go.
    void stop();
    [[nodiscard]] bool isOn() const;
    // Reloads the followed file at once, without waiting for a change; true when it loaded.
    [[nodiscard]] bool reloadNow();
    // Hands every counted load to `recorder` from now on, by the roster's name as followed; a
    // fault in writing it goes to standard error, once until writing works again.
    void recordInto(follow::LoadRecorder* recorder) { recorder_ = recorder; }

signals:
    // A reload waits for the user to finish editing a name in place.
    void reloadDeferred();
    // A reload failed after its retries.
    void reloadFailed();

private:
    [[nodiscard]] bool readyForLoad() override;
    [[nodiscard]] std::vector<std::size_t> marks() const override;
    void sessionStarted() override;
    void loaded(follow::LiveSession::SharedLoad load, const follow::LiveSession::Reload& reload) override;
    void failed(roster::LoadResult failure) override;
    void recordLoad(const roster::LoadResult& load, const follow::LiveSession::Reload& reload);
    // `held`, when given, is what holds `load`: the recorder keeps views of its names until the next load.
    void record(const roster::LoadResult& load, const follow::LiveSession::SharedLoad& held = nullptr);
    void closeFailureBox();
    void updateCaption();

    Screen screen_;
    follow::LiveLoop loop_;
    // When the roster on screen was written, as far as this session has shown one.
    std::optional<roster::LoadResult::Time> shownModified_;
    // What the caption says of the last reload that failed, since the last good one; empty: none.
    QString cannotLoad_;
    RosterOrigin origin_ = RosterOrigin::File;
    follow::LoadRecorder* recorder_ = nullptr;
    // The roster followed, as the recording names it: the name or address as given.
    std::string followedName_;
    bool boxOpen_ = false;
    bool boxShownSinceGood_ = false;
};
