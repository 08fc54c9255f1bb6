/*
 * Turns the loads and failures of a live session into history entries, notices and desktop
 * notifications. A load or failure goes into history_ first, then through alerts_ if there is one;
 * tell() records and signals what comes out, and an existing window is refreshed last. The
 * single-shot timer takes the same path when no load arrives in time. Load entries carry the
 * caller's time, while the alerts go by clock_. Rules and watched names outlive a session; the
 * history and the alerts' state do not.
 */
#include "LiveHistory.h"

#include "HistoryWindow.h"

#include <QWidget>
#include <QWindow>

LiveHistory::LiveHistory(QWidget* mainWindow, BusConnector bus, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), bus_(std::move(bus))
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (alerts_) {
            const QDateTime now = clock_();
            if (const std::vector<follow::Notice> notices = alerts_->elapse(now); !notices.empty()) {
                tell(now, notices);
                if (historyWindow_)
                    historyWindow_->historyGrew();
            }
        }
        // Armed again even when nothing was told, as a single-shot timer stops after firing.
        armDeadline();
    });
}

void LiveHistory::setAlertRules(follow::AlertRules rules)
{
    rules_ = std::move(rules);
    restartAlerts();
}

void LiveHistory::removeAlertRule(const follow::AlertRuleEntry& entry)
{
    rules_ = follow::withoutRule(std::move(rules_), entry);
    // With the last rule gone the alerts go too, and armDeadline() then stops the timer; otherwise
    // the same object stays and keeps its state for the other rules.
    if (!follow::anyRule(rules_))
        alerts_.reset();
    else if (alerts_)
        alerts_->removeRule(entry);
    armDeadline();
}

void LiveHistory::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void LiveHistory::restartAlerts()
{
    if (follow::anyRule(rules_))
        alerts_.emplace(rules_);
    else
        alerts_.reset();
    // This deadline came from the replaced alerts; the next load or failure arms the timer anew.
    deadline_.stop();
}

void LiveHistory::notify(const follow::WatchList::Notice& notice)
{
    if (!notifier_)
        notifier_ = std::make_unique<DesktopNotifier>(bus_());
    notifier_->show(notice);
}

void LiveHistory::tell(const QDateTime& time, const std::vector<follow::Notice>& notices)
{
    std::vector<follow::Notice> forDesktop;
    for (const follow::Notice& notice : notices) {
        history_.recordNotice(time, notice.oneLine());
        emit noticed(notice);
        if (notice.forDesktop)
            forDesktop.push_back(notice);
    }
    if (const std::optional<follow::WatchList::Notice> notification = DesktopNotifier::notificationOf(forDesktop))
        notify(*notification);
}

void LiveHistory::armDeadline()
{
    const std::optional<QDateTime> next = alerts_ ? alerts_->nextDeadline() : std::nullopt;
    if (!next) {
        deadline_.stop();
        return;
    }
    // A deadline already past gives a negative span, raised to 0 so that it fires as soon as the
    // event loop runs: 2 s late is -2000 ms, started as 0.
    deadline_.start(std::chrono::milliseconds(std::max<qint64>(0, clock_().msecsTo(*next))));
}

LiveHistory::~LiveHistory()
{
    // The window shows our history: it must not paint it after we are gone.
    if (historyWindow_)
        historyWindow_->setHistory(nullptr);
}

void LiveHistory::startSession()
{
    // The object keeps its address, so the window's pointer holds, but setHistory() is still
    // needed below to show the new content from its start.
    history_ = follow::SessionHistory();
    hasSession_ = true;
    restartAlerts();
    if (notifier_)
        notifier_->startSession();
    if (historyWindow_)
        historyWindow_->setHistory(&history_);
}

void LiveHistory::endSession(const QDateTime& time)
{
    history_.end(time);
    if (historyWindow_)
        historyWindow_->historyGrew();
}

void LiveHistory::recordLoad(const QDateTime& time, int count, const QStringList& joined, const QStringList& left,
                             const follow::LoadFigures& figures)
{
    history_.recordLoad(time, count, joined, left);
    std::vector<follow::Notice> notices;
    // One notice covers both lists. Asking again with the joined names alone picks its kind: a
    // watched A joining while a watched B leaves counts as Joined.
    if (const std::optional<follow::WatchList::Notice> watched = watched_.noticeFor(joined, left)) {
        // A player watched by name is told at once, quiet hours or not.
        const auto kind = watched_.noticeFor(joined, {}) ? follow::Notice::Kind::Joined : follow::Notice::Kind::Left;
        notices.push_back({kind, watched->summary, watched->body, true, figures.server, watched->summary});
    }
    if (alerts_) {
        follow::Alerts::Load load;
        load.at = clock_();
        load.server = figures.server;
        load.ok = true;
        load.players = count;
        load.limit = figures.playerLimit;
        load.joined = joined;
        load.left = left;
        std::vector<follow::Notice> told = alerts_->take(load);
        notices.insert(notices.end(), std::make_move_iterator(told.begin()), std::make_move_iterator(told.end()));
        armDeadline();
    }
    // Beside the load's own events, at its time.
    tell(time, notices);
    if (historyWindow_)
        historyWindow_->historyGrew();
}

void LiveHistory::recordFailure(const QDateTime& time, const QString& failure)
{
    history_.recordFailure(time, failure);
    if (alerts_) {
        follow::Alerts::Load load;
        // Only the moment is set: ok keeps its default, where recordLoad() sets it to true.
        load.at = clock_();
        tell(time, alerts_->take(load));
        armDeadline();
    }
    if (historyWindow_)
        historyWindow_->historyGrew();
}

void LiveHistory::setWatched(const QString& name, bool on)
{
    if (watched_.contains(name) == on)
        return;
    if (on)
        watched_.add(name);
    else
        watched_.remove(name);
    emit watchedChanged();
}

void LiveHistory::showWindow()
{
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(mainWindow_);
        historyWindow_->setHistory(&history_);
        connect(historyWindow_, &HistoryWindow::quitRequested, mainWindow_, &QWidget::close);
    }
    // Shown before the handle is asked for, since windowHandle() is null until the native window
    // exists.
    historyWindow_->show();
    // A window of its own, not one held for the main window: a box that holds the main window
    // (the failure message) holds every window transient for it, and the history must stay usable.
    if (QWindow* window = historyWindow_->windowHandle())
        window->setTransientParent(nullptr);
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

HistoryWindow* LiveHistory::historyWindow() const
{
    return historyWindow_;
}
