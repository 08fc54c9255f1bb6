#include "IntegerSyntax.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace roster {

std::optional<std::int32_t> parseRosterInteger(std::string_view text)
{
    // Nearly every number in a roster is a few plain digits: up to nine always fit, read at once.
    if (!text.empty() && text.size() <= 9) {
        std::uint32_t value = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - '0';
            if (digit > 9)
                break;
            value = value * 10 + digit;
        }
        if (i == text.size())
            return static_cast<std::int32_t>(value);
    }
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        base = 16;
        text.remove_prefix(1);
    }

    // Read unsigned, so that a second sign or a space after the first is
    // refused; leading zeros never overflow, so for hexadecimal "fits 32 bits"
    // is "at most 8 significant digits".
    std::uint32_t magnitude = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    // A decimal number must fit a signed 32-bit value; a hexadecimal one is a
    // bit pattern, and any 32 bits will do.
    if (base == 10 && magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return std::nullopt;
    // Negated in unsigned arithmetic: -2147483648 stays representable, and the
    // sign on a bit pattern wraps, so -$80000000 is the lowest value too.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

} // namespace roster
