#include "RosterChanges.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace follow {
namespace {

struct ChangesCase {
    const char* name;
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    std::vector<std::size_t> joined;
    std::vector<std::size_t> left;
    friend void PrintTo(const ChangesCase& c, std::ostream* out) { *out << c.name; }
};

class CompareRosters : public ::testing::TestWithParam<ChangesCase> {};

TEST_P(CompareRosters, FindsWhoJoinedAndWhoLeft)
{
    const ChangesCase& c = GetParam();
    const RosterChanges changes = compareRosters(c.before, c.after);
    EXPECT_EQ(changes.joined, c.joined);
    EXPECT_EQ(changes.left, c.left);
    EXPECT_EQ(changes.empty(), c.joined.empty() && c.left.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompareRosters,
    ::testing::Values(
        ChangesCase{"same roster", {"Ota", "Šárka"}, {"Ota", "Šárka"}, {}, {}},
        ChangesCase{"same names in another order", {"Ota", "Šárka", "Ivo"}, {"Ivo", "Ota", "Šárka"}, {}, {}},
        ChangesCase{"a player joining at the end", {"Ota"}, {"Ota", "Šárka"}, {1}, {}},
        ChangesCase{"a player joining in the middle", {"Ota", "Ivo"}, {"Ota", "Šárka", "Ivo"}, {1}, {}},
        ChangesCase{"a player leaving", {"Ota", "Šárka", "Ivo"}, {"Ota", "Ivo"}, {}, {1}},
        ChangesCase{"a player renamed", {"Ota", "Šárka"}, {"Ota", "Sarka"}, {1}, {1}},
        ChangesCase{"a second player of the same name joining counts once, as the later row",
                    {"Ota", "Ivo"}, {"Ota", "Ivo", "Ota"}, {2}, {}},
        ChangesCase{"a duplicate name joining before the first of it is the later row that joined",
                    {"Ivo", "Ota"}, {"Ota", "Ivo", "Ota"}, {2}, {}},
        ChangesCase{"one of two players of the same name leaving is the later row",
                    {"Ota", "Ivo", "Ota"}, {"Ota", "Ivo"}, {}, {2}},
        ChangesCase{"both players of the same name leaving", {"Ota", "Ota", "Ivo"}, {"Ivo"}, {}, {0, 1}},
        ChangesCase{"two of the same name joining count twice", {"Ivo"}, {"Ota", "Ivo", "Ota"}, {0, 2}, {}},
        ChangesCase{"names differing only in case are different players", {"ota"}, {"Ota"}, {0}, {0}},
        ChangesCase{"an empty name is a name like any other", {"", "Ota"}, {"Ota", "", ""}, {2}, {}},
        ChangesCase{"empty roster before", {}, {"Ota", "Šárka"}, {0, 1}, {}},
        ChangesCase{"empty roster after", {"Ota", "Šárka"}, {}, {}, {0, 1}},
        ChangesCase{"both empty", {}, {}, {}, {}},
        ChangesCase{"joined and left each in document order",
                    {"Ema", "Ota", "Ivo", "Jan"}, {"Zoe", "Ota", "Ada", "Jan", "Bob"}, {0, 2, 4}, {0, 2}}),
    testsupport::nameOfRow);

} // namespace
} // namespace follow
