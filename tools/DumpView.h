#pragma once

#include "RosterView.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The headless view behind vardello-dump. It writes what the load shows as it
// goes, keeping only the row being filled, so a roster of any size dumps in
// constant memory. Every label is set before the first row, which lets the
// labels lead the output.
class DumpView : public roster::RosterView {
public:
    enum class Format { Text, Json };

    DumpView(Format format, std::string fileName, std::FILE* out);
    DumpView(const DumpView&) = delete;
    DumpView& operator=(const DumpView&) = delete;
    ~DumpView() override;

    void clearList() override;
    [[nodiscard]] std::string fileName() const override { return fileName_; }
    void setLabel(roster::HeaderLabel label, std::string_view text) override;
    [[nodiscard]] roster::RowHandle addRow() override;
    void setRowCaption(roster::RowHandle row, std::string_view text) override;
    void addSubItem(roster::RowHandle row, std::string_view text) override;
    void setClassPicture(roster::RowHandle row, roster::PictureNumber picture) override;
    void setRacePicture(roster::RowHandle row, roster::PictureNumber picture) override;
    void showFailure(std::string_view message) override;

    // Writes what is still held back and closes the output document.
    void finish();
    [[nodiscard]] bool failureShown() const { return failure_.has_value(); }

private:
    // One row's storage is kept from row to row, so that a roster of any size
    // fills strings that already have room instead of allocating new ones.
    struct Row {
        std::string caption;
        std::vector<std::string> subItems; // the first subItemCount are this row's
        std::size_t subItemCount = 0;
        roster::PictureNumber classPicture = 0;
        roster::PictureNumber racePicture = -1;
    };

    Row& current(roster::RowHandle row);
    void writeHead();
    void writeRow();
    void writeString(std::string_view text);
    void appendNumber(long long value);
    void flush();

    void put(std::string_view text) { buffer_.append(text); }
    void put(char c) { buffer_ += c; }

    Format format_;
    std::string fileName_;
    std::FILE* out_;
    std::string buffer_;
    std::array<std::optional<std::string>, 4> labels_;
    std::optional<std::string> failure_;
    Row row_;
    bool rowOpen_ = false;
    roster::RowHandle rowCount_ = 0;
    std::size_t rowsWritten_ = 0;
    bool headWritten_ = false;
    bool finished_ = false;
};
