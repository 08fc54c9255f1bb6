#include "HistoryOutput.h"

#include <charconv>

namespace follow {
namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 when its first byte starts none.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // no overlong forms
        if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x20) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    out += '"';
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
    char digits[24];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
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

} // namespace

std::string HistoryOutput::header(HistoryTable table) const
{
    if (format_ != HistoryFormat::Csv)
        return {};
    switch (table) {
    case HistoryTable::Counts: return "time,roster,modified,count,failure\r\n";
    case HistoryTable::Sessions: return "roster,name,joined,left\r\n";
    case HistoryTable::Events: return "time,roster,name,event,cause\r\n";
    }
    return {};
}

void HistoryOutput::field(std::string& out, std::string_view text) const
{
    if (format_ == HistoryFormat::Csv)
        appendCsvField(out, text);
    else
        appendJsonString(out, text);
}

void HistoryOutput::time(std::string& out, std::optional<RecordTime> time) const
{
    // A time needs neither CSV quotes nor JSON escapes.
    if (time && format_ == HistoryFormat::Csv) {
        out += formatLocalTime(*time);
    } else if (time) {
        out += '"';
        out += formatLocalTime(*time);
        out += '"';
    } else if (format_ == HistoryFormat::JsonLines) {
        out += "null";
    }
}

void HistoryOutput::append(std::string& out, const LoadRow& row) const
{
    if (format_ == HistoryFormat::Csv) {
        time(out, row.at);
        out += ',';
        field(out, row.roster);
        out += ',';
        time(out, row.modified);
        out += ',';
        if (row.count)
            appendNumber(out, *row.count);
        out += ',';
        field(out, row.failure);
        out += "\r\n";
        return;
    }
    out += R"({"time": )";
    time(out, row.at);
    out += R"(, "roster": )";
    field(out, row.roster);
    out += R"(, "modified": )";
    time(out, row.modified);
    out += R"(, "count": )";
    if (row.count)
        appendNumber(out, *row.count);
    else
        out += "null";
    out += R"(, "failure": )";
    if (row.count)
        out += "null";
    else
        field(out, row.failure);
    out += "}\n";
}

void HistoryOutput::append(std::string& out, const SessionRow& row) const
{
    if (format_ == HistoryFormat::Csv) {
        field(out, row.roster);
        out += ',';
        field(out, row.name);
        out += ',';
        time(out, row.joined);
        out += ',';
        time(out, row.left);
        out += "\r\n";
        return;
    }
    out += R"({"roster": )";
    field(out, row.roster);
    out += R"(, "name": )";
    field(out, row.name);
    out += R"(, "joined": )";
    time(out, row.joined);
    out += R"(, "left": )";
    time(out, row.left);
    out += "}\n";
}

void HistoryOutput::append(std::string& out, const EventRow& row) const
{
    const bool failed = row.kind == EventRow::Kind::Failed;
    if (format_ == HistoryFormat::Csv) {
        time(out, row.at);
        out += ',';
        field(out, row.roster);
        out += ',';
        field(out, row.name);
        out += ',';
        out += eventName(row.kind);
        out += ',';
        field(out, row.cause);
        out += "\r\n";
        return;
    }
    out += R"({"time": )";
    time(out, row.at);
    out += R"(, "roster": )";
    field(out, row.roster);
    out += R"(, "name": )";
    if (failed)
        out += "null";
    else
        field(out, row.name);
    out += R"(, "event": ")";
    out += eventName(row.kind);
    out += R"(", "cause": )";
    if (failed)
        field(out, row.cause);
    else
        out += "null";
    out += "}\n";
}

void HistoryOutput::append(std::string& out, const NoticeRow& row) const
{
    if (format_ == HistoryFormat::Csv) {
        time(out, row.at);
        out += ',';
        field(out, row.roster);
        out += ",,notice,";
        field(out, row.text);
        out += "\r\n";
        return;
    }
    out += R"({"time": )";
    time(out, row.at);
    out += R"(, "roster": )";
    field(out, row.roster);
    out += R"(, "name": null, "event": "notice", "cause": )";
    field(out, row.text);
    out += "}\n";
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
    std::optional<StoreError> error;
    switch (table) {
    case HistoryTable::Counts:
        error = reader.forEachLoad(filter, [&](const LoadRow& row) {
            if (open) {
                append(buffer, row);
                flushIfFull();
            }
        });
        break;
    case HistoryTable::Sessions:
        error = reader.forEachSession(filter, [&](const SessionRow& row) {
            if (open) {
                append(buffer, row);
                flushIfFull();
            }
        });
        break;
    case HistoryTable::Events:
        error = reader.forEachEvent(filter, [&](const EventRow& row) {
            if (open) {
                append(buffer, row);
                flushIfFull();
            }
        });
        break;
    }
    if (open && !buffer.empty())
        sink(buffer);
    return error;
}

} // namespace follow
