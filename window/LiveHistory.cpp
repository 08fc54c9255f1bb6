#include "LiveHistory.h"

#include "HistoryWindow.h"

#include <QWidget>
#include <QWindow>

LiveHistory::LiveHistory(QWidget* mainWindow, BusConnector bus, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), bus_(std::move(bus))
{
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
    if (notifier_)
        notifier_->startSession();
    if (historyWindow_)
        historyWindow_->setHistory(&history_);
}

void LiveHistory::recordLoad(const QDateTime& time, int count, const QStringList& joined, const QStringList& left)
{
    history_.recordLoad(time, count, joined, left);
    if (historyWindow_)
        historyWindow_->historyGrew();
    if (const std::optional<follow::WatchList::Notice> notice = watched_.noticeFor(joined, left)) {
        if (!notifier_)
            notifier_ = std::make_unique<DesktopNotifier>(bus_());
        notifier_->show(*notice);
    }
}

void LiveHistory::recordFailure(const QDateTime& time, const QString& failure)
{
    history_.recordFailure(time, failure);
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
