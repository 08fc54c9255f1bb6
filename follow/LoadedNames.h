#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace follow {

class RowNames;

// The names of a roster's rows as they were loaded, in one buffer: two blocks however many names,
// 8 bytes a name beside its text, where a string each took 32 and a block of its own past 15 bytes.
class LoadedNames {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const LoadedNames* names, std::size_t row) : names_(names), row_(row) {}
        [[nodiscard]] std::string_view operator*() const { return (*names_)[row_]; }
        const_iterator& operator++()
        {
            ++row_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++row_;
            return before;
        }
        [[nodiscard]] bool operator==(const const_iterator& other) const = default;

    private:
        const LoadedNames* names_ = nullptr;
        std::size_t row_ = 0;
    };

    void clear();
    // These names in place of the ones held; together under 4 GiB, as a recording's texts are.
    void assign(const std::vector<std::string_view>& names);
    // The names of those rows of `names`, in the order given.
    void assign(RowNames names, const std::vector<std::size_t>& rows);
    [[nodiscard]] std::size_t size() const { return spans_.size(); }
    [[nodiscard]] bool empty() const { return spans_.empty(); }
    [[nodiscard]] std::string_view operator[](std::size_t row) const;
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, spans_.size()}; }
    [[nodiscard]] std::vector<std::string_view> views() const;

private:
    struct Span {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    template <typename NameOf>
    void assign(std::size_t count, NameOf nameOf);

    std::string text_;
    std::vector<Span> spans_;
};

} // namespace follow
