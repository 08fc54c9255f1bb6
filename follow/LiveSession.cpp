/*
 * Compares each good load with the one before it and then keeps it for the next comparison. Both
 * take() overloads run compare() first and replace the stored names afterwards; they differ only
 * in holding a share of the load or a copy of its names. goodNames() hides that difference from
 * the comparison.
 */
#include "LiveSession.h"

#include "LoadResult.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace follow {

namespace {

// The rows of `after` that stand where the `marked` rows of `before` went: each mark moves to the
// same name's same occurrence (the first Alena stays the first Alena).
std::vector<std::size_t> marksMoved(const std::vector<std::size_t>& marked, RowNames before, RowNames after)
{
    if (marked.empty())
        return {};
    // Marks beyond the old rows are ignored.
    std::vector<bool> isMarked(before.size());
    for (std::size_t row : marked)
        if (row < isMarked.size())
            isMarked[row] = true;
    // The keys view the names in `before`, which must stay alive throughout.
    std::unordered_map<std::string_view, std::vector<std::size_t>> marksByName; // their occurrences
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t row = 0; row < before.size(); ++row) {
        const std::size_t occurrence = seen[before[row]]++;
        if (isMarked[row])
            marksByName[before[row]].push_back(occurrence);
    }
    std::vector<std::size_t> moved;
    seen.clear();
    for (std::size_t row = 0; row < after.size(); ++row) {
        // With Alena, Bob, Alena before and row 2 marked, the mark is on occurrence 1 of Alena;
        // after Alena, Alena, Bob it lands on row 1.
        const std::size_t occurrence = seen[after[row]]++;
        const auto found = marksByName.find(after[row]);
        if (found != marksByName.end() &&
            std::find(found->second.begin(), found->second.end(), occurrence) != found->second.end())
            moved.push_back(row);
    }
    return moved;
}

bool sameNames(RowNames before, RowNames after)
{
    if (before.size() != after.size())
        return false;
    for (std::size_t row = 0; row < after.size(); ++row)
        if (before[row] != after[row])
            return false;
    return true;
}

} // namespace

void LiveSession::reset()
{
    goodLoad_.reset();
    goodCopy_.clear();
    hasGood_ = false;
}

Attempt LiveSession::judge(roster::LoadResult& attempt)
{
    // Must come before failed() is asked, since it can turn a failure into an empty load.
    attempt.acceptEmptyServer();
    return attempt.failed() ? Attempt::Failed : Attempt::Loaded;
}

RowNames LiveSession::goodNames() const
{
    return goodLoad_ ? RowNames(*goodLoad_) : RowNames(goodCopy_);
}

LiveSession::Reload LiveSession::compare(RowNames after, const std::vector<std::size_t>& marks) const
{
    Reload reload;
    // A first load has nothing to compare with, so nobody is reported as joined.
    if (!hasGood_)
        return reload;
    reload.compared = true;
    const RowNames before = goodNames();
    if (sameNames(before, after)) {
        // Most reloads of a busy server find the same players in the same rows.
        reload.marks = marks;
        return reload;
    }
    reload.changes = compareRosters(before, after);
    reload.leftNames.assign(before, reload.changes.left);
    // Old marks survive a mere reordering; once someone joins or leaves, the joined rows replace
    // them.
    reload.marks = reload.changes.empty() ? marksMoved(marks, before, after) : reload.changes.joined;
    return reload;
}

LiveSession::Reload LiveSession::take(SharedLoad loaded, const std::vector<std::size_t>& marks)
{
    // Compared before the old load is let go, because its names and the marks' row numbers belong
    // to it.
    Reload reload = compare(RowNames(*loaded), marks);
    goodCopy_.clear();
    goodLoad_ = std::move(loaded);
    hasGood_ = true;
    return reload;
}

LiveSession::Reload LiveSession::take(const roster::LoadResult& loaded, const std::vector<std::size_t>& marks)
{
    Reload reload = compare(RowNames(loaded), marks);
    // goodNames() prefers a share, so an old one left here would hide the new copy.
    goodLoad_.reset();
    goodCopy_.assign(loaded.names());
    hasGood_ = true;
    return reload;
}

} // namespace follow
