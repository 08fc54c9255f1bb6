#pragma once

#include <cstddef>

namespace roster {

// The bytes under a GrowingBuffer. Small, they are the C library's, grown with realloc. From a
// few megabytes on they are pages of their own, mapped at a huge-page boundary and marked for
// huge pages: a page fault then brings 2 MiB at once where it brought 4 KiB (a million players'
// rows and texts took 15,000 faults), and growing moves the pages' tables to a new boundary,
// never their bytes, so that huge pages stay huge. What is mapped but never written costs
// address space only.
class GrowingBytes {
public:
    GrowingBytes() = default;
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;
    GrowingBytes(GrowingBytes&& other) noexcept;
    GrowingBytes& operator=(GrowingBytes&& other) noexcept;
    ~GrowingBytes();

    [[nodiscard]] char* data() const { return data_; }
    // At least what was asked for; a mapped one rounds up.
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Whether the bytes are pages of their own rather than the C library's block.
    [[nodiscard]] bool mapped() const { return mapped_; }

    // Room for at least `bytes`, its first `kept` bytes as they were; nothing happens when there
    // is that much already. Throws std::bad_alloc, and then stays as it was.
    void growTo(std::size_t bytes, std::size_t kept);
    // Gives back the room past `bytes` (a mapped one keeps whole pages); all of it at 0. Never
    // fails for want of memory; should the system refuse anyway, the room stays.
    void shrinkTo(std::size_t bytes) noexcept;

private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

} // namespace roster
