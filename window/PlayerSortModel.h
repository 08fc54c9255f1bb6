#pragma once

#include "PlayerListModel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The player list's order, between the rows and the view: the order of the file until the user
// asks for a column, then sorted by that column. Names, zones and maps sort as text by the
// locale's collation; levels and honors as numbers where they are whole numbers, every other
// text after all numbers in either direction. Rows that compare equal keep the file's order.
// An edit in place leaves its row where it stands; rows that arrive (a reload) and another
// sortBy() order the list anew.
class PlayerSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit PlayerSortModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // Sorts by `column`; the column already sorted by is reversed instead.
    void sortBy(PlayerListModel::Column column);
    // Back to the order of the file.
    void keepFileOrder();
    // The column sorted by, nothing in the file's order; sortOrder() gives the direction.
    [[nodiscard]] std::optional<PlayerListModel::Column> sortedColumn() const;

    // Whether the cell text `a` goes before `b` when the list is sorted by `column` in `order`.
    [[nodiscard]] static bool goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a,
                                         QStringView b, const QCollator& collator);

protected:
    [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // What a cell sorts by: its number, or else its text's collation key.
    struct SortKey {
        bool isNumber = false;
        bool negative = false;
        QString digits; // without leading zeros
        std::optional<QCollatorSortKey> text;
    };
    [[nodiscard]] static SortKey keyOf(PlayerListModel::Column column, QStringView text, const QCollator& collator);
    // Negative when `a` goes first sorting up; numbers before everything else.
    [[nodiscard]] static int compare(const SortKey& a, const SortKey& b);
    // Whether `a` goes before `b` in `order`: numbers first either way.
    [[nodiscard]] static bool goesBefore(const SortKey& a, const SortKey& b, Qt::SortOrder order);

    QCollator collator_;
    // One key per row of the source for the column sorted by, made once for a whole sort
    // rather than twice for each comparison; emptied whenever the rows change.
    mutable std::vector<SortKey> keys_;
    mutable int keysColumn_ = -1;
};
