#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace follow {

// The names of a roster's rows as they were loaded, in one buffer.
class LoadedNames {
public:
    void clear();
    // These names in place of the ones held; together under 4 GiB, as a recording's texts are.
    void assign(const std::vector<std::string_view>& names);
    [[nodiscard]] std::size_t size() const { return spans_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t row) const;
    [[nodiscard]] std::vector<std::string_view> views() const;

private:
    struct Span {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    std::string text_;
    std::vector<Span> spans_;
};

} // namespace follow
