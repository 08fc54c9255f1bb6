/*
 * Turns UTF-8 into UTF-16 bytes of either order, without a byte order mark, by decoding one code
 * point at a time and emitting its one or two units.
 */
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-8 text as UTF-16 bytes in the given order, characters beyond the basic
// plane as surrogate pairs. The input must be valid UTF-8.
inline std::string utf16(std::string_view utf8, ByteOrder order)
{
    std::string out;
    // Orders the bytes within one unit only, so a surrogate pair keeps its high half first in both
    // orders.
    auto unit = [&](char16_t u) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out += order == ByteOrder::BigEndian ? std::string{high, low} : std::string{low, high};
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = lead;
        std::size_t extra = 0;
        // The lead byte tells the length and gives the first payload bits; E2 82 AC goes 0x2,
        // 0x82, 0x20AC.
        if (lead >= 0xF0) {
            c = lead & 0x07u;
            extra = 3;
        } else if (lead >= 0xE0) {
            c = lead & 0x0Fu;
            extra = 2;
        } else if (lead >= 0xC0) {
            c = lead & 0x1Fu;
            extra = 1;
        }
        for (std::size_t k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += extra + 1;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits, 0x3D, give D83D and lower ten, 0x200,
            // give DE00.
            unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    return out;
}

inline std::string utf16le(std::string_view utf8)
{
    return utf16(utf8, ByteOrder::LittleEndian);
}
inline std::string utf16be(std::string_view utf8)
{
    return utf16(utf8, ByteOrder::BigEndian);
}

} // namespace testsupport
