#pragma once

#include <cstddef>
#include <string>

// Everything a descriptor gives until its end, as the roster on standard input
// is read before its load: whole, like a file, so that the load is a file's.
struct InputBytes {
    // Far beyond any roster a server writes, and short of what an endless input
    // such as /dev/zero would take from the machine.
    static constexpr std::size_t kLimit = std::size_t{256} << 20;

    std::string bytes;
    // The errno of the read that failed; 0 when the end was reached.
    int error = 0;
    // More than kLimit bytes came; what is kept is not the whole.
    bool tooLarge = false;

    // Reads until the end, a failed read or kLimit bytes and one more.
    [[nodiscard]] static InputBytes readAll(int fd, std::size_t limit = kLimit);
};
