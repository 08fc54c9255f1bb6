#include "RosterChanges.h"

#include <unordered_map>

namespace follow {

RosterChanges compareRosters(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after)
{
    // How many rows of each name `after` can still match; the earlier rows match first.
    std::unordered_map<std::string_view, std::size_t> unmatched;
    unmatched.reserve(after.size());
    for (std::string_view name : after)
        ++unmatched[name];

    RosterChanges changes;
    std::unordered_map<std::string_view, std::size_t> kept;
    kept.reserve(before.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        const auto found = unmatched.find(before[row]);
        if (found == unmatched.end() || found->second == 0) {
            changes.left.push_back(row);
            continue;
        }
        --found->second;
        ++kept[before[row]];
    }
    for (std::size_t row = 0; row < after.size(); ++row) {
        const auto found = kept.find(after[row]);
        if (found == kept.end() || found->second == 0) {
            changes.joined.push_back(row);
            continue;
        }
        --found->second;
    }
    return changes;
}

} // namespace follow
