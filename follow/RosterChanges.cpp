#include "RosterChanges.h"

#include <unordered_map>

namespace follow {

namespace {

// The rows of `rows` whose name is not matched by one of the same name in `other`. Matching
// goes in document order, so the rows beyond the other roster's count of a name are its later ones.
std::vector<std::size_t> unmatched(const std::vector<std::string_view>& rows,
                                   const std::vector<std::string_view>& other)
{
    std::unordered_map<std::string_view, std::size_t> available;
    available.reserve(other.size());
    for (std::string_view name : other)
        ++available[name];
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto found = available.find(rows[i]);
        if (found != available.end() && found->second > 0)
            --found->second;
        else
            out.push_back(i);
    }
    return out;
}

} // namespace

RosterChanges compareRosters(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after)
{
    return RosterChanges{unmatched(after, before), unmatched(before, after)};
}

} // namespace follow
