#pragma once

#include "ByteSource.h"

#include <array>
#include <cstddef>
#include <optional>

namespace roster {

// Reads the first bytes of a source before the parser starts, so that a
// byte-order mark can be seen, and then hands them on first. Throws LoadError
// from the constructor when those bytes can't be read.
//
// A UTF-16 source that ends in half a code unit ends before it: a roster caught
// while the server writes the line break after its root is complete, and
// loads with every libxml2 release (2.9 ignores the odd byte, 2.12 and later
// call it an encoding error), as the same file cut a byte earlier does. Cut
// anywhere before the end of the root it fails all the same.
class PeekedSource final : public ByteSource {
public:
    explicit PeekedSource(ByteSource& source);

    // UTF-8, UTF-16 little or big endian.
    [[nodiscard]] bool startsWithByteOrderMark() const;

    [[nodiscard]] int read(char* out, int length) override;

private:
    [[nodiscard]] int readThrough(char* out, int length);

    ByteSource& source_;
    bool utf16_ = false;
    // UTF-16 only: the first byte of a code unit whose second hasn't come yet.
    std::optional<char> held_;
    std::array<char, 4> head_{};
    std::size_t headSize_ = 0;
    std::size_t headNext_ = 0;
};

} // namespace roster
