/*
 * Turns the events of a history into table rows that are kept as event numbers, not as copies, so
 * that each cell is read from the history when it is asked for. Setting a history or a filter
 * rebuilds the whole list inside a model reset, while refresh() compares the history with the
 * count shown last and announces just the rows that went and the rows that came. Both ways use
 * passes() for the filter and shownSpanDays() for the form of the time. A row whose event the
 * history has dropped since the last refresh() reads as empty until the next one.
 */
#include "HistoryEventModel.h"

#include "SessionHistory.h"

#include <algorithm>

namespace {

using Event = follow::SessionHistory::Event;

} // namespace

HistoryEventModel::HistoryEventModel(QObject* parent) : QAbstractTableModel(parent) {}

// Null is allowed and leaves an empty list. The filter stays as it was and applies to the new
// history at once.
void HistoryEventModel::setHistory(const follow::SessionHistory* history)
{
    beginResetModel();
    history_ = history;
    rebuild();
    endResetModel();
}

void HistoryEventModel::setFilter(const QString& text)
{
    // A reset makes views drop their selection, so setting the same text again must not cause one.
    if (text == filter_)
        return;
    beginResetModel();
    filter_ = text;
    rebuild();
    endResetModel();
}

// Sends no signals of its own, so the callers wrap it in a model reset. With 1000 events recorded
// and the last 200 kept, it tries the numbers 999 down to 800.
void HistoryEventModel::rebuild()
{
    rows_.clear();
    shownRecorded_ = history_ ? history_->eventsRecorded() : 0;
    if (history_) {
        const std::uint64_t first = history_->eventsRecorded() - history_->events().size();
        // Runs one above the event's number: the type is unsigned, and a countdown testing for
        // number >= 0 would never end when nothing has been dropped yet.
        for (std::uint64_t number = history_->eventsRecorded(); number > first; --number)
            if (passes(number - 1))
                rows_.push_back(number - 1);
    }
    withDate_ = shownSpanDays();
}

// With 1000 recorded and 200 kept, number 850 stands at index 50. A number dropped already or not
// recorded yet gives null. Needs a history to be set, and the pointer is for use before the
// history changes.
const Event* HistoryEventModel::eventOf(std::uint64_t number) const
{
    const auto& events = history_->events();
    const std::uint64_t first = history_->eventsRecorded() - events.size();
    if (number < first || number >= history_->eventsRecorded())
        return nullptr;
    return &events[static_cast<std::size_t>(number - first)];
}

bool HistoryEventModel::passes(std::uint64_t number) const
{
    if (filter_.isEmpty())
        return true;
    const auto* event = eventOf(number);
    if (!event)
        return false;
    switch (event->kind) {
    case Event::Kind::Joined:
    case Event::Kind::Left:
        return event->name.contains(filter_, Qt::CaseInsensitive);
    case Event::Kind::Failed:
        return false;
    case Event::Kind::Notice:
        // A notice names its players in its text: the ones it is about show with their own events.
        return event->text.contains(filter_, Qt::CaseInsensitive);
    }
    return false;
}

// Compares just the two ends, taking the rows to be in order of time. The dates are local ones:
// 23:59 and 00:01 of the same night span two days.
bool HistoryEventModel::shownSpanDays() const
{
    if (rows_.empty())
        return false;
    const auto* newest = eventOf(rows_.front());
    const auto* oldest = eventOf(rows_.back());
    return newest && oldest && newest->time.toLocalTime().date() != oldest->time.toLocalTime().date();
}

void HistoryEventModel::refresh()
{
    if (!history_)
        return;
    const auto& events = history_->events();
    const std::uint64_t recorded = history_->eventsRecorded();
    const std::uint64_t firstKept = recorded - events.size();
    // With 1000 shown and 200 kept, this is reached at 1200 recorded. A history that keeps no
    // events lands here too, since any difference is at least 0.
    if (recorded - shownRecorded_ >= events.size()) {
        // Nothing shown is left: one reset says it all.
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    // Newest first: the dropped stand at the end.
    auto kept = rows_.size();
    // With rows 12, 9, 5 and 8 as the first number kept, this stops at 2 rows.
    while (kept > 0 && rows_[kept - 1] < firstKept)
        --kept;
    const auto stillKept = static_cast<int>(kept);
    if (stillKept < static_cast<int>(rows_.size())) {
        beginRemoveRows({}, stillKept, static_cast<int>(rows_.size()) - 1);
        rows_.resize(static_cast<std::size_t>(stillKept));
        endRemoveRows();
    }
    std::deque<std::uint64_t> added;
    // Shown up to 10 and recorded 13 adds 12, 11 and 10. The test above has made sure that all of
    // these are still kept.
    for (std::uint64_t number = recorded; number > shownRecorded_; --number)
        if (passes(number - 1))
            added.push_back(number - 1);
    // Moves on even when the filter let none of the new events through, so that they aren't tried
    // again next time.
    shownRecorded_ = recorded;
    if (!added.empty()) {
        beginInsertRows({}, 0, static_cast<int>(added.size()) - 1);
        rows_.insert(rows_.begin(), added.begin(), added.end());
        endInsertRows();
    }
    // A change of day alters the text of rows that neither came nor went, so the whole time column
    // has to be announced.
    if (const bool withDate = shownSpanDays(); withDate != withDate_) {
        withDate_ = withDate;
        if (!rows_.empty())
            emit dataChanged(index(0, Time), index(rowCount() - 1, Time), {Qt::DisplayRole});
    }
}

int HistoryEventModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below its cells, hence 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryEventModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryEventModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const auto* event = eventOf(rows_[static_cast<std::size_t>(row)]);
    if (!event)
        return {};
    using Kind = Event::Kind;
    switch (column) {
    case Time:
        return event->time.toLocalTime().toString(withDate_ ? QStringLiteral("d. M. yyyy HH:mm:ss")
                                                            : QStringLiteral("HH:mm:ss"));
    case Name:
        return event->name;
    case Happened:
        switch (event->kind) {
        case Kind::Joined:
            return QStringLiteral("připojil se");
        case Kind::Left:
            return QStringLiteral("odpojil se");
        case Kind::Failed:
            return event->text.isEmpty() ? QStringLiteral("soubor nelze načíst") : event->text;
        case Kind::Notice:
            return event->text;
        }
    }
    return {};
}

QVariant HistoryEventModel::data(const QModelIndex& index, int role) const
{
    if (!history_ || !index.isValid() || index.row() >= rowCount())
        return {};
    // A notice runs longer than the column mostly is: its whole text under the pointer.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == Happened))
        return text(index.row(), index.column());
    return {};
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
    // A selection of several cells may name its row more than once: 3, 1, 3 gives row 1, then row
    // 3. Rows outside the list are skipped below.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString lines;
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        lines += text(row, Time) + u'\t' + text(row, Name) + u'\t' + text(row, Happened) + u'\n';
    }
    return lines;
}
