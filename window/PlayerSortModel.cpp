#include "PlayerSortModel.h"

#include <QLocale>

namespace {

// A whole number as written: its sign and its digits without leading zeros, so that numbers of
// any length compare exactly.
struct WholeNumber {
    bool negative = false;
    QStringView digits;
};

std::optional<WholeNumber> wholeNumber(QStringView text)
{
    text = text.trimmed();
    WholeNumber number;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        number.negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    while (text.size() > 1 && text.front() == u'0')
        text = text.sliced(1);
    number.digits = text;
    if (text == u"0")
        number.negative = false; // "-0" is 0
    return number;
}

int compareNumbers(const WholeNumber& a, const WholeNumber& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int magnitude = a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1)
                                                        : a.digits.compare(b.digits);
    magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
    return a.negative ? -magnitude : magnitude;
}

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
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // Rows that arrive take their place in the chosen order; the proxy alone would leave them at the end.
    const auto sortAgain = [this] {
        if (sortColumn() >= 0)
            sort(sortColumn(), sortOrder());
    };
    connect(source, &QAbstractItemModel::modelReset, this, sortAgain);
    connect(source, &QAbstractItemModel::rowsInserted, this, sortAgain);
}

void PlayerSortModel::sortBy(PlayerListModel::Column column)
{
    const bool again = sortedColumn() == column;
    sort(column, again && sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PlayerSortModel::keepFileOrder()
{
    sort(-1, Qt::AscendingOrder);
}

std::optional<PlayerListModel::Column> PlayerSortModel::sortedColumn() const
{
    if (sortColumn() < 0 || sortColumn() >= PlayerListModel::ColumnCount)
        return std::nullopt;
    return static_cast<PlayerListModel::Column>(sortColumn());
}

bool PlayerSortModel::goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a, QStringView b,
                                 const QCollator& collator)
{
    int compared = 0;
    if (isNumeric(column)) {
        const std::optional<WholeNumber> first = wholeNumber(a);
        const std::optional<WholeNumber> second = wholeNumber(b);
        // Not a number, not "the least": such texts wait after the numbers either way.
        if (first.has_value() != second.has_value())
            return first.has_value();
        compared = first ? compareNumbers(*first, *second) : collator.compare(a, b);
    } else {
        compared = collator.compare(a, b);
    }
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
}

bool PlayerSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto column = static_cast<PlayerListModel::Column>(left.column());
    const QString a = left.data(Qt::DisplayRole).toString();
    const QString b = right.data(Qt::DisplayRole).toString();
    // Sorting down, the proxy asks lessThan(right, left) for "left goes first".
    if (sortOrder() == Qt::AscendingOrder)
        return goesBefore(column, Qt::AscendingOrder, a, b, collator_);
    return goesBefore(column, Qt::DescendingOrder, b, a, collator_);
}
