#pragma once

#include "PlayerListModel.h"

#include <QAbstractProxyModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The player list's order, between the rows and the view: the order of the file until the user
// asks for a column, then sorted by that column. Names, zones and maps sort as text by the
// locale's collation; levels and honors as numbers where they are whole numbers, every other
// text after all numbers in either direction. Rows that compare equal keep the file's order.
// An edit in place leaves its row where it stands; rows that arrive (a reload, which resets the
// source) and another sortBy() order the list anew, once each.
//
// A sorted reload costs little more than one in the file's order: the sort keys of the column
// sorted by are kept by cell text, with the texts in their sorted order, for the texts of the
// rows at hand only. A reload makes keys only for the texts that are new, merges them into the
// order kept, and places the rows by their text's rank in one pass.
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
    // What a cell sorts by: its number, or else its text's collation key. A number's digits
    // (without leading zeros) stand in the text the key was made of, which is kept beside it.
    struct SortKey {
        std::optional<QCollatorSortKey> text;
        std::int32_t digitsFrom = 0;
        std::int32_t digitsLength = 0;
        bool isNumber = false;
        bool negative = false;
    };
    struct HashedText;
    struct HashOf;
    struct Text;
    using Texts = std::unordered_map<HashedText, Text, HashOf>;
    // One text of the column sorted by: its key and its place among the texts of the rows at hand.
    struct Text {
        SortKey key;
        int rank = -1;          // -1 until ranked
        std::uint32_t seen = 0; // the arrangement that last found it in a row
        // The text of the row after this text's last row in the last arrangement, if any.
        std::pair<const HashedText, Text>* following = nullptr;
    };
    // A cell text with its hash, made once; a node that keeps its hash is skipped over in a
    // bucket without reading its text. The process's own seed keeps a hostile roster from
    // choosing names that all fall in one bucket.
    struct HashedText {
        explicit HashedText(QString text) : text(std::move(text)), hash(qHash(this->text, QHashSeed::globalSeed())) {}
        QString text;
        std::size_t hash;
        bool operator==(const HashedText& other) const { return hash == other.hash && text == other.text; }
    };
    struct HashOf {
        std::size_t operator()(const HashedText& text) const noexcept { return text.hash; }
    };
    // Nodes keep their place in memory as texts come and go, so the order below (and each text's
    // follower) can point at them.

    [[nodiscard]] static SortKey keyOf(PlayerListModel::Column column, QStringView text, const QCollator& collator);
    // Negative when `a` (the key of `aText`) goes first sorting up; numbers before everything else.
    [[nodiscard]] static int compare(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText);
    // Whether `a` goes before `b` in `order`: numbers first either way.
    [[nodiscard]] static bool goesBefore(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText,
                                         Qt::SortOrder order);

    // Works out the rows' order from the source as it stands.
    void arrange();
    // Ranks the texts of the source's rows for the column and order chosen, and returns each
    // row's text.
    [[nodiscard]] std::vector<const Text*> rankRows();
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

    // The texts of the column sorted by in the rows at hand, and the same in the order sorted,
    // for the column and order they were ranked for.
    Texts texts_;
    std::vector<Texts::value_type*> ranked_;
    int rankedColumn_ = -1;
    Qt::SortOrder rankedOrder_ = Qt::AscendingOrder;
    // Numbers each arrangement of a sorted list; only this one's and the last one's are ever in use.
    std::uint32_t arrangement_ = 0;
    // Where rows announced by the source go in the list.
    int insertedAt_ = 0;
};
