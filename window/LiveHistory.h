#pragma once

#include "Alerts.h"
#include "DesktopNotifier.h"
#include "LoadFigures.h"
#include "SessionHistory.h"
#include "WatchList.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class HistoryWindow;
class QWidget;

// What the live view remembers and tells besides the screen: the session's history, the window
// "Historie" that shows it, the watched players and the alert rules, and the desktop's word when
// one of them has something to tell; what it tells is kept in the history too.
// The live view feeds it every counted load; it writes nothing anywhere.
class LiveHistory : public QObject {
    Q_OBJECT

public:
    // `mainWindow` owns the history window, which the main window closes with itself (TForm1's
    // closeEvent) but which is no window held for it, so that a box over the main window leaves
    // the history usable; Ctrl+Q in the history window closes the main one. `bus` gives the
    // connection to notify through, asked for when a watched player first comes or goes, so
    // that a window that never notifies never touches the bus.
    using BusConnector = std::function<QDBusConnection()>;
    LiveHistory(QWidget* mainWindow, BusConnector bus, QObject* parent = nullptr);
    ~LiveHistory() override;
    LiveHistory(const LiveHistory&) = delete;
    LiveHistory& operator=(const LiveHistory&) = delete;

    // A live session begins (another file, or the live view switched on again): a new history,
    // and its first notification stands on its own.
    void startSession();
    [[nodiscard]] bool hasSession() const { return hasSession_; }
    // The live view stopped following at `time`: the session's last count holds until then.
    void endSession(const QDateTime& time);
    // Each load the session counts: a good one with who joined and left since the last good
    // one, or a reload that failed even after its retries.
    // `figures` are the load's header as the alerts read it (its server's name and limit).
    void recordLoad(const QDateTime& time, int count, const QStringList& joined, const QStringList& left,
                    const follow::LoadFigures& figures = {});
    void recordFailure(const QDateTime& time, const QString& failure = {});

    // What to tell beside the watched players: counts, a server down, globs of names, quiet
    // hours. New rules start afresh: the next good load only says how things stand.
    void setAlertRules(follow::AlertRules rules);
    // Drops one rule for the rest of the program, however it was given; the others go on as they
    // were, knowing what they knew.
    void removeAlertRule(const follow::AlertRuleEntry& entry);
    // The alerts' clock: quiet hours and how long a server has been down are the user's time, not
    // the roster's. The tests bring their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    [[nodiscard]] const follow::AlertRules& alertRules() const { return rules_; }
    [[nodiscard]] const follow::SessionHistory& history() const { return history_; }

    [[nodiscard]] const follow::WatchList& watched() const { return watched_; }
    void setWatched(const QString& name, bool on);

    // Ctrl+H: opens the history window, or brings it to the front.
    void showWindow();
    [[nodiscard]] HistoryWindow* historyWindow() const;

signals:
    // A name was watched or let go: the list redraws its bells.
    void watchedChanged();
    // Each notice, of the watched players and of the alert rules, in quiet hours too (when the
    // desktop is not told); each is in the history as well.
    void noticed(const follow::Notice& notice);

private:
    QWidget* mainWindow_;
    follow::SessionHistory history_;
    follow::WatchList watched_;
    BusConnector bus_;
    std::unique_ptr<DesktopNotifier> notifier_;
    QPointer<HistoryWindow> historyWindow_;
    bool hasSession_ = false;

    void notify(const follow::WatchList::Notice& notice);
    // Keeps the notices in the history at `time` and tells the desktop those for it, all of one
    // load in one notification.
    void tell(const QDateTime& time, const std::vector<follow::Notice>& notices);
    void armDeadline();
    void restartAlerts();
    follow::AlertRules rules_;
    // None while no rule is given.
    std::optional<follow::Alerts> alerts_;
    // Fires at the alerts' next deadline: a server gone for good sends no more loads.
    QTimer deadline_;
    Clock clock_ = [] { return QDateTime::currentDateTime(); };
};
