#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace roster {

// Reads the number in a `race` or `class` element: leading spaces, an optional
// sign, then decimal digits that fit 32 bits or a hexadecimal prefix ("$", "x",
// "X", "0x", "0X") with 1 to 8 significant digits taken as a two's-complement
// bit pattern. Nothing may follow. Returns nothing for anything else.
[[nodiscard]] std::optional<std::int32_t> parseRosterInteger(std::string_view text);

} // namespace roster
