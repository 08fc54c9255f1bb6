#pragma once

#include "Captions.h"
#include "LoadResult.h"
#include "OutputBuffer.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

// What vardello-dump prints of a load, as text or JSON: the labels lead, then the rows, written
// as they go, then the failure message. Nothing of the load is copied but its labels.
class DumpView {
public:
    // JsonLine is the Json object on one line; None writes nothing and is there
    // for the names and labels alone.
    enum class Format { Text, Json, JsonLine, None };
    using Labels = present::Captions;

    // With `out`, the output is written there as it grows; without, it is kept
    // whole until takeOutput().
    DumpView(Format format, std::FILE* out);
    DumpView(const DumpView&) = delete;
    DumpView& operator=(const DumpView&) = delete;
    ~DumpView() = default;

    // What the labels show before the load sets them: a label the load doesn't
    // reach keeps its text from an earlier load, as the window's labels do.
    void setLabels(Labels labels) { labels_ = std::move(labels); }
    [[nodiscard]] const Labels& labels() const { return labels_; }

    // Prints the load's labels and rows, and its failure message unless left out. Once only.
    void print(const roster::LoadResult& load, bool withFailure = true);
    // The failure message of another load than the one printed, and why that load failed.
    void showFailure(std::string_view message, std::string_view cause)
    {
        failure_ = std::string(message);
        cause_ = std::string(cause);
    }

    // Writes what is still held back and closes the output document. In JSON,
    // `moreFields` (formatted, each led by ", ") stands after "failure" and "cause", and
    // "server" after them, before the closing brace.
    void finish(std::string_view moreFields = {});
    [[nodiscard]] bool failureShown() const { return failure_.has_value(); }
    // The error of the first write to the stream that failed; 0: none so far.
    [[nodiscard]] int writeError() const { return buffer_.writeError(); }
    // The output kept so far, when there is no stream to write it to.
    [[nodiscard]] std::string takeOutput() { return buffer_.take(); }

    // Appends `text` as a string of `format`: quoted and escaped in JSON, with
    // control characters spelled out in text.
    static void appendString(std::string& out, std::string_view text, Format format);

private:
    [[nodiscard]] bool json() const { return format_ == Format::Json || format_ == Format::JsonLine; }
    void writeHead();
    void writeRow(const roster::LoadResult& load, std::size_t row);
    // Writes a text of a row too long for its room at once, ending the row's room at `at`;
    // returns the room for the rest of the row.
    [[nodiscard]] char* writeLongText(char* at, std::string_view text);
    void writeString(std::string_view text);
    void writeServer();
    void put(std::string_view text) { buffer_.put(text); }
    void put(char c) { buffer_.put(c); }

    Format format_;
    output::OutputBuffer buffer_;
    Labels labels_;
    // The server's texts as this load found them, for JSON's "server": unlike the labels,
    // nothing from an earlier load.
    roster::LoadResult::Header server_;
    std::optional<std::string> failure_;
    // JSON's "cause": why the load failed, in the words of the failure line on standard error.
    std::optional<std::string> cause_;
    std::size_t rowsWritten_ = 0;
    bool headWritten_ = false;
    bool finished_ = false;
};
