#pragma once

#include "AlertDialog.h"
#include "BusyCursor.h"
#include "RosterReader.h"
#include "Fetcher.h"
#include "LiveHistory.h"
#include "LoadRecorder.h"
#include "PictureList.h"
#include "RosterFollower.h"
#include "RosterPoller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LiveView;
class MnemonicLabel;
class PlayerItemDelegate;
class PlayerListModel;
class PlayerListView;
class PlayerSortModel;
class QHelpEvent;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class RosterPresenter;

// The program's window: four header labels, the player list, the file-name box and
// the load button. Every widget's objectName is its field name.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // What a failed load does with its message; the default is the modal box.
    // A benchmark swaps in a recorder so that nobody has to press OK.
    using FailurePresenter = std::function<void(const QString& message)>;
    void setFailurePresenter(FailurePresenter presenter);

    // How Ctrl+O asks for a roster: the chosen path, or nothing when the user
    // cancels. The default is the file dialog; tests answer in its place.
    using FileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                             const QString& startFolder, const QStringList& filters)>;
    void setFileChooser(FileChooser chooser);

    // Puts `file` into Edit1 as given and loads it once the window shows, so
    // that a failure box opens over a window the user can see.
    void loadWhenShown(const QString& file);
    // The same for a name as the file system's bytes (from the command line):
    // Edit1 shows their text, and while it does, a load reads these very bytes,
    // valid UTF-8 or not.
    void loadWhenShown(const QByteArray& encodedFile);
    // Ctrl+O: asks for a roster, starting in the folder of the name in Edit1,
    // and loads the chosen one.
    void chooseAndLoad();

    // The load button's click.
    void Button1Click(QObject* sender);
    // Reads the roster named in Edit1 into the labels and the list. While live, the window
    // follows that file from this load on. A file is read and shown under the busy cursor. An
    // http or https address is fetched first, on the event loop: the list is cleared at once, a
    // busy cursor shows until the body is in, and a fetch still running is abandoned by the next
    // load and by closing the window. The failure box always shows the user's own cursor.
    void LoadRoster();
    [[nodiscard]] bool isFetching() const { return fetcher_.isRunning(); }
    // Whom a fetch over https trusts, the live view's polls included: the system's authorities
    // unless a test brings its own.
    void setTlsConfiguration(const QSslConfiguration& configuration);
    // The fetch's limits, small in the tests.
    void setFetchLimits(fetch::Fetcher::Limits limits);
    // How often the live view asks again for a roster on the web, and its retries.
    void setPollTiming(follow::RosterPoller::Timing timing);

    // The live view (Ctrl+L): follows the file named in Edit1 and reloads after every change.
    void setLive(bool on);
    [[nodiscard]] bool isLive() const;
    // How long the live view waits for the file to be quiet, and its retries.
    void setLiveTiming(follow::RosterFollower::Timing timing);
    // Reloads the followed file at once, as after a change; true when it loaded.
    [[nodiscard]] bool reloadLive();
    // Switches the live view on once the window shows (--watch). Its first load stands for the
    // one loadWhenShown asked for: the file in Edit1 is loaded once, not twice.
    void liveWhenShown();
    // The live view records every load it counts into `recorder` (--record); without one, as
    // started plainly, the window writes nothing.
    void recordInto(std::unique_ptr<follow::LoadRecorder> recorder);

    // Players the live view tells the desktop about when they come or go (--notify), and whose
    // rows carry a bell while live.
    void watchPlayers(const QStringList& names);
    // The alerts beside the watched players, from the command line; the list's menu adds to them.
    void setAlertRules(const follow::AlertRules& rules);
    [[nodiscard]] const follow::AlertRules& alertRules() const;
    // What the live view remembers and tells: its notices, for one.
    [[nodiscard]] LiveHistory* liveHistory() const { return history_.get(); }
    // Where the notifications go; the default is the desktop session's bus. Tests give their own.
    void setNotificationBus(LiveHistory::BusConnector bus);
    // Ctrl+H: the live session's history in a window of its own, once a session has begun.
    void showHistory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // One local file or one http or https link dropped anywhere on the window is loaded; nothing
    // else is taken.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Opens the dialog for a count or a down alert; its answer adds to the rules.
    void askForAlert(AlertDialog::Kind kind);
    void fillRemoveAlertMenu();
    void arrangeAnchoredControls();
    void showLabelTip(MnemonicLabel& label, QHelpEvent& event);
    void updateScrollRange();
    void setUpOpening();
    void setUpSorting();
    // The heading's arrow and the menu's check follow the list's order.
    void showOrder();
    void queueLoad();
    void openListMenu(const QPoint& where);
    [[nodiscard]] QString chooserStartFolder() const;
    // The name in Edit1 as the file system's bytes.
    [[nodiscard]] QByteArray encodedFileName() const;
    void showFetched(const fetch::FetchResult& fetched);

    roster::RosterReader XMLDocument1;
    fetch::Fetcher fetcher_;
    std::optional<BusyCursor> busy_;
    // The name that the fetch running was given, for the failure's line on standard error.
    QByteArray fetchedName_;
    PictureList ImageClass;
    PictureList ImageRace;

    QScrollArea* scrollBox_ = nullptr;
    QWidget* client_ = nullptr;
    MnemonicLabel* Label1 = nullptr;
    MnemonicLabel* Label2 = nullptr;
    MnemonicLabel* Label3 = nullptr;
    MnemonicLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;
    PlayerListView* ListView1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    PlayerListModel* players_ = nullptr;
    PlayerItemDelegate* delegate_ = nullptr;
    PlayerSortModel* order_ = nullptr;
    QAction* loadAction = nullptr;
    QAction* openAction = nullptr;
    QAction* liveAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* watchAction = nullptr;
    QAction* historyAction = nullptr;
    // The list's menu: a count of players, and a server down, each asked for in an AlertDialog.
    QAction* countAlertAction = nullptr;
    QAction* downAlertAction = nullptr;
    // "Zrušit upozornění": an entry for every rule and watched player, filled as the menu opens.
    QMenu* removeAlertMenu = nullptr;
    QMenu* listMenu = nullptr;
    // The player the list's menu was opened over, whom watchAction watches or lets go.
    QString menuPlayer_;
    QMenu* sortMenu = nullptr;
    QAction* fileOrderAction = nullptr;
    FailurePresenter presentFailure_;
    // Every load reaches the labels and the list through it.
    std::unique_ptr<RosterPresenter> presenter_;
    LiveHistory::BusConnector notificationBus_;
    // Fed by the live view, so it goes after it.
    std::unique_ptr<LiveHistory> history_;
    // A child of the window, found by its name; held here so that it goes before the controls it changes.
    // Declared before the live view, which records into it, so that it outlives it.
    std::unique_ptr<follow::LoadRecorder> recorder_;
    std::unique_ptr<LiveView> live_;
    FileChooser chooseFile_;
    // The name that loadWhenShown was given as bytes: text decoded from a name that isn't valid
    // UTF-8 no longer encodes back to it, so the bytes stand beside Edit1 while it shows their text.
    QByteArray givenName_;
    bool loadOnShow_ = false;
    bool liveOnShow_ = false;
};
