#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The two ways both programs write a text that came from outside: as a JSON string, and spelled
// out on a line of text, where a control character or a backslash from a file must not break
// the line or read as something else.
//
// JSON: quoted; `"` and `\` get a backslash, LF, CR and tab are \n, \r and \t, every other byte
// below 0x20 is \u00XX (lowercase hex). Text: `\` is \\, LF, CR and tab as in JSON, every other
// byte below 0x20 is \xXX; a `"` stays as it is. Every other byte stays as it is in both, DEL
// and bytes that are not UTF-8 too, unless InvalidUtf8::Replaced asks otherwise.
namespace output {

enum class Dialect { Json, Text };

// What a JSON string does with bytes that are not well-formed UTF-8: keeps them as they are, or
// writes each as U+FFFD, so that the string is valid JSON whatever the text held.
enum class InvalidUtf8 { Kept, Replaced };

// The most bytes the writers below put down for `size` bytes of text: a byte is at most six
// (\u00XX), and a JSON string has its two quotes.
[[nodiscard]] constexpr std::size_t jsonStringRoom(std::size_t size)
{
    return size * 6 + 2;
}
[[nodiscard]] constexpr std::size_t spelledOutRoom(std::size_t size)
{
    return size * 4;
}

// Appends `text` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text, InvalidUtf8 invalid = InvalidUtf8::Kept);
// Appends `text` spelled out for a line of text.
void appendSpelledOut(std::string& out, std::string_view text);

namespace detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Nonzero when a byte of `word` is below `limit` (at most 0x80); exact, whichever byte it is.
[[nodiscard]] constexpr std::uint64_t byteBelow(std::uint64_t word, std::uint64_t limit)
{
    return (word - kOnes * limit) & ~word & kHighBits;
}
[[nodiscard]] constexpr std::uint64_t byteIs(std::uint64_t word, std::uint8_t value)
{
    return byteBelow(word ^ (kOnes * value), 1);
}

// Nonzero when one of the eight bytes in `word` needs an escape in `dialect`.
template <Dialect dialect>
[[nodiscard]] constexpr std::uint64_t needsEscape(std::uint64_t word)
{
    const std::uint64_t flags = byteBelow(word, 0x20) | byteIs(word, '\\');
    if constexpr (dialect == Dialect::Json)
        return flags | byteIs(word, '"');
    else
        return flags;
}

[[nodiscard]] inline std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
[[nodiscard]] inline std::uint32_t load32(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Byte by byte, for the stretches where something needs an escape.
template <Dialect dialect>
[[nodiscard]] char* escapeBytes(char* out, const char* text, std::size_t size);

} // namespace detail

// Writes `text` escaped for `dialect` (without JSON's quotes) at `out`, which has room for
// jsonStringRoom() or spelledOutRoom() of its size; returns the end of what it wrote.
//
// A roster's texts are short and seldom need an escape, so eight bytes are looked through at
// once (a word's bytes tested together, portable to any 64-bit machine) and copied whole; a
// text of four to seven bytes is read as two overlapping words of four. Only where a word
// holds a byte that needs an escape are its bytes written one by one.
template <Dialect dialect>
[[nodiscard]] inline char* writeEscaped(char* out, std::string_view text)
{
    using namespace detail;
    const char* p = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const std::uint64_t word = load64(p + i);
            if (needsEscape<dialect>(word)) {
                out = escapeBytes<dialect>(out, p + i, 8);
            } else {
                std::memcpy(out, &word, sizeof word);
                out += 8;
            }
        }
        if (i == size)
            return out;
        // The last eight bytes, some already written: when none of them needs an escape, those
        // were written as they are, so writing them again over themselves changes nothing.
        const std::size_t rest = size - i;
        const std::uint64_t word = load64(p + size - 8);
        if (needsEscape<dialect>(word))
            return escapeBytes<dialect>(out, p + i, rest);
        std::memcpy(out + rest - 8, &word, sizeof word);
        return out + rest;
    }
    if (size >= 4) {
        const std::uint32_t head = load32(p);
        const std::uint32_t tail = load32(p + size - 4);
        if (needsEscape<dialect>(head | (std::uint64_t{tail} << 32)))
            return escapeBytes<dialect>(out, p, size);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + size - 4, &tail, sizeof tail);
        return out + size;
    }
    // The three bytes at most, or none, each tested alone (an empty view may have no data).
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == '\\' || (dialect == Dialect::Json && c == '"'))
            return escapeBytes<dialect>(out, p + i, size - i);
        *out++ = static_cast<char>(c);
    }
    return out;
}

// `text` as a JSON string, quotes included, at `out` with room for jsonStringRoom(text.size()).
[[nodiscard]] inline char* writeJsonString(char* out, std::string_view text)
{
    *out++ = '"';
    out = writeEscaped<Dialect::Json>(out, text);
    *out++ = '"';
    return out;
}

} // namespace output
