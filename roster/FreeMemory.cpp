#include "FreeMemory.h"

#include <malloc.h>

#include <cstddef>

namespace roster {

namespace {

// Free memory the C library may keep for the next load.
constexpr std::size_t kKeptFree = std::size_t{16} << 20;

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

} // namespace roster
