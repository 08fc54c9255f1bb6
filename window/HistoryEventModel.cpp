#include "HistoryEventModel.h"

#include "SessionHistory.h"

#include <algorithm>

HistoryEventModel::HistoryEventModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryEventModel::setHistory(const follow::SessionHistory* history)
{
    beginResetModel();
    history_ = history;
    shown_ = history ? static_cast<int>(history->events().size()) : 0;
    shownRecorded_ = history ? history->eventsRecorded() : 0;
    endResetModel();
    refresh(); // for the dates
}

void HistoryEventModel::refresh()
{
    if (!history_)
        return;
    const auto& events = history_->events();
    const std::uint64_t added = history_->eventsRecorded() - shownRecorded_;
    const bool withDate =
        !events.empty() && events.front().time.toLocalTime().date() != events.back().time.toLocalTime().date();
    if (added >= events.size()) {
        // Nothing shown is left: one reset says it all.
        beginResetModel();
        shown_ = static_cast<int>(events.size());
        shownRecorded_ = history_->eventsRecorded();
        withDate_ = withDate;
        endResetModel();
        return;
    }
    const int stillKept = static_cast<int>(events.size() - added);
    if (shown_ > stillKept) {
        beginRemoveRows({}, stillKept, shown_ - 1);
        shown_ = stillKept;
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, static_cast<int>(added) - 1);
        shown_ += static_cast<int>(added);
        shownRecorded_ = history_->eventsRecorded();
        endInsertRows();
    }
    if (withDate != withDate_) {
        withDate_ = withDate;
        if (shown_ > 0)
            emit dataChanged(index(0, Time), index(shown_ - 1, Time), {Qt::DisplayRole});
    }
}

int HistoryEventModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int HistoryEventModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryEventModel::text(int row, int column) const
{
    const auto& events = history_->events();
    const std::uint64_t unannounced = history_->eventsRecorded() - shownRecorded_;
    const auto at = static_cast<std::int64_t>(events.size()) - 1 - static_cast<std::int64_t>(unannounced) - row;
    if (at < 0 || at >= static_cast<std::int64_t>(events.size()))
        return {};
    const follow::SessionHistory::Event& event = events[static_cast<std::size_t>(at)];
    using Kind = follow::SessionHistory::Event::Kind;
    switch (column) {
    case Time:
        return event.time.toLocalTime().toString(withDate_ ? QStringLiteral("d. M. yyyy HH:mm:ss")
                                                           : QStringLiteral("HH:mm:ss"));
    case Name:
        return event.name;
    case Happened:
        switch (event.kind) {
        case Kind::Joined:
            return QStringLiteral("připojil se");
        case Kind::Left:
            return QStringLiteral("odpojil se");
        case Kind::Failed:
            return QStringLiteral("soubor nelze načíst");
        }
    }
    return {};
}

QVariant HistoryEventModel::data(const QModelIndex& index, int role) const
{
    if (!history_ || !index.isValid() || index.row() >= shown_ || role != Qt::DisplayRole)
        return {};
    return text(index.row(), index.column());
}

QVariant HistoryEventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return QStringLiteral("Čas");
    case Name:
        return QStringLiteral("Jméno");
    case Happened:
        return QStringLiteral("Událost");
    }
    return {};
}

QString HistoryEventModel::linesOf(QList<int> rows) const
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString lines;
    for (int row : rows) {
        if (row < 0 || row >= shown_)
            continue;
        lines += text(row, Time) + u'\t' + text(row, Name) + u'\t' + text(row, Happened) + u'\n';
    }
    return lines;
}
