#pragma once

#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace roster {

// Bytes in memory, handed out in the pieces the parser asks for. The bytes
// must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] int read(char* out, int length) override
    {
        const std::size_t n = std::min(bytes_.size(), static_cast<std::size_t>(std::max(length, 0)));
        if (n > 0)
            std::memcpy(out, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return static_cast<int>(n);
    }

private:
    std::string_view bytes_;
};

} // namespace roster
