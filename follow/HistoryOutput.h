#pragma once

#include "RecordingReader.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace follow {

enum class HistoryFormat { Csv, JsonLines };

// What a live session told the user, as a line of its events; a recording holds none.
struct NoticeRow {
    RecordTime at;
    std::string_view roster;
    std::string_view text;
};
enum class HistoryTable { Counts, Sessions, Events };

// A recording's rows as text, the same for both programs.
//
// CSV: a header line, then a line per row, lines ending in CRLF and fields quoted as RFC 4180
// says (a field holding a comma, a quote, CR or LF is quoted, its quotes doubled); names are
// written as their bytes, UTF-8 or not. JSON lines: one object per line ending in LF; a name's
// bytes that are not UTF-8 are each written as U+FFFD, so every line is valid JSON. Times are ISO
// 8601 in local time with the offset, to the second; an unknown time is empty in CSV, null in JSON.
//
//   counts:   time,roster,modified,count,failure   (count empty / null for a failed load)
//   sessions: roster,name,joined,left              (left empty / null: still on)
//   events:   time,roster,name,event,cause         (event: joined, left or failed; and notice,
//             in a live session's events, its text in the last column and no name)
class HistoryOutput {
public:
    explicit HistoryOutput(HistoryFormat format) : format_(format) {}

    // The header line of a CSV table; empty for JSON lines.
    [[nodiscard]] std::string header(HistoryTable table) const;
    void append(std::string& out, const LoadRow& row) const;
    void append(std::string& out, const SessionRow& row) const;
    void append(std::string& out, const EventRow& row) const;
    void append(std::string& out, const NoticeRow& row) const;

    // Reads `table` of `reader` through `filter` and hands the text to `sink` in pieces of some
    // tens of kilobytes; a sink returning false (its output is lost) ends the writing.
    // The reader's error, if any; whether the sink refused is the sink's own to remember.
    [[nodiscard]] std::optional<StoreError> write(RecordingReader& reader, const RecordFilter& filter,
                                                  HistoryTable table,
                                                  const std::function<bool(std::string_view)>& sink) const;

private:
    HistoryFormat format_;
};

} // namespace follow
