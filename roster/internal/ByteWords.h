#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace roster::bytes {

// A word from unaligned bytes, and back: the compiler makes each one a single move.
template <typename Word>
[[nodiscard]] inline Word load(const char* at)
{
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

template <typename Word>
inline void store(char* at, Word w)
{
    std::memcpy(at, &w, sizeof w);
}

// The most bytes copy() moves without a call.
inline constexpr std::size_t kWordCopied = 16;

// Copies `n` bytes between buffers that don't overlap. A roster's texts are a few bytes each,
// where a call to memcpy costs more than the copy: up to sixteen move as two overlapping words
// (or three single bytes), never touching a byte outside either range.
inline void copy(char* to, const char* from, std::size_t n)
{
    if (n >= 8 && n <= kWordCopied) {
        store(to, load<std::uint64_t>(from));
        store(to + n - 8, load<std::uint64_t>(from + n - 8));
    } else if (n >= 4 && n < 8) {
        store(to, load<std::uint32_t>(from));
        store(to + n - 4, load<std::uint32_t>(from + n - 4));
    } else if (n > 0 && n < 4) {
        // The first, the middle and the last are all of them.
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > kWordCopied) {
        std::memcpy(to, from, n);
    }
}

} // namespace roster::bytes
