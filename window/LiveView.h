#pragma once

#include "LoadedNames.h"
#include "RosterChanges.h"
#include "RosterFollower.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LiveHistory;
class MnemonicLabel;
class PlayerListModel;
class PlayerListView;
class QWidget;

namespace roster {
class Document;
}

// The window's live view: follows the roster file while a server rewrites it and reloads the
// window after every change. A reload runs off-screen first, so that a snapshot caught half
// written never shows; only a load that succeeds, or one that still fails after its retries,
// reaches the screen. It keeps the user's selected player and scroll position, draws players who
// joined since the previous reload in bold and names the joined and left in Label4's tooltip.
class LiveView : public QObject {
    Q_OBJECT

public:
    // The parts of the window a live reload changes.
    struct Screen {
        QWidget* window = nullptr;
        std::array<MnemonicLabel*, 4> labels{};
        PlayerListModel* rows = nullptr;
        PlayerListView* list = nullptr;
        roster::Document* document = nullptr;
        std::function<void(const QString& message)> presentFailure;
        // Fed every counted load of a session; none for a view that remembers nothing.
        LiveHistory* history = nullptr;
    };

    explicit LiveView(Screen screen, QObject* parent = nullptr);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    void setTiming(follow::RosterFollower::Timing timing);
    // Follows the file and loads it at once. Another file begins a new session: its first load
    // marks nobody. The same file again is one more reload of the session.
    void follow(const QString& fileName);
    // Stops following; the rows and labels stay, the marks, the tooltip and the caption's
    // additions go.
    void stop();
    [[nodiscard]] bool isOn() const;
    // Reloads the followed file at once, without waiting for a change; true when it loaded.
    [[nodiscard]] bool reloadNow();

signals:
    // A reload waits for the user to finish editing a name in place.
    void reloadDeferred();

private:
    class Recording;

    [[nodiscard]] follow::Attempt attempt();
    void show(bool loaded);
    [[nodiscard]] follow::RosterChanges markChanges();
    void recordLoad(const follow::RosterChanges& changes);
    void keepMarks();
    void showFailed();
    void updateCaption();

    Screen screen_;
    std::unique_ptr<Recording> staged_;
    follow::RosterFollower follower_;
    // The names of the rows on screen as this session loaded them, none before its first load;
    // once the session has had a successful load, they are that load's, since a failure after it
    // leaves the screen alone.
    LoadedNames shownNames_;
    bool sessionHasGood_ = false;
    std::vector<std::size_t> marked_;
    bool cannotLoad_ = false;
    bool boxOpen_ = false;
    bool boxShownSinceGood_ = false;
};
