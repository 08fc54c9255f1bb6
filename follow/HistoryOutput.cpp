#include "HistoryOutput.h"

#include "Escaping.h"
#include "OutputBuffer.h"

#include <array>

namespace follow {
namespace {

// A table's columns: the CSV header's names and the JSON keys alike.
constexpr std::array<std::string_view, 5> kCountColumns{"time", "roster", "modified", "count", "failure"};
constexpr std::array<std::string_view, 4> kSessionColumns{"roster", "name", "joined", "left"};
constexpr std::array<std::string_view, 5> kEventColumns{"time", "roster", "name", "event", "cause"};

// One field of a row, as both formats write it.
struct Value {
    enum class Kind { Text, Time, Number, Word };
    Kind kind;
    std::string_view text = {}; // Text and Word
    std::optional<RecordTime> time = {};
    std::optional<std::int64_t> number = {};
    // A text the row doesn't have (a good load's failure) is null in JSON. CSV has no null and
    // writes the text as the row holds it, which is then empty.
    bool inJson = true;
};

Value text(std::string_view text, bool inJson = true)
{
    return {.kind = Value::Kind::Text, .text = text, .inJson = inJson};
}
Value time(std::optional<RecordTime> time)
{
    return {.kind = Value::Kind::Time, .time = time};
}
Value number(std::optional<std::int64_t> number)
{
    return {.kind = Value::Kind::Number, .number = number};
}
// A word of the format's own, quoted in JSON, bare in CSV.
Value word(std::string_view word)
{
    return {.kind = Value::Kind::Word, .text = word};
}

std::string_view eventName(EventRow::Kind kind)
{
    switch (kind) {
    case EventRow::Kind::Joined: return "joined";
    case EventRow::Kind::Left: return "left";
    case EventRow::Kind::Failed: return "failed";
    }
    return {};
}

// Each table's row as its fields, in the order of its columns.
std::array<Value, kCountColumns.size()> fieldsOf(const LoadRow& row)
{
    return {time(row.at), text(row.roster), time(row.modified), number(row.count),
            text(row.failure, !row.count)};
}
std::array<Value, kSessionColumns.size()> fieldsOf(const SessionRow& row)
{
    return {text(row.roster), text(row.name), time(row.joined), time(row.left)};
}
std::array<Value, kEventColumns.size()> fieldsOf(const EventRow& row)
{
    const bool failed = row.kind == EventRow::Kind::Failed;
    return {time(row.at), text(row.roster), text(row.name, !failed), word(eventName(row.kind)),
            text(row.cause, failed)};
}

// A notice stands among the events with no name, its text where a failure's cause stands.
std::array<Value, kEventColumns.size()> fieldsOf(const NoticeRow& row)
{
    return {time(row.at), text(row.roster), text({}, false), word("notice"), text(row.text)};
}

void appendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendNumber(std::string& out, std::int64_t value)
{
    char digits[output::kNumberRoom];
    out.append(digits, static_cast<std::size_t>(output::writeNumber(digits, value) - digits));
}

void appendCsv(std::string& out, const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Text: appendCsvField(out, value.text); return;
    case Value::Kind::Word: out += value.text; return;
    // A time needs no CSV quotes; an unknown time or count is empty.
    case Value::Kind::Time:
        if (value.time)
            out += formatLocalTime(*value.time);
        return;
    case Value::Kind::Number:
        if (value.number)
            appendNumber(out, *value.number);
        return;
    }
}

void appendJson(std::string& out, const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Text:
        if (value.inJson)
            output::appendJsonString(out, value.text, output::InvalidUtf8::Replaced);
        else
            out += "null";
        return;
    // Neither a time nor a word of ours needs an escape.
    case Value::Kind::Word: out.append("\"").append(value.text).append("\""); return;
    case Value::Kind::Time:
        if (value.time)
            out.append("\"").append(formatLocalTime(*value.time)).append("\"");
        else
            out += "null";
        return;
    case Value::Kind::Number:
        if (value.number)
            appendNumber(out, *value.number);
        else
            out += "null";
        return;
    }
}

template <std::size_t N>
std::string csvHeader(const std::array<std::string_view, N>& columns)
{
    std::string header;
    for (const std::string_view column : columns)
        header.append(header.empty() ? "" : ",").append(column);
    return header + "\r\n";
}

// The one writer of a row of any table, in either format.
template <std::size_t N>
void appendRow(std::string& out, HistoryFormat format, const std::array<std::string_view, N>& columns,
               const std::array<Value, N>& fields)
{
    if (format == HistoryFormat::Csv) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i)
                out += ',';
            appendCsv(out, fields[i]);
        }
        out += "\r\n";
        return;
    }
    for (std::size_t i = 0; i < N; ++i) {
        out.append(i ? ", \"" : "{\"").append(columns[i]).append("\": ");
        appendJson(out, fields[i]);
    }
    out += "}\n";
}

} // namespace

std::string HistoryOutput::header(HistoryTable table) const
{
    if (format_ != HistoryFormat::Csv)
        return {};
    switch (table) {
    case HistoryTable::Counts: return csvHeader(kCountColumns);
    case HistoryTable::Sessions: return csvHeader(kSessionColumns);
    case HistoryTable::Events: return csvHeader(kEventColumns);
    }
    return {};
}

void HistoryOutput::append(std::string& out, const LoadRow& row) const
{
    appendRow(out, format_, kCountColumns, fieldsOf(row));
}

void HistoryOutput::append(std::string& out, const SessionRow& row) const
{
    appendRow(out, format_, kSessionColumns, fieldsOf(row));
}

void HistoryOutput::append(std::string& out, const EventRow& row) const
{
    appendRow(out, format_, kEventColumns, fieldsOf(row));
}

void HistoryOutput::append(std::string& out, const NoticeRow& row) const
{
    appendRow(out, format_, kEventColumns, fieldsOf(row));
}

std::optional<StoreError> HistoryOutput::write(RecordingReader& reader, const RecordFilter& filter,
                                               HistoryTable table,
                                               const std::function<bool(std::string_view)>& sink) const
{
    constexpr std::size_t kPiece = 64 * 1024;
    std::string buffer = header(table);
    bool open = true;
    const auto flushIfFull = [&] {
        if (buffer.size() >= kPiece && open) {
            open = sink(buffer);
            buffer.clear();
        }
    };
    const auto add = [&](const auto& row) {
        if (open) {
            append(buffer, row);
            flushIfFull();
        }
    };
    std::optional<StoreError> error;
    switch (table) {
    case HistoryTable::Counts: error = reader.forEachLoad(filter, add); break;
    case HistoryTable::Sessions: error = reader.forEachSession(filter, add); break;
    case HistoryTable::Events: error = reader.forEachEvent(filter, add); break;
    }
    if (open && !buffer.empty())
        sink(buffer);
    return error;
}

} // namespace follow
