#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// gtest accepts only letters, digits and underscores in a parameter's name.
inline std::string rowName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

// The last argument of INSTANTIATE_TEST_SUITE_P for a table whose rows have a `name`.
inline constexpr auto nameOfRow = [](const auto& info) { return rowName(info.param.name); };

} // namespace testsupport
