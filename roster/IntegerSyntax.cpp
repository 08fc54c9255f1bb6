#include "IntegerSyntax.h"

namespace roster {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> readHex(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t bits = 0;
    int significant = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        if (significant == 0 && d == 0)
            continue;
        if (++significant > 8)
            return std::nullopt;
        bits = (bits << 4) | static_cast<std::uint32_t>(d);
    }
    return bits;
}

// Magnitude of a decimal number, as long as it stays within 2^31.
std::optional<std::uint32_t> readDecimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    constexpr std::uint32_t limit = 0x80000000u;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint32_t>(c - '0');
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::int32_t fromBits(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits); // two's complement, as C++20 defines it
}

} // namespace

std::optional<std::int32_t> parseRosterInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);

    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        rest.remove_prefix(1);
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        rest.remove_prefix(2);
    else {
        const auto magnitude = readDecimal(rest);
        if (!magnitude || (!negative && *magnitude == 0x80000000u))
            return std::nullopt;
        // Negating in unsigned arithmetic keeps -2147483648 representable.
        return fromBits(negative ? 0u - *magnitude : *magnitude);
    }

    const auto bits = readHex(rest);
    if (!bits)
        return std::nullopt;
    // The sign applies to the 32-bit pattern and wraps, so -$80000000 stays the lowest value.
    return fromBits(negative ? 0u - *bits : *bits);
}

} // namespace roster
