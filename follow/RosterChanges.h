#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace follow {

// Who joined and who left between two rosters, names compared as a multiset: a name that stands
// twice in `after` and once in `before` counts once as joined. Where a name stands more often in
// one roster, the surplus is its later rows. Indices are in document order.
struct RosterChanges {
    std::vector<std::size_t> joined; // rows of `after`
    std::vector<std::size_t> left;   // rows of `before`
    [[nodiscard]] bool empty() const { return joined.empty() && left.empty(); }
};

[[nodiscard]] RosterChanges compareRosters(const std::vector<std::string_view>& before,
                                           const std::vector<std::string_view>& after);

} // namespace follow
