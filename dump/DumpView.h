#pragma once

#include "RosterView.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What vardello-dump prints of a load, as text or JSON: a recording of the load
// is played into it, and it writes as it goes, keeping only the row being
// filled. Every label is set before the first row, which lets the labels lead
// the output.
class DumpView : public roster::RosterView {
public:
    // JsonLine is the Json object on one line; None writes nothing and is there
    // for the names and labels alone.
    enum class Format { Text, Json, JsonLine, None };
    using Labels = std::array<std::optional<std::string>, 4>;

    // With `out`, the output is written there as it grows; without, it is kept
    // whole until takeOutput().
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

    // What the labels show before the load sets them: a label the load doesn't
    // reach keeps its text from an earlier load, as the window's labels do.
    void setLabels(Labels labels) { labels_ = std::move(labels); }
    [[nodiscard]] const Labels& labels() const { return labels_; }
    // Writes the row still held back: no row can be added after this.
    void endRows();

    // Writes what is still held back and closes the output document. In JSON,
    // `moreFields` (formatted, each led by ", ") stands after "failure", and
    // "server" after them, before the closing brace.
    void finish(std::string_view moreFields = {});
    [[nodiscard]] bool failureShown() const { return failure_.has_value(); }
    // The output kept so far, when there is no stream to write it to.
    [[nodiscard]] std::string takeOutput() { return std::exchange(buffer_, {}); }

    // Appends `text` as a string of `format`: quoted and escaped in JSON, with
    // control characters spelled out in text.
    static void appendString(std::string& out, std::string_view text, Format format);

private:
    // One row's storage is kept from row to row, so that a roster of any size
    // fills strings that already have room instead of allocating new ones.
    struct Row {
        std::string caption;
        std::vector<std::string> subItems; // the first subItemCount are this row's
        std::size_t subItemCount = 0;
        roster::PictureNumber classPicture = 0;
        roster::PictureNumber racePicture = -1;
        // Whether the load set the picture, that is, whether the file's number converted.
        bool classSet = false;
        bool raceSet = false;
    };

    Row& current(roster::RowHandle row);
    void writeHead();
    void writeRow();
    void writeString(std::string_view text);
    void appendNumber(long long value);
    void writeServer();
    void flush();

    void put(std::string_view text) { buffer_.append(text); }
    void put(char c) { buffer_ += c; }

    Format format_;
    std::string fileName_;
    std::FILE* out_;
    std::string buffer_;
    Labels labels_;
    // The server's texts as this load found them, for JSON's "server": unlike the labels,
    // nothing from an earlier load.
    Labels server_;
    std::optional<std::string> failure_;
    Row row_;
    bool rowOpen_ = false;
    roster::RowHandle rowCount_ = 0;
    std::size_t rowsWritten_ = 0;
    bool headWritten_ = false;
    bool finished_ = false;
};
