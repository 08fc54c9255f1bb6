#pragma once

#include "GrowingBytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace roster {

// A growable array of plain values that doubles as they come and gives the spare room back at
// the end. Its bytes (GrowingBytes) never copy once they are large: where a vector copies its
// whole content at every step, these grow in place or move their pages (at 100,000 players the
// copies were most of the load's page faults).
template <typename T>
class GrowingBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    GrowingBuffer(GrowingBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {}
    GrowingBuffer& operator=(GrowingBuffer&& other) noexcept
    {
        if (this != &other) {
            bytes_ = std::move(other.bytes_);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~GrowingBuffer() = default;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] const T* data() const { return values(); }
    [[nodiscard]] const T& operator[](std::size_t i) const { return values()[i]; }
    // Whether the values live in pages of their own (see GrowingBytes).
    [[nodiscard]] bool mapped() const { return bytes_.mapped(); }

    // Room for `n` more values at the end, not yet written; throws std::bad_alloc.
    [[nodiscard]] T* extend(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        T* const at = values() + size_;
        size_ += n;
        return at;
    }
    void append(const T* values, std::size_t n)
    {
        if (n > 0)
            std::memcpy(extend(n), values, n * sizeof(T));
    }
    // Room for `n` values in all, made at once; should it fail, the buffer grows as it goes.
    void reserve(std::size_t n) noexcept
    {
        if (n <= capacity_)
            return;
        try {
            grow(n - size_);
        } catch (const std::bad_alloc&) {
            // The buffer stays as it was.
        }
    }
    void clear() noexcept { *this = GrowingBuffer(); }
    void shrinkToFit() noexcept
    {
        if (size_ == capacity_)
            return;
        bytes_.shrinkTo(size_ * sizeof(T));
        capacity_ = bytes_.capacity() / sizeof(T);
    }

private:
    [[nodiscard]] T* values() const { return reinterpret_cast<T*>(bytes_.data()); }

    void grow(std::size_t more)
    {
        constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / sizeof(T);
        if (more > kMax - size_)
            throw std::bad_alloc();
        const std::size_t doubled = capacity_ > kMax / 2 ? kMax : std::max<std::size_t>(capacity_ * 2, 64);
        const std::size_t capacity = std::max(doubled, size_ + more);
        bytes_.growTo(capacity * sizeof(T), size_ * sizeof(T));
        capacity_ = bytes_.capacity() / sizeof(T);
    }

    GrowingBytes bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace roster
