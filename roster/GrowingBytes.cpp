#include "GrowingBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace roster {

namespace {

// The huge page of x86-64 and of arm64 with 4 KiB pages. Elsewhere the boundary is merely a
// coarser alignment, and the pages stay small.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this the C library's block is the better home: a mapping is faulted a huge page at a
// time, which would cost a small load up to 2 MiB of memory that it never fills.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t n, std::size_t step)
{
    if (n > std::numeric_limits<std::size_t>::max() - (step - 1))
        throw std::bad_alloc();
    return (n + step - 1) / step * step;
}

// `length` bytes of fresh address space starting at a huge-page boundary, or nullptr. The
// system places a mapping at any page, so a huge page more is asked for and the ends cut off.
char* mapAligned(std::size_t length, int protection)
{
    if (length > std::numeric_limits<std::size_t>::max() - kHugePage)
        return nullptr;
    const std::size_t span = length + kHugePage;
    void* const at = ::mmap(nullptr, span, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned > start)
        ::munmap(at, aligned - start);
    const std::uintptr_t tail = aligned + length;
    if (start + span > tail)
        ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    return reinterpret_cast<char*>(aligned);
}

} // namespace

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false))
{}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

GrowingBytes::~GrowingBytes() { release(); }

void GrowingBytes::release() noexcept
{
    if (mapped_)
        ::munmap(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

void GrowingBytes::growTo(std::size_t bytes, std::size_t kept)
{
    if (bytes <= capacity_)
        return;
    if (!mapped_ && bytes < kMapFrom) {
        void* const grown = std::realloc(data_, bytes);
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = bytes;
        return;
    }
    const std::size_t length = roundUp(bytes, kHugePage);
    if (!mapped_) {
        char* const fresh = mapAligned(length, PROT_READ | PROT_WRITE);
        if (!fresh)
            throw std::bad_alloc();
        // A kernel without huge pages refuses, and the pages stay small.
        static_cast<void>(::madvise(fresh, length, MADV_HUGEPAGE));
        if (kept > 0)
            std::memcpy(fresh, data_, kept);
        std::free(data_);
        data_ = fresh;
        capacity_ = length;
        mapped_ = true;
        return;
    }
    // In place where the addresses after it are free; otherwise the pages move whole to a fresh
    // boundary. The mapping keeps its mark for huge pages either way.
    void* grown = ::mremap(data_, capacity_, length, 0);
    if (grown == MAP_FAILED) {
        char* const target = mapAligned(length, PROT_NONE);
        if (!target)
            throw std::bad_alloc();
        grown = ::mremap(data_, capacity_, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (grown == MAP_FAILED) {
            ::munmap(target, length);
            throw std::bad_alloc();
        }
    }
    data_ = static_cast<char*>(grown);
    capacity_ = length;
}

void GrowingBytes::shrinkTo(std::size_t bytes) noexcept
{
    if (bytes >= capacity_)
        return;
    if (bytes == 0) {
        release();
        return;
    }
    if (!mapped_) {
        if (void* const shorter = std::realloc(data_, bytes)) {
            data_ = static_cast<char*>(shorter);
            capacity_ = bytes;
        }
        return;
    }
    const std::size_t length = (bytes + pageSize() - 1) / pageSize() * pageSize();
    if (length < capacity_ && ::munmap(data_ + length, capacity_ - length) == 0)
        capacity_ = length;
}

} // namespace roster
