#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace follow::recording {

// Many names as one BLOB: each name's length as a varint (7 bits a byte, low bits first, the
// high bit set on every byte but the last), then its bytes. A crowd of 100,000 is one row
// written instead of 100,000.
[[nodiscard]] std::string packNames(const std::vector<std::string_view>& names);

// The same packing into one buffer kept from one crowd to the next, so that a crowd of 100,000
// names (2 MB) is written in one pass without a buffer grown or allocated again.
class NamePacker {
public:
    // The rows `rows` of `names` (indexes into it, in that order) packed; valid until the next pack().
    [[nodiscard]] std::string_view pack(const std::vector<std::string_view>& names, const std::vector<std::uint32_t>& rows);

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// The names of a packed BLOB, as views into it; nullopt when the bytes are not such a list (a
// length running past the end, a varint longer than a length can be).
[[nodiscard]] std::optional<std::vector<std::string_view>> unpackNames(std::string_view packed);

// Member indexes (each below 2^32) as a BLOB of 4-byte little-endian numbers, and back
// (nullopt when its size is not a multiple of 4).
[[nodiscard]] std::string packIndexes(const std::vector<std::uint32_t>& indexes);
[[nodiscard]] std::optional<std::vector<std::uint32_t>> unpackIndexes(std::string_view packed);

} // namespace follow::recording
