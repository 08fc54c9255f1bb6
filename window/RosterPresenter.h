#pragma once

#include "FailureCause.h"
#include "LiveSession.h"
#include "LoadResult.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

class MnemonicLabel;
class PlayerListModel;
class PlayerListView;
class PlayerSortModel;

// Puts a load's recording on the window: the four labels, the list's rows, the players marked
// as joined and Label4's tooltip naming who joined and left. A label the load didn't reach keeps
// its text. Every load of the window, by the button or live, is shown through here.
class RosterPresenter {
public:
    struct Screen {
        std::array<MnemonicLabel*, 4> labels{};
        PlayerListModel* rows = nullptr;
        // Between the rows and the list: the list shows the rows in the order chosen.
        PlayerSortModel* order = nullptr;
        PlayerListView* list = nullptr;
    };
    using FailurePresenter = std::function<void(const QString& message)>;

    // `presentFailure` shows a plain load's failure and returns once the user has dismissed it.
    RosterPresenter(Screen screen, FailurePresenter presentFailure);

    void clearList();
    // A load by the button (F5, a drop, Ctrl+O): the rows that the load added before a failure
    // stand behind its message box, and its cause in grey below them until the next load.
    void showLoad(roster::LoadResult load, RosterOrigin origin = RosterOrigin::File);
    // A live reload, without a box: the selected player and the player at the top of the list
    // stay where they are, and so does the list's horizontal scroll and the order chosen. With `reload`, its marks
    // replace the old ones, and when players came or went the tooltip names them.
    // A failed reload's cause stands below the rows and as the tooltip's last line until the next.
    void showReload(follow::LiveSession::SharedLoad load, const follow::LiveSession::Reload* reload,
                    RosterOrigin origin = RosterOrigin::File);
    // A live reload that failed while the last good load stays on screen: only its cause is shown.
    void showFailure(const roster::LoadResult& failure, RosterOrigin origin);
    // The marks and the tooltip go.
    void clearMarks();
    // The rows of the list drawn as joined, for the next reload to carry over.
    [[nodiscard]] const std::vector<std::size_t>& marks() const { return marks_; }

private:
    void showLabels(const roster::LoadResult& load);
    void setTip(const QString& tip);
    void setFailureTip(const QString& line);
    void showCause(const roster::LoadResult& load, RosterOrigin origin);

    Screen screen_;
    FailurePresenter presentFailure_;
    std::vector<std::size_t> marks_;
    // Label4's tooltip: who joined and left, then why the last reload failed.
    QString changesTip_;
    QString failureTip_;
};
