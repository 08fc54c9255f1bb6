/*
 * Turns lists of names and of indexes into byte strings and back. Packing takes its input as
 * given, while unpacking checks each length against the bytes left and gives up on the whole list
 * at the first that doesn't fit. Unpacked names are views, so the packed bytes must outlive them;
 * unpacked indexes are copies.
 */
#include "PackedNames.h"

#include <cstdint>
#include <cstring>

namespace follow::recording {

std::string packNames(const std::vector<std::string_view>& names)
{
    std::size_t size = 0;
    // An upper bound for the varint, not its exact size: a name of 300 bytes reserves 3 for a
    // length that takes 2.
    for (std::string_view name : names)
        size += name.size() + 1 + name.size() / 128;
    std::string packed;
    packed.reserve(size);
    for (std::string_view name : names) {
        std::uint64_t length = name.size();
        // A length of 300 goes out as 0xAC (its low 7 bits, 0x2C, with the high bit set), then
        // 0x02. An empty name is the single byte 0.
        while (length >= 0x80) {
            packed.push_back(static_cast<char>(0x80 | (length & 0x7f)));
            length >>= 7;
        }
        packed.push_back(static_cast<char>(length));
        packed.append(name);
    }
    return packed;
}

std::string_view NamePacker::pack(const std::vector<std::string_view>& names, const std::vector<std::uint32_t>& rows)
{
    // Measured first, so that the buffer grows at most once and is never filled with zeros first:
    // growing it by doubling cost 7 ms of the first crowd of 100,000, packing it again 0.7.
    std::size_t size = 0;
    // This must count exactly what the second loop writes, as that loop checks no bounds.
    for (std::uint32_t row : rows) {
        std::uint64_t length = names[row].size();
        for (; length >= 0x80; length >>= 7)
            ++size;
        size += 1 + names[row].size();
    }
    if (size > capacity_) {
        // A quarter more than needed, so that a slightly larger crowd next time still fits. The
        // old bytes aren't carried over, which is why the previous view ends here.
        capacity_ = size + size / 4;
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    char* out = buffer_.get();
    for (std::uint32_t row : rows) {
        const std::string_view name = names[row];
        std::uint64_t length = name.size();
        while (length >= 0x80) {
            *out++ = static_cast<char>(0x80 | (length & 0x7f));
            length >>= 7;
        }
        *out++ = static_cast<char>(length);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!name.empty())
            std::memcpy(out, name.data(), name.size());
        out += name.size();
    }
    return {buffer_.get(), size};
}

std::optional<std::vector<std::string_view>> unpackNames(std::string_view packed)
{
    std::vector<std::string_view> names;
    std::size_t at = 0;
    while (at < packed.size()) {
        std::uint64_t length = 0;
        int shift = 0;
        for (;;) {
            // Shifts 0 to 56 allow nine bytes, 63 bits in all; a tenth byte is refused before it
            // could shift bits out of the value.
            if (at == packed.size() || shift > 56)
                return std::nullopt;
            const auto byte = static_cast<unsigned char>(packed[at++]);
            length |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80))
                break;
        }
        // Compared with what is left rather than added to the position, since a huge length could
        // wrap the sum around.
        if (length > packed.size() - at)
            return std::nullopt;
        names.push_back(packed.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return names;
}

std::string packIndexes(const std::vector<std::uint32_t>& indexes)
{
    std::string packed;
    packed.reserve(indexes.size() * 4);
    // Shifting fixes the byte order whatever the machine's own: 258 becomes 02 01 00 00.
    for (std::uint32_t index : indexes)
        for (int shift = 0; shift < 32; shift += 8)
            packed.push_back(static_cast<char>((index >> shift) & 0xff));
    return packed;
}

std::optional<std::vector<std::uint32_t>> unpackIndexes(std::string_view packed)
{
    if (packed.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint32_t> indexes;
    indexes.reserve(packed.size() / 4);
    for (std::size_t at = 0; at < packed.size(); at += 4) {
        std::uint32_t index = 0;
        // The step through unsigned char matters where char is signed: a byte of 0x80 would
        // otherwise widen to 0xFFFFFF80 and set the higher bytes too.
        for (int i = 0; i < 4; ++i)
            index |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[at + static_cast<std::size_t>(i)])) << (8 * i);
        indexes.push_back(index);
    }
    return indexes;
}

} // namespace follow::recording
