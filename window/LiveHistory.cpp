#include "LiveHistory.h"

#include "HistoryWindow.h"

#include <QWidget>
#include <QWindow>

LiveHistory::LiveHistory(QWidget* mainWindow, BusConnector bus, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), bus_(std::move(bus))
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (alerts_)
            tell(alerts_->elapse(QDateTime::currentDateTime()));
        armDeadline();
    });
}

void LiveHistory::setAlertRules(follow::AlertRules rules)
{
    rules_ = std::move(rules);
    restartAlerts();
}

void LiveHistory::restartAlerts()
{
    const bool any = rules_.full || !rules_.counts.empty() || rules_.down || !rules_.names.empty();
    if (any)
        alerts_.emplace(rules_);
    else
        alerts_.reset();
    deadline_.stop();
}

void LiveHistory::notify(const follow::WatchList::Notice& notice)
{
    if (!notifier_)
        notifier_ = std::make_unique<DesktopNotifier>(bus_());
    notifier_->show(notice);
}

void LiveHistory::tell(const std::vector<follow::Notice>& notices)
{
    for (const follow::Notice& notice : notices) {
        emit noticed(notice);
        if (notice.forDesktop)
            notify({notice.summary, notice.body});
    }
}

void LiveHistory::armDeadline()
{
    const std::optional<QDateTime> next = alerts_ ? alerts_->nextDeadline() : std::nullopt;
    if (!next) {
        deadline_.stop();
        return;
    }
    deadline_.start(std::chrono::milliseconds(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(*next))));
}

LiveHistory::~LiveHistory()
{
    // The window shows our history: it must not paint it after we are gone.
    if (historyWindow_)
        historyWindow_->setHistory(nullptr);
}

void LiveHistory::startSession()
{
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
    if (historyWindow_)
        historyWindow_->historyGrew();
    if (const std::optional<follow::WatchList::Notice> notice = watched_.noticeFor(joined, left))
        notify(*notice);
    if (!alerts_)
        return;
    follow::Alerts::Load load;
    // The alerts' clock is the user's (quiet hours, how long a server is down), not the roster's.
    load.at = QDateTime::currentDateTime();
    load.server = figures.server;
    load.ok = true;
    load.players = count;
    load.limit = figures.playerLimit;
    load.joined = joined;
    load.left = left;
    tell(alerts_->take(load));
    armDeadline();
}

void LiveHistory::recordFailure(const QDateTime& time, const QString& failure)
{
    history_.recordFailure(time, failure);
    if (historyWindow_)
        historyWindow_->historyGrew();
    if (!alerts_)
        return;
    follow::Alerts::Load load;
    load.at = QDateTime::currentDateTime();
    tell(alerts_->take(load));
    armDeadline();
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
