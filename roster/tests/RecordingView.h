#pragma once

#include "RosterView.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace roster::testing {

// A view that keeps what a load did, the way the window would show it, plus
// the log of operations for the order checks.
class RecordingView : public RosterView {
public:
    struct Row {
        std::string caption;
        std::vector<std::string> subItems;
        PictureNumber classPicture = 0;
        PictureNumber racePicture = -1;
        bool operator==(const Row&) const = default;
    };

    explicit RecordingView(std::string fileName = {}) : file(std::move(fileName)) {}

    void clearList() override
    {
        rows.clear();
        log.emplace_back("clear");
    }
    [[nodiscard]] std::string fileName() const override { return file; }
    void setLabel(HeaderLabel label, std::string_view text) override
    {
        labels[static_cast<std::size_t>(label) - 1] = std::string(text);
        log.push_back("label" + std::to_string(static_cast<int>(label)));
    }
    [[nodiscard]] RowHandle addRow() override
    {
        rows.emplace_back();
        log.emplace_back("row");
        return rows.size() - 1;
    }
    void setRowCaption(RowHandle row, std::string_view text) override
    {
        rows.at(row).caption = std::string(text);
        log.emplace_back("caption");
    }
    void addSubItem(RowHandle row, std::string_view text) override
    {
        rows.at(row).subItems.emplace_back(text);
        log.emplace_back("subitem");
    }
    void setClassPicture(RowHandle row, PictureNumber picture) override
    {
        rows.at(row).classPicture = picture;
        log.emplace_back("class");
    }
    void setRacePicture(RowHandle row, PictureNumber picture) override
    {
        rows.at(row).racePicture = picture;
        log.emplace_back("race");
    }
    void showFailure(std::string_view message) override
    {
        failures.emplace_back(message);
        log.emplace_back("failure");
    }

    std::string file;
    std::array<std::optional<std::string>, 4> labels;
    std::vector<Row> rows;
    std::vector<std::string> failures;
    std::vector<std::string> log;
};

} // namespace roster::testing
