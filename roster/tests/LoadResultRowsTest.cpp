#include "LoadResult.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace roster {
namespace {

// The rows and their texts grow in steps and are shortened to fit at the end; whatever the
// steps, every row keeps its own texts and numbers, and a moved result takes them all along.
struct RowsCase {
    const char* name;
    std::size_t rows;
    std::size_t textLength; // of each row's name; the other cells are short or empty
    friend void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }
};

class LoadResultRows : public ::testing::TestWithParam<RowsCase> {};

std::string nameOf(std::size_t row, std::size_t length)
{
    std::string name = std::to_string(row) + ":";
    name.resize(std::max(length, name.size()), static_cast<char>('a' + row % 26));
    return name;
}

TEST_P(LoadResultRows, KeepEveryRowThroughGrowthShrinkAndMove)
{
    const RowsCase& c = GetParam();
    LoadResult built;
    for (std::size_t row = 0; row < c.rows; ++row) {
        const std::string name = c.textLength == 0 ? std::string() : nameOf(row, c.textLength);
        const std::string level = std::to_string(row % 100);
        const std::array<std::string_view, LoadResult::kCells> cells{name, level, "", row % 2 ? "m" : "", ""};
        built.addRow(cells, static_cast<std::int32_t>(row), row % 3 ? std::optional<std::int32_t>(-7) : std::nullopt);
    }
    built.shrinkToFit();
    LoadResult result = std::move(built);
    EXPECT_EQ(built.rowCount(), 0u);
    ASSERT_EQ(result.rowCount(), c.rows);
    for (std::size_t row = 0; row < c.rows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(result.caption(row), c.textLength == 0 ? std::string() : nameOf(row, c.textLength));
        EXPECT_EQ(result.subItem(row, 0), std::to_string(row % 100));
        EXPECT_EQ(result.subItem(row, 1), "");
        EXPECT_EQ(result.subItem(row, 2), row % 2 ? "m" : "");
        EXPECT_EQ(result.subItem(row, 3), "");
        EXPECT_EQ(result.classNumber(row), static_cast<std::int32_t>(row));
        EXPECT_EQ(result.raceNumber(row), row % 3 ? std::optional<std::int32_t>(-7) : std::nullopt);
    }
}

const RowsCase kRowsCases[] = {
    {"no rows", 0, 5},
    {"one row", 1, 5},
    {"rows just short of a step", 63, 5},
    {"rows just past a step", 65, 5},
    {"rows with no name at all", 300, 0},
    {"many rows over many steps", 20000, 12},
    {"names of a hundred kilobytes", 12, 100 * 1024},
};

INSTANTIATE_TEST_SUITE_P(Table, LoadResultRows, ::testing::ValuesIn(kRowsCases), testsupport::nameOfRow);

} // namespace
} // namespace roster
