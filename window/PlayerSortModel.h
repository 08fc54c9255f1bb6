#pragma once

#include "PlayerListModel.h"

#include <QAbstractProxyModel>
#include <QCollator>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The player list's order, between the rows and the view: the order of the file until the user
// asks for a column, then sorted by that column. Names, zones and maps sort as text by the
// locale's collation; levels and honors as numbers where they are whole numbers, every other
// text after all numbers in either direction. Rows that compare equal keep the file's order.
// An edit in place leaves its row where it stands; rows that arrive (a reload, which resets the
// source) and another sortBy() order the list anew, once each.
//
// A sorted reload costs little more than one in the file's order: the distinct cell texts of the
// column sorted by are kept in their sorted order, for the rows at hand only. A reload compares
// only the texts that are new, merges them into the order kept, and places the rows by their
// text's rank in one pass.
//
// The source is a flat table (rows under the root). Rows that leave it, columns that change and
// layout changes of the source reset the list; only resets and rows that arrive are followed
// finely, as they are all a roster's rows do.
class PlayerSortModel : public QAbstractProxyModel {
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
    // The column sorted by, -1 in the file's order.
    [[nodiscard]] int sortColumn() const { return column_; }
    [[nodiscard]] Qt::SortOrder sortOrder() const { return order_; }
    // A column below 0 is the file's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The collation texts sort by: the user's, or Czech in the C locale.
    [[nodiscard]] const QCollator& collator() const { return collator_; }

    // Whether the cell text `a` goes before `b` when the list is sorted by `column` in `order`.
    [[nodiscard]] static bool goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a,
                                         QStringView b, const QCollator& collator);

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    [[nodiscard]] QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // What a cell of a number column sorts by, when it holds a whole number: its sign and where
    // its digits (without leading zeros) stand in the text.
    struct NumberKey {
        qsizetype digitsFrom = 0;
        qsizetype digitsLength = 0;
        bool isNumber = false;
        bool negative = false;
    };
    // One distinct text of the column sorted by, among the rows at hand: where it begins in the
    // texts' buffer (it ends where the next one begins, as they stand in the entries' order) and
    // its place in the order. Indices rather than pointers, 16 bytes a text; no collation key is
    // kept (a key of ICU's, with its two blocks, took some 110 bytes a text): the texts kept are
    // compared only with new ones, as text.
    struct Entry {
        std::uint32_t from = 0;
        std::int32_t rank = -1;          // -1 until ranked
        std::uint32_t seen = 0;          // the arrangement that last found it in a row
        std::uint32_t following = kNone; // the text of the row after its last row in the last arrangement
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

    [[nodiscard]] static NumberKey numberKeyOf(QStringView text);
    // Negative when `a` goes first sorting up; numbers before everything else.
    [[nodiscard]] static int compareCells(PlayerListModel::Column column, QStringView a, QStringView b,
                                          const QCollator& collator);
    // By collation, as the texts' collation keys compare.
    [[nodiscard]] static int compareTexts(QStringView a, QStringView b, const QCollator& collator);
    [[nodiscard]] QStringView textOf(std::uint32_t entry) const
    {
        const std::size_t end = entry + 1 < entries_.size() ? entries_[entry + 1].from : chars_.size();
        return QStringView(chars_.data() + entries_[entry].from, static_cast<qsizetype>(end - entries_[entry].from));
    }
    [[nodiscard]] std::size_t hashOf(QStringView text) const { return qHash(text, seed_); }
    // The entry of that text, or kNone; `slot` is where it stands in the table, or would go.
    [[nodiscard]] std::uint32_t find(QStringView text, std::size_t& slot) const;
    [[nodiscard]] std::uint32_t add(QStringView text, std::size_t slot);
    // The table of the entries' indices, sized for `count` texts.
    void rehash(std::size_t count);
    // Keeps only the texts found by this arrangement; `rowTexts` and the order follow them.
    void dropTextsNotSeen(std::vector<std::uint32_t>& rowTexts);
    void forgetTexts();

    // Works out the rows' order from the source as it stands.
    void arrange();
    // Ranks the texts of the source's rows for the column and order chosen, and returns each
    // row's text.
    [[nodiscard]] std::vector<std::uint32_t> rankRows();
    // arrange() as a change of layout, which the view's selection and current row follow.
    void rearrange();
    void sourceRowsAboutToBeInserted(int first, int last);
    void sourceRowsInserted(int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QCollator collator_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    // The list's row -> the source's row, and back.
    std::vector<int> sourceOf_;
    std::vector<int> proxyOf_;

    // The texts of the column sorted by in the rows at hand, one after the other in one buffer,
    // found through a table of their indices, and the same in the order sorted, for the column
    // and order they were ranked for.
    std::vector<char16_t> chars_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_; // an entry's index + 1; 0 is a free slot
    std::vector<std::uint32_t> ranked_;
    std::size_t seed_ = 0;
    int rankedColumn_ = -1;
    Qt::SortOrder rankedOrder_ = Qt::AscendingOrder;
    // Numbers each arrangement of a sorted list; only this one's and the last one's are ever in use.
    std::uint32_t arrangement_ = 0;
    // Where rows announced by the source go in the list.
    int insertedAt_ = 0;
};
