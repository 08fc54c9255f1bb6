/*
 * Checks the comparison of two rosters, which answers with the row numbers that joined and the row
 * numbers that left. Position does not matter but repetition does: a name standing twice is two
 * players, and the earlier rows of a name are the ones taken as matched. Small rosters are checked
 * against answers written by hand. Large random ones are checked against a plain count of names,
 * with the rosters given both as loads and as lists of names.
 */
#include "RosterChanges.h"
#include "LoadResult.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>

namespace follow {
namespace {

struct ChangesCase {
    const char* name;
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    // Zero-based rows of `after`, ascending.
    std::vector<std::size_t> joined;
    // Zero-based rows of `before`, ascending. A renamed player gives {1} in both lists, each
    // number pointing into its own roster.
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
    // The shortcut has to agree with the two lists: it is true only when nobody joined and nobody
    // left.
    EXPECT_EQ(changes.empty(), c.joined.empty() && c.left.empty());
}

// From Ivo, Ota to Ota, Ivo, Ota the one earlier Ota is matched with row 0, so row 2 joined. The
// rows with a shared beginning or ending matter to any comparison that skips equal ends: matching
// Ota against Ota, Ota from the end would wrongly name row 0 instead of row 1. The names with a
// zero byte are given their length of 3, because a view made from the bare literal would stop at
// the zero and both would be the same "O".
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
                    {"Ema", "Ota", "Ivo", "Jan"}, {"Zoe", "Ota", "Ada", "Jan", "Bob"}, {0, 2, 4}, {0, 2}},
        ChangesCase{"a name of the common beginning standing again later joined as the later row",
                    {"Ota", "Ivo"}, {"Ota", "Ivo", "Ota"}, {2}, {}},
        ChangesCase{"a name of the common beginning that also ends both rosters",
                    {"Ota", "Ivo", "Jan"}, {"Ota", "Jan", "Ota"}, {2}, {1}},
        ChangesCase{"one more of a name that ends both rosters is its later row, not its last alike",
                    {"Ota"}, {"Ota", "Ota"}, {1}, {}},
        ChangesCase{"one roster the other's beginning", {"Ota", "Ivo", "Jan"}, {"Ota", "Ivo"}, {}, {2}},
        ChangesCase{"a name that is another's beginning is another name", {"Ota"}, {"Otakar"}, {0}, {0}},
        ChangesCase{"a name with a zero byte inside", {std::string_view("O\0a", 3)}, {std::string_view("O\0b", 3)},
                    {0}, {0}}),
    testsupport::nameOfRow);

// The same, on rosters too large to check by hand: each name's first rows are matched, in either
// roster, as often as the other roster holds it; every other row joined or left. Checked against
// that rule counted directly, and through a load's rows as well as through a list of names.
struct LargeCase {
    const char* name;
    // The size of both rosters.
    std::size_t rows;
    // How many names the draw chooses from, not how many turn up: 20000 rows drawn from 1000000
    // names are mostly distinct. It must be at least 1, since the upper bound of the draw is this
    // less one and would wrap around at 0.
    std::size_t distinctNames;
    // How many rows of the first roster the second begins with. It must not exceed `rows`, or the
    // copy would run past the end.
    std::size_t keptFromTheStart;
    friend void PrintTo(const LargeCase& c, std::ostream* out) { *out << c.name; }
};

class CompareLargeRosters : public ::testing::TestWithParam<LargeCase> {};

// Gives the rows of `rows` that have no partner in `other`, by counting alone. With Ota, Ivo, Ota
// against Ota, Ivo, the third row is the second Ota where the other roster holds one, so the
// result is {2}.
std::vector<std::size_t> surplusRows(const std::vector<std::string>& rows, const std::vector<std::string>& other)
{
    std::map<std::string, std::size_t> inOther;
    for (const std::string& name : other)
        ++inOther[name];
    std::map<std::string, std::size_t> seen;
    std::vector<std::size_t> surplus;
    // A name the other roster lacks is looked up as 0, so its very first row is already surplus.
    // Walking forward keeps the result ascending, as the comparison's own lists are.
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (++seen[rows[row]] > inOther[rows[row]])
            surplus.push_back(row);
    return surplus;
}

TEST_P(CompareLargeRosters, MatchEachNamesFirstRows)
{
    const LargeCase& c = GetParam();
    // A fixed seed, so a failing roster comes up again on the next run with the same standard
    // library.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, c.distinctNames - 1);
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (std::size_t i = 0; i < c.rows; ++i)
        before.push_back("hráč " + std::to_string(pick(random)));
    // The second roster starts as a copy of the first one's head and is then filled with fresh
    // draws. With 19000 of 20000 kept, only the last 1000 rows can differ.
    after.assign(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.keptFromTheStart));
    while (after.size() < c.rows)
        after.push_back("hráč " + std::to_string(pick(random)));

    // Only the name varies between rows; the other fields are the same throughout, so they cannot
    // account for a difference.
    roster::LoadResult beforeLoad;
    for (const std::string& name : before)
        beforeLoad.addRow({name, "1", "", "", ""}, 1, 1);
    roster::LoadResult afterLoad;
    for (const std::string& name : after)
        afterLoad.addRow({name, "1", "", "", ""}, 1, 1);
    const RosterChanges fromLoads = compareRosters(RowNames(beforeLoad), RowNames(afterLoad));
    // Joined and left are the same count with the rosters swapped: rows of `after` beyond what
    // `before` holds, then the reverse.
    EXPECT_EQ(fromLoads.joined, surplusRows(after, before));
    EXPECT_EQ(fromLoads.left, surplusRows(before, after));
    const std::vector<std::string_view> beforeNames = beforeLoad.names();
    const std::vector<std::string_view> afterNames = afterLoad.names();
    const RosterChanges fromNames = compareRosters(beforeNames, afterNames);
    // The result from the loads has already been held against the count, so agreeing with it is
    // enough here.
    EXPECT_EQ(fromNames.joined, fromLoads.joined);
    EXPECT_EQ(fromNames.left, fromLoads.left);
}

// With 500 names over 20000 rows each name stands about 40 times in a roster, which tests the
// matching of repeats. With a single name both rosters are 5000 equal rows, so nobody joins or
// leaves.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareLargeRosters,
    ::testing::Values(LargeCase{"many players, names repeating often", 20000, 500, 0},
                      LargeCase{"many players, names mostly distinct", 20000, 1000000, 0},
                      LargeCase{"most of the roster the same from the start", 20000, 5000, 19000},
                      LargeCase{"a single name for everybody", 5000, 1, 0}),
    testsupport::nameOfRow);

} // namespace
} // namespace follow
