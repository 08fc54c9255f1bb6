#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The names of a roster's rows as they were loaded, in one buffer.
class LoadedNames {
public:
    void clear();
    // A new row, nameless (an empty name) until set() names it.
    void append();
    void set(std::size_t row, std::string_view name);
    [[nodiscard]] std::size_t size() const { return spans_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t row) const;
    [[nodiscard]] std::vector<std::string_view> views() const;
    // The first row of that name, or size() when there is none.
    [[nodiscard]] std::size_t find(std::string_view name) const;
    // The same names in the same order.
    [[nodiscard]] bool sameAs(const LoadedNames& other) const;
    void swap(LoadedNames& other) noexcept;

private:
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
        bool operator==(const Span&) const = default;
    };
    std::string text_;
    std::vector<Span> spans_;
};
