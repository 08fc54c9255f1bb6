#include "LiveHistory.h"

#include "HistoryWindow.h"

#include <QWidget>

LiveHistory::LiveHistory(QWidget* mainWindow, QDBusConnection bus, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), notifier_(std::move(bus))
{
}

LiveHistory::~LiveHistory()
{
    // The window shows our history: it must not paint it after we are gone.
    if (window_)
        window_->setHistory(nullptr);
}

void LiveHistory::startSession()
{
    history_ = follow::SessionHistory();
    hasSession_ = true;
    notifier_.startSession();
    if (window_)
        window_->setHistory(&history_);
}

void LiveHistory::recordLoad(const QDateTime& time, int count, const QStringList& joined, const QStringList& left)
{
    history_.recordLoad(time, count, joined, left);
    if (window_)
        window_->historyGrew();
    if (const std::optional<follow::WatchList::Notice> notice = watched_.noticeFor(joined, left))
        notifier_.show(*notice);
}

void LiveHistory::recordFailure(const QDateTime& time)
{
    history_.recordFailure(time);
    if (window_)
        window_->historyGrew();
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
    if (!window_) {
        window_ = new HistoryWindow(mainWindow_);
        window_->setHistory(&history_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
