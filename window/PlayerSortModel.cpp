#include "PlayerSortModel.h"

#include <QLocale>

#include <algorithm>

namespace {

// The user's collation; in the C locale, which has none but the characters' codes, the window's
// own language's, so that "Šárka" doesn't sort after "Zdena".
QLocale collationLocale()
{
    const QLocale user;
    return user.language() == QLocale::C ? QLocale(QLocale::Czech, QLocale::Czechia) : user;
}

bool isNumeric(PlayerListModel::Column column)
{
    return column == PlayerListModel::Level || column == PlayerListModel::Honor;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

PlayerSortModel::PlayerSortModel(QObject* parent) : QSortFilterProxyModel(parent), collator_(collationLocale())
{
    // Sorted when asked and again when rows arrive (see setSourceModel), never on an edit.
    setDynamicSortFilter(false);
}

void PlayerSortModel::setSourceModel(QAbstractItemModel* source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    keys_ = std::vector<SortKey>();
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // A new vector rather than a cleared one, which would keep the room of a huge roster's keys.
    const auto forgetKeys = [this] { keys_ = std::vector<SortKey>(); };
    // Rows that arrive take their place in the chosen order; the proxy alone would leave them at the end.
    const auto sortAgain = [this] {
        keys_ = std::vector<SortKey>();
        if (sortColumn() >= 0)
            sort(sortColumn(), sortOrder());
    };
    connect(source, &QAbstractItemModel::modelReset, this, sortAgain);
    connect(source, &QAbstractItemModel::rowsInserted, this, sortAgain);
    connect(source, &QAbstractItemModel::rowsRemoved, this, forgetKeys);
    connect(source, &QAbstractItemModel::dataChanged, this, forgetKeys);
    connect(source, &QAbstractItemModel::layoutChanged, this, forgetKeys);
}

void PlayerSortModel::sortBy(PlayerListModel::Column column)
{
    const bool again = sortedColumn() == column;
    sort(column, again && sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PlayerSortModel::keepFileOrder()
{
    // Every plain load asks; a list already in the file's order needn't be laid out again.
    if (sortColumn() >= 0)
        sort(-1, Qt::AscendingOrder);
}

std::optional<PlayerListModel::Column> PlayerSortModel::sortedColumn() const
{
    if (sortColumn() < 0 || sortColumn() >= PlayerListModel::ColumnCount)
        return std::nullopt;
    return static_cast<PlayerListModel::Column>(sortColumn());
}

PlayerSortModel::SortKey PlayerSortModel::keyOf(PlayerListModel::Column column, QStringView text,
                                                const QCollator& collator)
{
    SortKey key;
    if (isNumeric(column)) {
        QStringView digits = text.trimmed();
        bool negative = false;
        if (!digits.isEmpty() && (digits.front() == u'-' || digits.front() == u'+')) {
            negative = digits.front() == u'-';
            digits = digits.sliced(1);
        }
        const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                                [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (allDigits) {
            while (digits.size() > 1 && digits.front() == u'0')
                digits = digits.sliced(1);
            key.isNumber = true;
            key.negative = negative && digits != u"0"; // "-0" is 0
            key.digits = digits.toString();
            return key;
        }
    }
    key.text = collator.sortKey(text.toString());
    return key;
}

int PlayerSortModel::compare(const SortKey& a, const SortKey& b)
{
    if (a.isNumber != b.isNumber)
        return a.isNumber ? -1 : 1;
    if (!a.isNumber)
        return sign(a.text->compare(*b.text));
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    // Digits without leading zeros: the longer is the larger, else the first digit that differs.
    const int magnitude = a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1)
                                                             : sign(a.digits.compare(b.digits));
    return a.negative ? -magnitude : magnitude;
}

bool PlayerSortModel::goesBefore(const SortKey& a, const SortKey& b, Qt::SortOrder order)
{
    // Not a number, not "the least": such texts wait after the numbers either way.
    if (a.isNumber != b.isNumber)
        return a.isNumber;
    const int compared = compare(a, b);
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
}

bool PlayerSortModel::goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a, QStringView b,
                                 const QCollator& collator)
{
    return goesBefore(keyOf(column, a, collator), keyOf(column, b, collator), order);
}

bool PlayerSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int column = left.column();
    const QAbstractItemModel* source = sourceModel();
    if (keysColumn_ != column || keys_.size() != static_cast<std::size_t>(source->rowCount())) {
        keys_ = std::vector<SortKey>();
        keys_.reserve(static_cast<std::size_t>(source->rowCount()));
        for (int row = 0; row < source->rowCount(); ++row)
            keys_.push_back(keyOf(static_cast<PlayerListModel::Column>(column),
                                  source->index(row, column).data(Qt::DisplayRole).toString(), collator_));
        keysColumn_ = column;
    }
    const SortKey& a = keys_[static_cast<std::size_t>(left.row())];
    const SortKey& b = keys_[static_cast<std::size_t>(right.row())];
    // Sorting down, the proxy asks lessThan(right, left) for "left goes first".
    if (sortOrder() == Qt::AscendingOrder)
        return goesBefore(a, b, Qt::AscendingOrder);
    return goesBefore(b, a, Qt::DescendingOrder);
}
