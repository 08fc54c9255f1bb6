#include "FreeMemory.h"

#include <malloc.h>

#include <cstddef>

namespace roster {

namespace {

// Free memory the C library may keep for the next load.
constexpr std::size_t kKeptFree = std::size_t{16} << 20;

// The C library's own first threshold for a block of its own; setting it keeps it there.
constexpr int kLargeBlock = 128 << 10;

} // namespace

void giveBackFreeMemory() noexcept
{
    if (mallinfo2().fordblks > kKeptFree)
        malloc_trim(0);
}

void giveBackAllFreeMemory() noexcept
{
    malloc_trim(0);
}

void keepLargeBlocksApart() noexcept
{
    // Should the C library refuse, blocks are placed as before: only the memory differs.
    static_cast<void>(mallopt(M_MMAP_THRESHOLD, kLargeBlock));
}

} // namespace roster
