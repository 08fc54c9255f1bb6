#pragma once

#include "SessionHistory.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>

// The events of a live session as a list, newest first: time, name and what happened. It shows
// what the history held when last told, and on refresh() announces the new events at the top and
// the ones the history's bound dropped at the bottom, so that a selection stays on its rows. A
// filter shows only the events of the names that hold its text, ignoring case, and the notices
// whose text holds it (no failures). A notice shows its text in the last column, with no name.
class HistoryEventModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time, Name, Happened, ColumnCount };

    explicit HistoryEventModel(QObject* parent = nullptr);

    // A history to show from its start; the owner keeps it alive while it is set.
    void setHistory(const follow::SessionHistory* history);
    // The history has grown since it was set or last refreshed.
    void refresh();
    // Only the events of names holding `text`; empty for every event.
    void setFilter(const QString& text);
    [[nodiscard]] const QString& filter() const { return filter_; }

    // The rows as tab-separated lines, in the list's order: what Ctrl+C copies.
    [[nodiscard]] QString linesOf(QList<int> rows) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    [[nodiscard]] QString text(int row, int column) const;
    [[nodiscard]] bool passes(std::uint64_t number) const;
    [[nodiscard]] const follow::SessionHistory::Event* eventOf(std::uint64_t number) const;
    [[nodiscard]] bool shownSpanDays() const;
    void rebuild();

    const follow::SessionHistory* history_ = nullptr;
    QString filter_;
    // The rows, newest first, as the numbers the history gave their events in the order recorded
    // (the first event of a session is 0).
    std::deque<std::uint64_t> rows_;
    // How many of the history's events had been recorded when the rows were last announced; the
    // ones recorded since stand at the end of its list, not yet shown.
    std::uint64_t shownRecorded_ = 0;
    bool withDate_ = false;
};
