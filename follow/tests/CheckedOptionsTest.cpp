// The table the programs read with: the checks that read a value with Qt reach the rows they
// are meant for, and only those; every other row keeps the table's own check.

#include "CheckedOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace follow {
namespace {

TEST(CheckedOptions, AddEachQtCheckToARowThatHadNone)
{
    const auto rows = commandline::programOptions();
    const auto checked = checkedOptions();
    ASSERT_EQ(checked.size(), rows.size());
    std::vector<std::string> reached;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(checked[i].name, rows[i].name);
        const auto names = optionsCheckedWithQt();
        const bool byQt = std::find(names.begin(), names.end(), rows[i].name) != names.end();
        if (byQt) {
            // A row with a check of its own would have it replaced unseen.
            EXPECT_EQ(rows[i].check, nullptr) << rows[i].name;
            EXPECT_NE(checked[i].check, nullptr) << rows[i].name;
            EXPECT_FALSE(rows[i].valueNames.empty()) << rows[i].name;
            reached.emplace_back(rows[i].name);
        } else {
            EXPECT_EQ(checked[i].check, rows[i].check) << rows[i].name;
        }
    }
    // A name that no row has any more, after a rename, would leave its option unchecked.
    EXPECT_EQ(reached.size(), optionsCheckedWithQt().size());
}

} // namespace
} // namespace follow
