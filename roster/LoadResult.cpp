/*
 * Keeps what one load found: header texts, rows and the cause of a failure. addRow puts a row's
 * texts end to end into one character pool and records just where each cell ends, so a row's first
 * cell begins where the row before it stopped. Failing doesn't discard what was found; that takes
 * clearFound, which in turn leaves the failure alone.
 */
#include "LoadResult.h"

#include "ByteWords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace roster {

namespace {

// Offsets into the pool are 32-bit to keep rows small.
constexpr std::size_t kPoolLimit = std::numeric_limits<std::uint32_t>::max();
// The list counts its rows in int.
constexpr std::size_t kRowLimit = static_cast<std::size_t>(std::numeric_limits<int>::max());

} // namespace

LoadResult LoadResult::failed(const LoadError& cause)
{
    LoadResult result;
    result.fail(cause);
    return result;
}

// Counts the header fields set before the first gap: with fields 0, 1 and 3 set the answer is 2.
std::size_t LoadResult::headerReached() const
{
    std::size_t reached = 0;
    while (reached < header_.size() && header_[reached])
        ++reached;
    return reached;
}

std::optional<std::int32_t> LoadResult::classNumber(std::size_t row) const
{
    return hasClassPicture(row) ? std::optional<std::int32_t>(rows_[row].classNumber) : std::nullopt;
}

std::optional<std::int32_t> LoadResult::raceNumber(std::size_t row) const
{
    return hasRacePicture(row) ? std::optional<std::int32_t>(rows_[row].raceNumber) : std::nullopt;
}

std::vector<std::string_view> LoadResult::names() const
{
    std::vector<std::string_view> result;
    result.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row)
        result.push_back(caption(row));
    return result;
}

// Drops the failure but leaves header and rows as they are.
void LoadResult::acceptEmptyServer()
{
    if (!isEmptyServer())
        return;
    failureKind_.reset();
    failureCause_.clear();
    failureDetail_ = {};
}

// Both limits are tested before anything grows, so a row refused by them leaves the result
// unchanged.
void LoadResult::addRow(const std::array<std::string_view, kCells>& cells, std::optional<std::int32_t> classNumber,
                        std::optional<std::int32_t> raceNumber)
{
    if (rows_.size() >= kRowLimit)
        throw LoadError("too many rows for the list");
    std::size_t length = 0;
    for (const std::string_view text : cells)
        length += text.size();
    if (pool_.size() + length > kPoolLimit)
        throw LoadError("the list's texts are too long");
    // Should either fail to grow, the load fails whole and drops both.
    char* text = pool_.extend(length);
    Row& row = *rows_.extend(1);
    // The flags are only or-ed in below, so the row has to start from a fresh value.
    row = Row{};
    // The pool already counts this row, hence the subtraction. After 10 pooled bytes, cells of 3,
    // 0 and 2 bytes end at 13, 13 and 15.
    auto end = static_cast<std::uint32_t>(pool_.size() - length);
    for (std::size_t i = 0; i < kCells; ++i) {
        bytes::copy(text, cells[i].data(), cells[i].size());
        text += cells[i].size();
        end += static_cast<std::uint32_t>(cells[i].size());
        row.ends[i] = end;
    }
    if (classNumber) {
        row.classNumber = *classNumber;
        row.flags |= kClassSet;
    }
    if (raceNumber) {
        row.raceNumber = *raceNumber;
        row.flags |= kRaceSet;
    }
}

void LoadResult::fail(const LoadError& cause)
{
    failureKind_ = cause.kind();
    failureCause_ = cause.what();
    failureDetail_ = cause.detail();
}

void LoadResult::clearFound()
{
    header_ = {};
    rows_.clear();
    pool_.clear();
}

// Capped at what addRow accepts, so a wild estimate asks for no room beyond that.
void LoadResult::reserve(std::size_t rows, std::size_t textBytes) noexcept
{
    rows_.reserve(std::min(rows, kRowLimit));
    pool_.reserve(std::min(textBytes, kPoolLimit));
}

void LoadResult::shrinkToFit()
{
    rows_.shrinkToFit();
    pool_.shrinkToFit();
}

} // namespace roster
