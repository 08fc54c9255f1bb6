#pragma once

// A second, deliberately plain reading of the race and class number syntax,
// written apart from the library's, so that the fuzzer can hold the two
// against each other on every text it reaches.

#include <cstdint>
#include <optional>
#include <string_view>

namespace roster::fuzz {

inline std::optional<std::int32_t> referenceRosterInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    std::size_t digitsAt = 0;
    bool hex = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        digitsAt = 2;
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        hex = true;
        digitsAt = 1;
    }
    const std::string_view digits = rest.substr(digitsAt);
    if (digits.empty())
        return std::nullopt;

    if (hex) {
        std::uint32_t bits = 0;
        int significant = 0;
        for (char c : digits) {
            int value = -1;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            if (value < 0)
                return std::nullopt;
            if (significant > 0 || value != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            bits = (bits << 4) | static_cast<std::uint32_t>(value);
        }
        // The sign applies to the 32-bit pattern, wrapping as 32-bit arithmetic does.
        const std::uint32_t signedBits = negative ? 0U - bits : bits;
        return static_cast<std::int32_t>(signedBits);
    }

    std::int64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{1} << 31)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace roster::fuzz
