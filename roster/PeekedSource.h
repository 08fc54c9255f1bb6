#pragma once

#include "ByteSource.h"

#include <array>
#include <cstddef>

namespace roster {

// Reads the first bytes of a source before the parser starts, so that a
// byte-order mark can be seen, and then hands them on first. Throws LoadError
// from the constructor when those bytes can't be read.
class PeekedSource final : public ByteSource {
public:
    explicit PeekedSource(ByteSource& source);

    // UTF-8, UTF-16 little or big endian.
    [[nodiscard]] bool startsWithByteOrderMark() const;

    [[nodiscard]] int read(char* out, int length) override;

private:
    ByteSource& source_;
    std::array<char, 4> head_{};
    std::size_t headSize_ = 0;
    std::size_t headNext_ = 0;
};

} // namespace roster
