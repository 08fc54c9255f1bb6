#include "PlayerSortModel.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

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

PlayerSortModel::PlayerSortModel(QObject* parent) : QAbstractProxyModel(parent), collator_(collationLocale()) {}

void PlayerSortModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    texts_ = Texts();
    ranked_ = std::vector<Texts::value_type*>();
    rankedColumn_ = -1;
    if (source) {
        connect(source, &QObject::destroyed, this, [this] {
            // As the base class does: a model gone leaves an empty list, without a reset to announce it.
            sourceOf_ = std::vector<int>();
            proxyOf_ = std::vector<int>();
            texts_ = Texts();
            ranked_ = std::vector<Texts::value_type*>();
        });
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            arrange();
            endResetModel();
        });
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        sourceRowsAboutToBeInserted(first, last);
                });
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        sourceRowsInserted(first, last);
                });
        connect(source, &QAbstractItemModel::dataChanged, this, &PlayerSortModel::sourceDataChanged);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
        // What a roster's rows never do is followed as a reset.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            arrange();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::rowsRemoved, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(source, &QAbstractItemModel::rowsMoved, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::columnsInserted, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::columnsRemoved, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, begin);
        connect(source, &QAbstractItemModel::columnsMoved, this, end);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(source, &QAbstractItemModel::layoutChanged, this, end);
    }
    arrange();
    endResetModel();
}

void PlayerSortModel::sortBy(PlayerListModel::Column column)
{
    const bool again = sortedColumn() == column;
    sort(column, again && sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PlayerSortModel::keepFileOrder()
{
    // Every plain load asks; a list already in the file's order needn't be laid out again.
    if (column_ >= 0)
        sort(-1, Qt::AscendingOrder);
}

void PlayerSortModel::sort(int column, Qt::SortOrder order)
{
    column_ = std::max(column, -1);
    order_ = order;
    rearrange();
}

std::optional<PlayerListModel::Column> PlayerSortModel::sortedColumn() const
{
    if (column_ < 0 || column_ >= PlayerListModel::ColumnCount)
        return std::nullopt;
    return static_cast<PlayerListModel::Column>(column_);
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
            key.digitsFrom = static_cast<std::int32_t>(digits.data() - text.data());
            key.digitsLength = static_cast<std::int32_t>(digits.size());
            return key;
        }
    }
    key.text = collator.sortKey(text.toString());
    return key;
}

int PlayerSortModel::compare(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText)
{
    if (a.isNumber != b.isNumber)
        return a.isNumber ? -1 : 1;
    if (!a.isNumber)
        return sign(a.text->compare(*b.text));
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    // Digits without leading zeros: the longer is the larger, else the first digit that differs.
    const QStringView aDigits = aText.sliced(a.digitsFrom, a.digitsLength);
    const QStringView bDigits = bText.sliced(b.digitsFrom, b.digitsLength);
    const int magnitude =
        aDigits.size() != bDigits.size() ? (aDigits.size() < bDigits.size() ? -1 : 1) : sign(aDigits.compare(bDigits));
    return a.negative ? -magnitude : magnitude;
}

bool PlayerSortModel::goesBefore(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText,
                                 Qt::SortOrder order)
{
    // Not a number, not "the least": such texts wait after the numbers either way.
    if (a.isNumber != b.isNumber)
        return a.isNumber;
    const int compared = compare(a, aText, b, bText);
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
}

bool PlayerSortModel::goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a, QStringView b,
                                 const QCollator& collator)
{
    return goesBefore(keyOf(column, a, collator), a, keyOf(column, b, collator), b, order);
}

std::vector<const PlayerSortModel::Text*> PlayerSortModel::rankRows()
{
    const QAbstractItemModel& source = *sourceModel();
    const int rows = source.rowCount();
    const auto column = static_cast<PlayerListModel::Column>(column_);
    // Another column's texts are other texts; the same column the other way round keeps its keys.
    if (rankedColumn_ != column_) {
        texts_ = Texts();
        ranked_ = std::vector<Texts::value_type*>();
    }
    const bool sameOrder = rankedColumn_ == column_ && rankedOrder_ == order_;
    // 0 is no arrangement's number, so that a text just made is never taken as found before.
    if (++arrangement_ == 0)
        ++arrangement_;
    const std::uint32_t now = arrangement_;

    // The rows' texts, each with its key: found among the texts kept where the text stays, made
    // where it is new.
    texts_.reserve(static_cast<std::size_t>(rows));
    std::vector<const Text*> rowTexts;
    rowTexts.reserve(static_cast<std::size_t>(rows));
    std::vector<Texts::value_type*> arrived;
    std::size_t atHand = 0;
    Texts::value_type* previous = nullptr;
    for (int row = 0; row < rows; ++row) {
        HashedText text(source.index(row, column_).data(Qt::DisplayRole).toString());
        // A roster that changes little between loads has its texts in the order of the last one:
        // the text that followed the previous row's then is the first guess, which spares a lookup
        // in a table too large for the processor's cache.
        Texts::value_type* entry = previous ? previous->second.following : nullptr;
        if (!entry || !(entry->first == text)) {
            auto at = texts_.find(text);
            if (at == texts_.end()) {
                at = texts_.emplace(std::move(text), Text()).first;
                // Made of the text in the table, which a number's key points into.
                at->second.key = keyOf(column, at->first.text, collator_);
                arrived.push_back(&*at);
            }
            entry = &*at;
        }
        if (entry->second.seen != now) {
            entry->second.seen = now;
            ++atHand;
        }
        // Every text kept past this pass is given its follower anew here, so none points at a
        // text that goes.
        if (previous)
            previous->second.following = entry;
        previous = entry;
        rowTexts.push_back(&entry->second);
    }
    if (previous)
        previous->second.following = nullptr;

    // The texts in order: those that stay keep the order they had, the new ones are sorted
    // among themselves and merged in.
    const auto before = [this](const Texts::value_type* a, const Texts::value_type* b) {
        return goesBefore(a->second.key, a->first.text, b->second.key, b->first.text, order_);
    };
    if (sameOrder)
        std::erase_if(ranked_, [now](const Texts::value_type* text) { return text->second.seen != now; });
    // Only the texts of the rows at hand are kept.
    if (atHand < texts_.size()) {
        std::erase_if(texts_, [now](const Texts::value_type& text) { return text.second.seen != now; });
        // Nor the room of a larger roster's texts.
        if (texts_.size() * 4 < texts_.bucket_count())
            texts_.rehash(0);
    }
    if (!sameOrder) {
        ranked_ = std::vector<Texts::value_type*>();
        arrived = std::vector<Texts::value_type*>();
        arrived.reserve(texts_.size());
        for (Texts::value_type& text : texts_) {
            text.second.rank = -1; // ranked for the other order
            arrived.push_back(&text);
        }
    }
    std::sort(arrived.begin(), arrived.end(), before);
    const auto stayed = static_cast<std::ptrdiff_t>(ranked_.size());
    ranked_.insert(ranked_.end(), arrived.begin(), arrived.end());
    std::inplace_merge(ranked_.begin(), ranked_.begin() + stayed, ranked_.end(), before);
    if (ranked_.capacity() > 2 * ranked_.size() + 1024)
        ranked_ = std::vector<Texts::value_type*>(ranked_.begin(), ranked_.end());
    rankedColumn_ = column_;
    rankedOrder_ = order_;

    // Texts whose keys compare equal share a rank, so that their rows keep the file's order. Two
    // texts that stay and stood apart before still do; only a new text is compared to its neighbour.
    int rank = 0;
    int lastRank = -1;
    for (std::size_t i = 0; i < ranked_.size(); ++i) {
        Text& text = ranked_[i]->second;
        if (i > 0) {
            const bool apart =
                lastRank >= 0 && text.rank >= 0 ? lastRank != text.rank : before(ranked_[i - 1], ranked_[i]);
            if (apart)
                ++rank;
        }
        lastRank = text.rank;
        text.rank = rank;
    }
    return rowTexts;
}

void PlayerSortModel::arrange()
{
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    // New vectors rather than refilled ones, which would keep the room of a huge roster's rows.
    std::vector<int> sourceOf(static_cast<std::size_t>(rows));
    if (column_ < 0 || !sourceModel()) {
        std::iota(sourceOf.begin(), sourceOf.end(), 0);
        texts_ = Texts();
        ranked_ = std::vector<Texts::value_type*>();
        rankedColumn_ = -1;
    } else {
        // The rows by their text's rank in one pass, each rank's rows in the file's order.
        const std::vector<const Text*> rowTexts = rankRows();
        const std::size_t rankCount = ranked_.empty() ? 0 : static_cast<std::size_t>(ranked_.back()->second.rank) + 1;
        std::vector<int> next(rankCount + 1, 0);
        for (const Text* text : rowTexts)
            ++next[static_cast<std::size_t>(text->rank) + 1];
        std::partial_sum(next.begin(), next.end(), next.begin());
        for (int row = 0; row < rows; ++row) {
            const auto rank = static_cast<std::size_t>(rowTexts[static_cast<std::size_t>(row)]->rank);
            sourceOf[static_cast<std::size_t>(next[rank]++)] = row;
        }
    }
    std::vector<int> proxyOf(sourceOf.size());
    for (std::size_t shown = 0; shown < sourceOf.size(); ++shown)
        proxyOf[static_cast<std::size_t>(sourceOf[shown])] = static_cast<int>(shown);
    sourceOf_ = std::move(sourceOf);
    proxyOf_ = std::move(proxyOf);
}

void PlayerSortModel::rearrange()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<QModelIndex> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(mapToSource(index));
    arrange();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& source : sources)
        after.push_back(mapFromSource(source));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PlayerSortModel::sourceRowsAboutToBeInserted(int first, int last)
{
    // In the file's order the rows go where they stand in the file; sorted, at the end until the
    // sort that follows places them.
    insertedAt_ = column_ < 0 ? first : rowCount();
    beginInsertRows({}, insertedAt_, insertedAt_ + last - first);
}

void PlayerSortModel::sourceRowsInserted(int first, int last)
{
    const int count = last - first + 1;
    std::vector<int> sourceOf;
    sourceOf.reserve(sourceOf_.size() + static_cast<std::size_t>(count));
    for (int row : sourceOf_)
        sourceOf.push_back(row >= first ? row + count : row);
    std::vector<int> arrived(static_cast<std::size_t>(count));
    std::iota(arrived.begin(), arrived.end(), first);
    sourceOf.insert(sourceOf.begin() + insertedAt_, arrived.begin(), arrived.end());
    std::vector<int> proxyOf(sourceOf.size());
    for (std::size_t shown = 0; shown < sourceOf.size(); ++shown)
        proxyOf[static_cast<std::size_t>(sourceOf[shown])] = static_cast<int>(shown);
    sourceOf_ = std::move(sourceOf);
    proxyOf_ = std::move(proxyOf);
    endInsertRows();
    // Rows that arrive take their place in the chosen order.
    if (column_ >= 0)
        rearrange();
}

void PlayerSortModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid() ||
        bottomRight.row() >= static_cast<int>(proxyOf_.size()))
        return;
    // The rows of the range stand apart once sorted; the range that holds them all is announced.
    int low = rowCount();
    int high = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        low = std::min(low, proxyOf_[static_cast<std::size_t>(row)]);
        high = std::max(high, proxyOf_[static_cast<std::size_t>(row)]);
    }
    emit dataChanged(index(low, topLeft.column()), index(high, bottomRight.column()), roles);
}

QModelIndex PlayerSortModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex PlayerSortModel::parent(const QModelIndex&) const
{
    return {};
}

int PlayerSortModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(sourceOf_.size());
}

int PlayerSortModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex PlayerSortModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= static_cast<int>(sourceOf_.size()))
        return {};
    return sourceModel()->index(sourceOf_[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex PlayerSortModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid() ||
        sourceIndex.row() >= static_cast<int>(proxyOf_.size()))
        return {};
    return createIndex(proxyOf_[static_cast<std::size_t>(sourceIndex.row())], sourceIndex.column());
}

QVariant PlayerSortModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    // The columns stand as in the source; a row's heading is that of its row there.
    if (orientation == Qt::Vertical && section >= 0 && section < static_cast<int>(sourceOf_.size()))
        section = sourceOf_[static_cast<std::size_t>(section)];
    return sourceModel()->headerData(section, orientation, role);
}
