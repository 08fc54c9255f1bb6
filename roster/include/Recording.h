#pragma once

#include "LoadError.h"
#include "RosterView.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roster {

class Document;

// What one load did, kept off-screen: the labels it reached, its rows, whether and why it
// failed, and when the file it read was written. The window and vardello-dump show a load from
// this, never while it runs. Each row is a small fixed struct and every text lives in one UTF-8
// pool, so a roster of any size costs a handful of allocations.
class Recording final : public RosterView {
public:
    // The caption and the four sub-items that the window and the dump show; later sub-items are
    // counted but not kept.
    static constexpr std::size_t kCells = 5;
    using Labels = std::array<std::optional<std::string>, 4>;
    using Time = std::chrono::system_clock::time_point;

    Recording() = default;
    explicit Recording(std::string fileName) : fileName_(std::move(fileName)) {}
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    Recording(Recording&&) noexcept = default;
    Recording& operator=(Recording&&) noexcept = default;
    ~Recording() override = default;

    void clearList() override;
    [[nodiscard]] std::string fileName() const override { return fileName_; }
    void setLabel(HeaderLabel label, std::string_view text) override;
    [[nodiscard]] RowHandle addRow() override;
    void setRowCaption(RowHandle row, std::string_view text) override;
    void addSubItem(RowHandle row, std::string_view text) override;
    void setClassPicture(RowHandle row, PictureNumber picture) override;
    void setRacePicture(RowHandle row, PictureNumber picture) override;
    void showFailure(std::string_view message) override;
    void noteFailureCause(const LoadError& cause) override;

    // A label the load didn't reach is empty: on screen it keeps its text from before.
    [[nodiscard]] const Labels& labels() const { return labels_; }
    [[nodiscard]] std::size_t rowCount() const { return rows_.size(); }
    [[nodiscard]] std::string_view caption(std::size_t row) const { return cell(row, 0); }
    [[nodiscard]] std::size_t subItemCount(std::size_t row) const { return rows_[row].subItems; }
    // "" for a sub-item the row doesn't have.
    [[nodiscard]] std::string_view subItem(std::size_t row, std::size_t index) const;
    [[nodiscard]] PictureNumber classPicture(std::size_t row) const { return PictureNumber{rows_[row].classNumber} - 1; }
    [[nodiscard]] PictureNumber racePicture(std::size_t row) const { return PictureNumber{rows_[row].raceNumber} - 1; }
    // Whether the load set the row's picture, that is, whether the file's number converted; a
    // row whose `class` failed keeps the picture a new row has, as does a row whose class is 1.
    [[nodiscard]] bool hasClassPicture(std::size_t row) const { return rows_[row].classSet; }
    [[nodiscard]] bool hasRacePicture(std::size_t row) const { return rows_[row].raceSet; }
    // The captions in row order, as the load set them.
    [[nodiscard]] std::vector<std::string_view> names() const;

    [[nodiscard]] bool failed() const { return failure_.has_value(); }
    // The message the load showed, when it failed.
    [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }
    [[nodiscard]] std::optional<LoadFailure> failureKind() const { return failureKind_; }
    [[nodiscard]] const std::string& failureCause() const { return failureCause_; }
    // A readable roster whose `players` holds no `player`: the load fails on it, but a server
    // with nobody online writes just that.
    [[nodiscard]] bool isEmptyServer() const { return failureKind_ == LoadFailure::NoPlayer; }
    // Takes an empty server for what it is, a roster without rows: the failure goes.
    void acceptEmptyServer();

    [[nodiscard]] const std::optional<Time>& modified() const { return modified_; }
    void setModified(std::optional<Time> time) { modified_ = time; }

    // Does to `view` what the load did, in the same order; the failure last, unless left out.
    void replay(RosterView& view, bool withFailure = true) const;
    // Gives back the room that the rows and texts grew into beyond what they hold.
    void shrinkToFit();

private:
    struct Cell {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    // A picture is kept as the roster's number, one more than the picture: every number a
    // roster can hold fits 32 bits, and a row stays small.
    struct Row {
        std::array<Cell, kCells> cells{};
        std::int32_t classNumber = 1;
        std::int32_t raceNumber = 0;
        // Two bits of the count say whether the pictures were set, so the row grows no larger.
        std::uint32_t subItems : 30 = 0;
        std::uint32_t classSet : 1 = 0;
        std::uint32_t raceSet : 1 = 0;
    };
    [[nodiscard]] static std::int32_t numberOf(PictureNumber picture);

    [[nodiscard]] std::string_view cell(std::size_t row, std::size_t index) const;
    [[nodiscard]] Cell store(std::string_view text);

    std::string fileName_;
    Labels labels_;
    std::vector<Row> rows_;
    std::string pool_;
    std::optional<std::string> failure_;
    std::optional<LoadFailure> failureKind_;
    std::string failureCause_;
    std::optional<Time> modified_;
};

// Loads the named roster through `document`, as the load button does, into a recording that
// carries the file's modification time.
[[nodiscard]] Recording recordLoad(Document& document, std::string fileName);
// The same load on bytes already in memory, read as a file of those bytes would be; `name`
// only names them. The recording carries no modification time.
[[nodiscard]] Recording recordLoad(Document& document, std::string name, std::string_view bytes);

} // namespace roster
