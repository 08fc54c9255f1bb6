#include "RosterChanges.h"

#include "LoadResult.h"
#include "LoadedNames.h"

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace follow {

RowNames::RowNames(const std::vector<std::string_view>& names)
    : owner_(&names), size_(names.size()), at_([](const void* owner, std::size_t row) {
          return (*static_cast<const std::vector<std::string_view>*>(owner))[row];
      })
{}

RowNames::RowNames(const roster::LoadResult& load)
    : owner_(&load), size_(load.rowCount()), at_([](const void* owner, std::size_t row) {
          return static_cast<const roster::LoadResult*>(owner)->caption(row);
      })
{}

RowNames::RowNames(const LoadedNames& names)
    : owner_(&names), size_(names.size()),
      at_([](const void* owner, std::size_t row) { return (*static_cast<const LoadedNames*>(owner))[row]; })
{}

namespace {

// How many rows of each name `other` holds from `first` on: a flat table of the first row of
// each name (4 bytes a slot, at most two thirds full) and a count beside each such row. For
// 100,000 rows that is 1.4 MiB, where a node-based map took some 6 MiB beside the two loads it
// compares. The seed keeps a hostile roster from choosing names that share a slot.
class NameCounts {
public:
    NameCounts(RowNames other, std::size_t first) : other_(other), first_(first), seed_(QHashSeed::globalSeed())
    {
        const std::size_t rows = other.size() - first;
        if (other.size() >= std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("too many rows to compare");
        slots_.resize(std::bit_ceil(std::max<std::size_t>(rows + rows / 2, 8)));
        counts_.resize(rows);
        for (std::size_t row = first; row < other.size(); ++row) {
            std::uint32_t& slot = find(other[row]);
            if (slot == 0)
                slot = static_cast<std::uint32_t>(row + 1);
            ++counts_[slot - 1 - first_];
        }
    }

    // Takes one row of that name, if any is left.
    [[nodiscard]] bool take(std::string_view name)
    {
        const std::uint32_t slot = find(name);
        if (slot == 0 || counts_[slot - 1 - first_] == 0)
            return false;
        --counts_[slot - 1 - first_];
        return true;
    }

private:
    // The slot of that name (its first row + 1), or the free one (0) where it would go; the table
    // is never full.
    [[nodiscard]] std::uint32_t& find(std::string_view name)
    {
        const std::size_t hash = qHash(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())), seed_);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            std::uint32_t& slot = slots_[at];
            if (slot == 0 || other_[slot - 1] == name)
                return slot;
        }
    }

    RowNames other_;
    std::size_t first_;
    std::size_t seed_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> counts_; // by the row less `first`, for the first row of each name
};

// The rows of `rows` from `first` on whose name is not matched by one of the same name in `other`.
// Matching goes in document order, so the rows beyond the other roster's count of a name are its
// later ones.
std::vector<std::size_t> unmatched(RowNames rows, RowNames other, std::size_t first)
{
    std::vector<std::size_t> out;
    if (first == rows.size())
        return out;
    NameCounts available(other, first);
    // Room for every row at once, as address space: grown by copies, each copy's pages would be
    // touched beside the two loads compared.
    out.reserve(rows.size() - first);
    for (std::size_t row = first; row < rows.size(); ++row)
        if (!available.take(rows[row]))
            out.push_back(row);
    return out;
}

} // namespace

RosterChanges compareRosters(RowNames before, RowNames after)
{
    // Rows that begin both rosters alike are each other's: the n-th of a name among them is the
    // n-th in either roster. (Rows that end both alike are not: a name that also stands earlier
    // would match there first.)
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    return RosterChanges{unmatched(after, before, same), unmatched(before, after, same)};
}

RosterChanges compareRosters(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after)
{
    return compareRosters(RowNames(before), RowNames(after));
}

} // namespace follow
