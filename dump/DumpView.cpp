#include "DumpView.h"

#include "FailureLine.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::size_t kFlushAt = std::size_t{64} << 10;

// What stands before each sub-item, whole, so that a row is a handful of appends.
constexpr std::string_view kJsonSubItemLeads[] = {", \"level\": ", ", \"zone\": ", ", \"map\": ", ", \"honor\": "};
constexpr std::string_view kTextSubItemLeads[] = {" | Level: ", " | Zona: ", " | Mapa: ", " | Honor: "};

// Bytes that need an escape: bit 0 in JSON strings, bit 1 in the text output.
constexpr std::uint8_t kJsonEscape = 1;
constexpr std::uint8_t kTextEscape = 2;
constexpr std::array<std::uint8_t, 256> kEscapes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < 0x20; ++c)
        table[c] = kJsonEscape | kTextEscape;
    table['\\'] = kJsonEscape | kTextEscape;
    table['"'] = kJsonEscape;
    return table;
}();

// At most 20 characters for any 64-bit number.
constexpr std::size_t kNumberRoom = 24;

} // namespace

DumpView::DumpView(Format format, std::FILE* out) : format_(format), out_(out)
{
    if (out_)
        buffer_.resize(kFlushAt * 2);
}

DumpView::~DumpView()
{
    flush();
}

void DumpView::print(const roster::LoadResult& load, bool withFailure)
{
    if (headWritten_)
        throw std::logic_error("a second load printed into one output");
    present::showOver(labels_, load);
    server_ = load.header();
    writeHead();
    for (std::size_t row = 0; row < load.rowCount(); ++row)
        writeRow(load, row);
    if (withFailure && load.failed())
        showFailure(present::kFailureMessage, failureWhy(load.failureKind(), load.failureCause()));
}

void DumpView::finish(std::string_view moreFields)
{
    if (finished_)
        return;
    writeHead();
    finished_ = true;
    switch (format_) {
    case Format::Json:
    case Format::JsonLine:
        put(format_ == Format::Json ? "\n  ],\n  \"failure\": " : "], \"failure\": ");
        if (failure_)
            writeString(*failure_);
        else
            put("null");
        put(format_ == Format::Json ? ",\n  \"cause\": " : ", \"cause\": ");
        if (cause_)
            writeString(*cause_);
        else
            put("null");
        put(moreFields);
        writeServer();
        put(format_ == Format::Json ? "\n}\n" : "}\n");
        break;
    case Format::Text:
        if (failure_) {
            put("Message: ");
            writeString(*failure_);
            put('\n');
        }
        break;
    case Format::None:
        break;
    }
    flush();
}

void DumpView::writeHead()
{
    if (headWritten_)
        return;
    headWritten_ = true;
    if (format_ == Format::Json || format_ == Format::JsonLine) {
        put(format_ == Format::Json ? "{\n  \"labels\": [" : "{\"labels\": [");
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            if (i)
                put(", ");
            if (labels_[i])
                writeString(*labels_[i]);
            else
                put("null");
        }
        put(format_ == Format::Json ? "],\n  \"rows\": [" : "], \"rows\": [");
        return;
    }
    if (format_ == Format::None)
        return;
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (!labels_[i])
            continue;
        put("Label");
        appendNumber(static_cast<long long>(i + 1));
        put(": ");
        writeString(*labels_[i]);
        put('\n');
    }
}

void DumpView::writeRow(const roster::LoadResult& load, std::size_t row)
{
    const std::string_view caption = load.caption(row);
    const auto subItem = [&](std::size_t i) { return load.subItem(row, i); };
    const roster::PictureNumber classPicture = load.classPicture(row);
    const roster::PictureNumber racePicture = load.racePicture(row);

    if (format_ == Format::Json || format_ == Format::JsonLine) {
        if (format_ == Format::Json)
            put(rowsWritten_ ? ",\n    {\"name\": " : "\n    {\"name\": ");
        else
            put(rowsWritten_ ? ", {\"name\": " : "{\"name\": ");
        writeString(caption);
        for (std::size_t i = 0; i < 4; ++i) {
            put(kJsonSubItemLeads[i]);
            writeString(subItem(i));
        }
        put(", \"classPicture\": ");
        appendNumber(classPicture);
        put(", \"racePicture\": ");
        appendNumber(racePicture);
        // The numbers as the file gives them: one more than the picture, when they converted.
        put(", \"race\": ");
        if (load.hasRacePicture(row))
            appendNumber(racePicture + 1);
        else
            put("null");
        put(", \"class\": ");
        if (load.hasClassPicture(row))
            appendNumber(classPicture + 1);
        else
            put("null");
        put('}');
    } else if (format_ == Format::Text) {
        put("Row: ");
        writeString(caption);
        for (std::size_t i = 0; i < 4; ++i) {
            put(kTextSubItemLeads[i]);
            writeString(subItem(i));
        }
        put(" | class picture ");
        appendNumber(classPicture);
        put(" | race picture ");
        appendNumber(racePicture);
        put('\n');
    }
    ++rowsWritten_;
    if (out_ && used_ >= kFlushAt)
        flush();
}

void DumpView::writeServer()
{
    static constexpr std::string_view kLeads[] = {
        "{\"name\": ", ", \"owner\": ", ", \"maxPlayers\": ", ", \"playersCount\": "};
    put(format_ == Format::Json ? ",\n  \"server\": " : ", \"server\": ");
    for (std::size_t i = 0; i < server_.size(); ++i) {
        put(kLeads[i]);
        if (server_[i])
            writeString(*server_[i]);
        else
            put("null");
    }
    put('}');
}

void DumpView::appendString(std::string& out, std::string_view text, Format format)
{
    static constexpr char hex[] = "0123456789abcdef";
    const bool json = format == Format::Json || format == Format::JsonLine;
    const std::uint8_t escape = json ? kJsonEscape : kTextEscape;
    if (json)
        out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (!(kEscapes[u] & escape))
            continue;
        // Most values need no escape at all; the plain stretch before this one goes in at once.
        out.append(text.substr(start, i - start));
        start = i + 1;
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // Other control characters are spelled out too, so text output stays one line per row.
        out += json ? "\\u00" : "\\x";
        out += hex[u >> 4];
        out += hex[u & 0xF];
    }
    out.append(text.substr(start));
    if (json)
        out += '"';
}

void DumpView::grow(std::size_t n)
{
    buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
}

// As appendString, straight into the room the buffer has: a roster's texts are most of the output.
void DumpView::writeString(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const bool json = format_ == Format::Json || format_ == Format::JsonLine;
    const std::uint8_t escape = json ? kJsonEscape : kTextEscape;
    // Six characters at most for each byte, and the quotes.
    char* const start = room(text.size() * 6 + 2);
    char* out = start;
    if (json)
        *out++ = '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(kEscapes[u] & escape)) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"': *out++ = '"'; continue;
        case '\\': *out++ = '\\'; continue;
        case '\n': *out++ = 'n'; continue;
        case '\r': *out++ = 'r'; continue;
        case '\t': *out++ = 't'; continue;
        default: break;
        }
        if (json) {
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
        } else {
            *out++ = 'x';
        }
        *out++ = hex[u >> 4];
        *out++ = hex[u & 0xF];
    }
    if (json)
        *out++ = '"';
    used_ += static_cast<std::size_t>(out - start);
}

void DumpView::appendNumber(long long value)
{
    char* const start = room(kNumberRoom);
    used_ += static_cast<std::size_t>(std::to_chars(start, start + kNumberRoom, value).ptr - start);
}

void DumpView::flush()
{
    if (!out_)
        return;
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_ && writeError_ == 0)
        writeError_ = errno != 0 ? errno : EIO;
    used_ = 0;
}
