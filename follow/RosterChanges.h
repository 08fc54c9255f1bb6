#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace roster {
class LoadResult;
}

namespace follow {

class LoadedNames;

// The names of a roster's rows, wherever they are kept: a load's rows, a copy of its names, or a
// list. A view: what it looks at must outlive it.
class RowNames {
public:
    explicit RowNames(const std::vector<std::string_view>& names);
    explicit RowNames(const roster::LoadResult& load);
    explicit RowNames(const LoadedNames& names);

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::string_view operator[](std::size_t row) const { return at_(owner_, row); }

private:
    const void* owner_;
    std::size_t size_;
    std::string_view (*at_)(const void* owner, std::size_t row);
};

// Who joined and who left between two rosters, names compared as a multiset: a name that stands
// twice in `after` and once in `before` counts once as joined. Where a name stands more often in
// one roster, the surplus is its later rows. Indices are in document order.
struct RosterChanges {
    std::vector<std::size_t> joined; // rows of `after`
    std::vector<std::size_t> left;   // rows of `before`
    [[nodiscard]] bool empty() const { return joined.empty() && left.empty(); }
};

[[nodiscard]] RosterChanges compareRosters(RowNames before, RowNames after);
[[nodiscard]] RosterChanges compareRosters(const std::vector<std::string_view>& before,
                                           const std::vector<std::string_view>& after);

} // namespace follow
