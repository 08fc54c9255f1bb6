#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace roster {

// A growable array of plain values kept with realloc. A large one lives in pages of its own,
// which the C library moves and shortens in place instead of copying them: doubling as rows come
// and giving the spare room back at the end touch no page twice, where a vector copies its whole
// content at every step (at 100,000 players that was most of the load's page faults).
template <typename T>
class GrowingBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    GrowingBuffer(GrowingBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {}
    GrowingBuffer& operator=(GrowingBuffer&& other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~GrowingBuffer() { std::free(data_); }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const T* data() const { return data_; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }

    // Room for `n` more values at the end, not yet written; throws std::bad_alloc.
    [[nodiscard]] T* extend(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        T* const at = data_ + size_;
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
        if (n <= capacity_ || n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            return;
        if (void* room = std::realloc(data_, n * sizeof(T))) {
            data_ = static_cast<T*>(room);
            capacity_ = n;
        }
    }
    void clear() noexcept { *this = GrowingBuffer(); }
    void shrinkToFit() noexcept
    {
        if (size_ == capacity_)
            return;
        if (size_ == 0) {
            clear();
            return;
        }
        // Shortening never fails for want of memory; should it fail anyway, the room stays.
        if (void* shorter = std::realloc(data_, size_ * sizeof(T))) {
            data_ = static_cast<T*>(shorter);
            capacity_ = size_;
        }
    }

private:
    void grow(std::size_t more)
    {
        constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / sizeof(T);
        if (more > kMax - size_)
            throw std::bad_alloc();
        const std::size_t doubled = capacity_ > kMax / 2 ? kMax : std::max<std::size_t>(capacity_ * 2, 64);
        const std::size_t capacity = std::max(doubled, size_ + more);
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace roster
