#pragma once

#include "GrowingBuffer.h"
#include "LoadError.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roster {

// A zero-based index into a picture list; -1 selects no picture. Wide enough
// that "value minus one" never overflows for any 32-bit roster number.
using PictureNumber = std::int64_t;

// The header's texts in the order a load reads them; a load that can't read one stops there.
enum class HeaderField { ServerName, Owner, MaxPlayers, PlayersCount };
inline constexpr std::size_t kHeaderFields = 4;

// What one load found: the header's texts as the file has them, the players' rows, the failure
// that ended it (or none) and when the file it read was written. Each row is a small fixed struct
// and every text lives in one UTF-8 pool, so a roster of any size costs a handful of allocations.
class LoadResult {
public:
    using Time = std::chrono::system_clock::time_point;
    using Header = std::array<std::optional<std::string>, kHeaderFields>;
    // A row's texts: the name, then what the list shows beside it.
    static constexpr std::size_t kCells = 5;
    static constexpr std::size_t kSubItems = kCells - 1;

    LoadResult() = default;
    LoadResult(const LoadResult&) = delete;
    LoadResult& operator=(const LoadResult&) = delete;
    LoadResult(LoadResult&&) noexcept = default;
    LoadResult& operator=(LoadResult&&) noexcept = default;
    ~LoadResult() = default;

    // A load whose bytes never came (a fetch that failed): no header, no rows, just the cause.
    [[nodiscard]] static LoadResult failed(const LoadError& cause);

    // The fields the load reached, in HeaderField's order; the rest are empty. On screen a label
    // not reached keeps its text from before.
    [[nodiscard]] const Header& header() const { return header_; }
    [[nodiscard]] const std::optional<std::string>& header(HeaderField field) const
    {
        return header_[static_cast<std::size_t>(field)];
    }
    // How many of the header's fields the load read before it stopped.
    [[nodiscard]] std::size_t headerReached() const;

    [[nodiscard]] std::size_t rowCount() const { return rows_.size(); }
    // The bytes of every row's texts together.
    [[nodiscard]] std::size_t textBytes() const { return pool_.size(); }
    // The name.
    [[nodiscard]] std::string_view caption(std::size_t row) const { return cell(row, 0); }
    // Level, zone, map and honor, in that order; "" past them.
    [[nodiscard]] std::string_view subItem(std::size_t row, std::size_t index) const
    {
        return index < kSubItems ? cell(row, index + 1) : std::string_view();
    }
    // The numbers as the file gives them, when they converted: the load stops at the row whose
    // class or race doesn't, and a race after a class that failed is not read.
    [[nodiscard]] std::optional<std::int32_t> classNumber(std::size_t row) const;
    [[nodiscard]] std::optional<std::int32_t> raceNumber(std::size_t row) const;
    // The pictures: one less than the number; a number that didn't convert leaves the class
    // picture at 0 and the race picture at -1, as a new row has them.
    [[nodiscard]] PictureNumber classPicture(std::size_t row) const
    {
        return PictureNumber{rows_[row].classNumber} - 1;
    }
    [[nodiscard]] PictureNumber racePicture(std::size_t row) const { return PictureNumber{rows_[row].raceNumber} - 1; }
    [[nodiscard]] bool hasClassPicture(std::size_t row) const { return (rows_[row].flags & kClassSet) != 0; }
    [[nodiscard]] bool hasRacePicture(std::size_t row) const { return (rows_[row].flags & kRaceSet) != 0; }
    // The names in row order.
    [[nodiscard]] std::vector<std::string_view> names() const;

    [[nodiscard]] bool failed() const { return failureKind_.has_value(); }
    [[nodiscard]] const std::optional<LoadFailure>& failureKind() const { return failureKind_; }
    [[nodiscard]] const std::string& failureCause() const { return failureCause_; }
    [[nodiscard]] const FailureDetail& failureDetail() const { return failureDetail_; }
    // A readable roster whose `players` holds no `player`: the load fails on it, but a server
    // with nobody online writes just that.
    [[nodiscard]] bool isEmptyServer() const { return failureKind_ == LoadFailure::NoPlayer; }
    // Takes an empty server for what it is, a roster without rows: the failure goes.
    void acceptEmptyServer();

    [[nodiscard]] const std::optional<Time>& modified() const { return modified_; }
    void setModified(std::optional<Time> time) { modified_ = time; }

    // Building, as the reader finds things; the tests build values the same way.
    void setHeader(HeaderField field, std::string_view text)
    {
        header_[static_cast<std::size_t>(field)] = std::string(text);
    }
    // Throws LoadError when the list can take no more rows or texts.
    void addRow(const std::array<std::string_view, kCells>& cells, std::optional<std::int32_t> classNumber,
                std::optional<std::int32_t> raceNumber);
    void fail(const LoadError& cause);
    // Drops everything the load found but the failure: a parse that failed shows nothing it read.
    void clearFound();
    // Room made at once for that many rows and bytes of their texts, where a load knows what to
    // expect; nothing fails for want of it.
    void reserve(std::size_t rows, std::size_t textBytes) noexcept;
    // Gives back the room that the rows and texts grew into beyond what they hold.
    void shrinkToFit();

private:
    static constexpr std::uint8_t kClassSet = 1;
    static constexpr std::uint8_t kRaceSet = 2;
    // Texts stand in the pool one row after the other, so a row keeps only where each of its
    // texts ends; the first begins where the row before ended. A picture is kept as the roster's
    // number, one more than the picture.
    struct Row {
        std::array<std::uint32_t, kCells> ends{};
        std::int32_t classNumber = 1;
        std::int32_t raceNumber = 0;
        std::uint8_t flags = 0;
    };

    // In the header: the dump asks for every text of every row.
    [[nodiscard]] std::string_view cell(std::size_t row, std::size_t index) const
    {
        const Row& r = rows_[row];
        const std::uint32_t start = index > 0 ? r.ends[index - 1] : row > 0 ? rows_[row - 1].ends[kCells - 1] : 0;
        return std::string_view(pool_.data(), pool_.size()).substr(start, r.ends[index] - start);
    }

    Header header_;
    GrowingBuffer<Row> rows_;
    GrowingBuffer<char> pool_;
    std::optional<LoadFailure> failureKind_;
    std::string failureCause_;
    FailureDetail failureDetail_;
    std::optional<Time> modified_;
};

} // namespace roster
