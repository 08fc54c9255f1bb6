/*
 * Holds the slower half of the escaping: the byte-by-byte writer that writeEscaped() in the header
 * turns to where something needs an escape, and the two functions that append to a string. Those
 * grow the string to the most the text can take, write straight into it and cut it back to what
 * was written. When invalid bytes are to be replaced, the text is first split into well-formed
 * stretches, and each is escaped on its own.
 */
#include "Escaping.h"

namespace output {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `i`, or 0 when its first byte starts none.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    // Unsigned, since a plain char may be negative from 0x80 up and the range tests below would
    // fail.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    // The bounds for the second byte alone; any later byte may be the full 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0.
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
    // Must come before the reads below: a sequence cut off by the end of the text counts as none.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

namespace detail {

template <Dialect dialect>
char* escapeBytes(char* out, const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '\\' && (dialect == Dialect::Text || c != '"')) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        // Each `continue` goes on with the loop over the text, so a short escape skips the hex
        // digits below.
        switch (c) {
        case '"': *out++ = '"'; continue;
        case '\\': *out++ = '\\'; continue;
        case '\n': *out++ = 'n'; continue;
        case '\r': *out++ = 'r'; continue;
        case '\t': *out++ = 't'; continue;
        default: break;
        }
        if constexpr (dialect == Dialect::Json) {
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
        } else {
            *out++ = 'x';
        }
        *out++ = kHex[u >> 4];
        *out++ = kHex[u & 0xF];
    }
    return out;
}

// The header only declares the template, so other sources link against these two; a new dialect
// needs its own line here.
template char* escapeBytes<Dialect::Json>(char*, const char*, std::size_t);
template char* escapeBytes<Dialect::Text>(char*, const char*, std::size_t);

} // namespace detail

// `text` must not point into `out`: resize() may move the bytes it views.
void appendJsonString(std::string& out, std::string_view text, InvalidUtf8 invalid)
{
    if (invalid == InvalidUtf8::Replaced) {
        // Each well-formed stretch as it is, each byte that starts none as U+FFFD.
        out += '"';
        for (std::size_t i = 0; i < text.size();) {
            std::size_t end = i;
            // Stops at the end of the text or at the first byte that starts no sequence.
            for (std::size_t length; end < text.size() && (length = utf8Length(text, end)) != 0;)
                end += length;
            const std::size_t at = out.size();
            out.resize(at + jsonStringRoom(end - i));
            out.resize(static_cast<std::size_t>(
                writeEscaped<Dialect::Json>(out.data() + at, text.substr(i, end - i)) - out.data()));
            // Only one byte is passed over, then the search starts afresh: ED A0 80 gives three
            // U+FFFD.
            if (end < text.size()) {
                out += "\xEF\xBF\xBD";
                ++end;
            }
            i = end;
        }
        out += '"';
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + jsonStringRoom(text.size()));
    out.resize(static_cast<std::size_t>(writeJsonString(out.data() + at, text) - out.data()));
}

void appendSpelledOut(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + spelledOutRoom(text.size()));
    out.resize(static_cast<std::size_t>(writeEscaped<Dialect::Text>(out.data() + at, text) - out.data()));
}

} // namespace output
