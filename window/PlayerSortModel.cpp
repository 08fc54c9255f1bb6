#include "PlayerSortModel.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <numeric>
#include <stdexcept>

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

PlayerSortModel::PlayerSortModel(QObject* parent)
    : QAbstractProxyModel(parent), collator_(collationLocale()),
      // The process's own seed keeps a hostile roster from choosing names that all share a slot.
      seed_(QHashSeed::globalSeed())
{}

void PlayerSortModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    forgetTexts();
    rankedColumn_ = -1;
    if (source) {
        connect(source, &QObject::destroyed, this, [this] {
            // As the base class does: a model gone leaves an empty list, without a reset to announce it.
            sourceOf_ = std::vector<int>();
            proxyOf_ = std::vector<int>();
            forgetTexts();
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

PlayerSortModel::NumberKey PlayerSortModel::numberKeyOf(QStringView text)
{
    NumberKey key;
    QStringView digits = text.trimmed();
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'-' || digits.front() == u'+')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    const bool allDigits =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!allDigits)
        return key;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    key.isNumber = true;
    key.negative = negative && digits != u"0"; // "-0" is 0
    key.digitsFrom = digits.data() - text.data();
    key.digitsLength = digits.size();
    return key;
}

int PlayerSortModel::compareTexts(QStringView a, QStringView b, const QCollator& collator)
{
    // The collation compares as its keys do, but for an empty text, which it puts before any
    // other; a key puts it level with a text of characters that collation ignores.
    if (a.isEmpty() || b.isEmpty())
        return sign(collator.sortKey(a.toString()).compare(collator.sortKey(b.toString())));
    return sign(collator.compare(a, b));
}

int PlayerSortModel::compareCells(PlayerListModel::Column column, QStringView a, QStringView b,
                                  const QCollator& collator)
{
    if (!isNumeric(column))
        return compareTexts(a, b, collator);
    const NumberKey aKey = numberKeyOf(a);
    const NumberKey bKey = numberKeyOf(b);
    if (aKey.isNumber != bKey.isNumber)
        return aKey.isNumber ? -1 : 1;
    if (!aKey.isNumber)
        return compareTexts(a, b, collator);
    if (aKey.negative != bKey.negative)
        return aKey.negative ? -1 : 1;
    // Digits without leading zeros: the longer is the larger, else the first digit that differs.
    const QStringView aDigits = a.sliced(aKey.digitsFrom, aKey.digitsLength);
    const QStringView bDigits = b.sliced(bKey.digitsFrom, bKey.digitsLength);
    const int magnitude =
        aDigits.size() != bDigits.size() ? (aDigits.size() < bDigits.size() ? -1 : 1) : sign(aDigits.compare(bDigits));
    return aKey.negative ? -magnitude : magnitude;
}

bool PlayerSortModel::goesBefore(PlayerListModel::Column column, Qt::SortOrder order, QStringView a, QStringView b,
                                 const QCollator& collator)
{
    // Not a number, not "the least": such texts wait after the numbers either way.
    if (isNumeric(column)) {
        const bool aNumber = numberKeyOf(a).isNumber;
        if (aNumber != numberKeyOf(b).isNumber)
            return aNumber;
    }
    const int compared = compareCells(column, a, b, collator);
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
}

std::uint32_t PlayerSortModel::find(QStringView text, std::size_t& slot) const
{
    slot = 0;
    if (slots_.empty())
        return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(text) & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = slots_[at];
        if (held == 0 || textOf(held - 1) == text) {
            slot = at;
            return held == 0 ? kNone : held - 1;
        }
    }
}

std::uint32_t PlayerSortModel::add(QStringView text, std::size_t slot)
{
    const auto length = static_cast<std::size_t>(text.size());
    if (chars_.size() + length > kNone || entries_.size() >= kNone - 1)
        throw std::length_error("too many texts to sort");
    Entry entry;
    entry.from = static_cast<std::uint32_t>(chars_.size());
    chars_.insert(chars_.end(), text.utf16(), text.utf16() + length);
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    // At most half full, so that a search ends soon at a free slot.
    if (entries_.size() * 2 > slots_.size())
        rehash(entries_.size());
    else
        slots_[slot] = index + 1;
    return index;
}

void PlayerSortModel::rehash(std::size_t count)
{
    slots_ = std::vector<std::uint32_t>(std::bit_ceil(std::max<std::size_t>(count * 2, 16)), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = hashOf(textOf(i)) & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = i + 1;
    }
}

void PlayerSortModel::forgetTexts()
{
    // New containers, which let go of their room.
    chars_ = std::vector<char16_t>();
    entries_ = std::vector<Entry>();
    slots_ = std::vector<std::uint32_t>();
    ranked_ = std::vector<std::uint32_t>();
}

void PlayerSortModel::dropTextsNotSeen(std::vector<std::uint32_t>& rowTexts)
{
    const std::uint32_t now = arrangement_;
    std::vector<std::uint32_t> moved(entries_.size(), kNone);
    std::size_t kept = 0;
    std::size_t length = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].seen == now) {
            ++kept;
            length += static_cast<std::size_t>(textOf(i).size());
        }
    std::vector<Entry> entries;
    entries.reserve(kept);
    std::vector<char16_t> chars;
    chars.reserve(length);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].seen != now)
            continue;
        moved[i] = static_cast<std::uint32_t>(entries.size());
        entries.push_back(entries_[i]);
        entries.back().from = static_cast<std::uint32_t>(chars.size());
        const QStringView text = textOf(i);
        chars.insert(chars.end(), text.utf16(), text.utf16() + text.size());
    }
    // Every text kept was given its follower in this arrangement, a text kept too.
    for (Entry& entry : entries)
        if (entry.following != kNone)
            entry.following = moved[entry.following];
    for (std::uint32_t& text : rowTexts)
        text = moved[text];
    std::erase_if(ranked_, [&](std::uint32_t text) { return moved[text] == kNone; });
    for (std::uint32_t& text : ranked_)
        text = moved[text];
    entries_ = std::move(entries);
    chars_ = std::move(chars);
    rehash(entries_.size());
}

std::vector<std::uint32_t> PlayerSortModel::rankRows()
{
    const QAbstractItemModel& source = *sourceModel();
    const int rows = source.rowCount();
    const auto column = static_cast<PlayerListModel::Column>(column_);
    // Another column's texts are other texts; the same column the other way round keeps its texts.
    if (rankedColumn_ != column_)
        forgetTexts();
    const bool sameOrder = rankedColumn_ == column_ && rankedOrder_ == order_;
    // 0 is no arrangement's number, so that a text just made is never taken as found before.
    if (++arrangement_ == 0)
        ++arrangement_;
    const std::uint32_t now = arrangement_;

    // Sorting anew, room for every row's text to be another, as address space: a page costs
    // memory only once a text is written there, where growing by copies would leave the blocks
    // it grew out of with the C library, resident through the next reload's read (3.5 MiB of
    // the peak for 100,000 distinct names).
    if (entries_.empty()) {
        entries_.reserve(static_cast<std::size_t>(rows));
        chars_.reserve(static_cast<std::size_t>(rows) * 16);
    }

    // The rows' texts: found among the texts kept where the text stays, added where it is new.
    std::vector<std::uint32_t> rowTexts(static_cast<std::size_t>(rows));
    std::size_t atHand = 0;
    std::size_t arrivedCount = 0;
    std::uint32_t previous = kNone;
    for (int row = 0; row < rows; ++row) {
        const QString text = source.index(row, column_).data(Qt::DisplayRole).toString();
        // A roster that changes little between loads has its texts in the order of the last one:
        // the text that followed the previous row's then is the first guess, which spares a lookup
        // in a table too large for the processor's cache.
        std::uint32_t entry = previous != kNone ? entries_[previous].following : kNone;
        if (entry == kNone || textOf(entry) != text) {
            std::size_t slot = 0;
            entry = find(text, slot);
            if (entry == kNone) {
                entry = add(text, slot);
                ++arrivedCount;
            }
        }
        Entry& found = entries_[entry];
        if (found.seen != now) {
            found.seen = now;
            ++atHand;
        }
        // Every text kept past this pass is given its follower anew here, so none points at a
        // text that goes.
        if (previous != kNone)
            entries_[previous].following = entry;
        previous = entry;
        rowTexts[static_cast<std::size_t>(row)] = entry;
    }
    if (previous != kNone)
        entries_[previous].following = kNone;

    // The texts in order: those that stay keep the order they had, the new ones are sorted
    // among themselves and merged in.
    if (sameOrder)
        std::erase_if(ranked_, [&](std::uint32_t text) { return entries_[text].seen != now; });
    // Only the texts of the rows at hand are kept.
    if (atHand < entries_.size())
        dropTextsNotSeen(rowTexts);
    // The texts added in this pass stand last, in the order they came.
    std::vector<std::uint32_t> arrived;
    if (sameOrder) {
        arrived.resize(arrivedCount);
        std::iota(arrived.begin(), arrived.end(), static_cast<std::uint32_t>(entries_.size() - arrivedCount));
    } else {
        ranked_ = std::vector<std::uint32_t>();
        arrived.resize(entries_.size());
        std::iota(arrived.begin(), arrived.end(), 0U);
        for (Entry& entry : entries_)
            entry.rank = -1; // ranked for the other order
    }
    const auto before = [this, column](std::uint32_t a, std::uint32_t b) {
        return goesBefore(column, order_, textOf(a), textOf(b), collator_);
    };
    std::sort(arrived.begin(), arrived.end(), before);
    if (!arrived.empty()) {
        // A few new texts among many find their places by halving, a crowd of them by one merge;
        // where texts compare equal, those that stayed go first.
        const std::size_t stayed = ranked_.size();
        const auto halvings = static_cast<std::size_t>(std::bit_width(stayed));
        if (arrived.size() * halvings < stayed) {
            std::vector<std::uint32_t> merged;
            merged.reserve(stayed + arrived.size());
            auto from = ranked_.cbegin();
            for (std::uint32_t text : arrived) {
                const auto at = std::upper_bound(from, ranked_.cend(), text, before);
                merged.insert(merged.end(), from, at);
                merged.push_back(text);
                from = at;
            }
            merged.insert(merged.end(), from, ranked_.cend());
            ranked_ = std::move(merged);
        } else {
            ranked_.insert(ranked_.end(), arrived.begin(), arrived.end());
            std::inplace_merge(ranked_.begin(), ranked_.begin() + static_cast<std::ptrdiff_t>(stayed), ranked_.end(),
                               before);
        }
    }
    if (ranked_.capacity() > 2 * ranked_.size() + 1024)
        ranked_ = std::vector<std::uint32_t>(ranked_.begin(), ranked_.end());
    rankedColumn_ = column_;
    rankedOrder_ = order_;

    // Texts that compare equal share a rank, so that their rows keep the file's order. Two
    // texts that stay and stood apart before still do; only a new text is compared to its neighbour.
    int rank = 0;
    int lastRank = -1;
    for (std::size_t i = 0; i < ranked_.size(); ++i) {
        Entry& text = entries_[ranked_[i]];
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
        forgetTexts();
        rankedColumn_ = -1;
    } else {
        // The rows by their text's rank in one pass, each rank's rows in the file's order.
        const std::vector<std::uint32_t> rowTexts = rankRows();
        const std::size_t rankCount = ranked_.empty() ? 0 : static_cast<std::size_t>(entries_[ranked_.back()].rank) + 1;
        std::vector<int> next(rankCount + 1, 0);
        for (std::uint32_t text : rowTexts)
            ++next[static_cast<std::size_t>(entries_[text].rank) + 1];
        std::partial_sum(next.begin(), next.end(), next.begin());
        for (int row = 0; row < rows; ++row) {
            const auto rank = static_cast<std::size_t>(entries_[rowTexts[static_cast<std::size_t>(row)]].rank);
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
