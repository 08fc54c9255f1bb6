// A player's fields may come in any order; the first of each name is the one read, wherever the
// others stand. The read expects the order most files write and must not let that expectation
// take a repeated field, or miss one that comes out of turn, in the player or the next one.

#include "ReferenceLoad.h"
#include "RosterReader.h"
#include "RowName.h"
#include "SameOutcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

// What one loaded row must show. A field the player doesn't have is expected as an empty string,
// as level is in the row {"Ota", "", "", "", "", 10, 3}. The two numbers stand class first,
// although kInOrder writes race before class: 10, 3 means class 10 and race 3.
struct Expected {
    std::string name, level, zone, map, honor;
    int classNumber, raceNumber;
};

struct FieldOrderCase {
    const char* name;
    // Each string is the inner XML of one player, without the <player> tags, which the test adds.
    // Rows are matched to players by position, so both lists need the same order and length.
    std::vector<std::string> players; // the children of each player
    std::vector<Expected> rows;
    friend void PrintTo(const FieldOrderCase& c, std::ostream* out) { *out << c.name; }
};

class FieldOrder : public ::testing::TestWithParam<FieldOrderCase> {};

TEST_P(FieldOrder, TheFirstOfEachFieldIsReadWhereverItStands)
{
    const FieldOrderCase& c = GetParam();
    // The header is the same in every case, so that only the order of the players' fields can
    // change the outcome.
    std::string xml = "<vardello><servername>s</servername><owner>o</owner><maxplayers>9</maxplayers><players>";
    for (const std::string& player : c.players)
        xml += "<player>" + player + "</player>";
    xml += "</players></vardello>";

    const LoadResult loaded = RosterReader().loadBytes(xml);
    ASSERT_FALSE(loaded.failed()) << loaded.failureCause();
    // The loop below uses one index for both the loaded rows and the expected ones, so a wrong
    // count has to end the test here.
    ASSERT_EQ(loaded.rowCount(), c.rows.size());
    for (std::size_t row = 0; row < c.rows.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        const Expected& e = c.rows[row];
        // The name is the row's caption and not a sub-item, so sub-item 0 is already the level.
        EXPECT_EQ(loaded.caption(row), e.name);
        EXPECT_EQ(loaded.subItem(row, 0), e.level);
        EXPECT_EQ(loaded.subItem(row, 1), e.zone);
        EXPECT_EQ(loaded.subItem(row, 2), e.map);
        EXPECT_EQ(loaded.subItem(row, 3), e.honor);
        EXPECT_EQ(loaded.classNumber(row), e.classNumber);
        EXPECT_EQ(loaded.raceNumber(row), e.raceNumber);
    }
    // The same bytes go through the reference load too, and an empty string means that the two
    // outcomes agree.
    EXPECT_EQ(differenceBetween(loaded, reference::loadBytes(xml)), "");
}

const std::string kInOrder = "<name>Ota</name><level>7</level><race>3</race><class>10</class><zone>Luh</zone>"
                             "<map>2</map><honor>150</honor>";
const Expected kOta{"Ota", "7", "Luh", "2", "150", 10, 3};

// Several cases set a trap for a reader that trusts the usual order. In
// <level>7</level><name>Ota</name><level>8</level> the 8 stands just where a level usually follows
// the name, yet 7 came first and must stay. <levels>9</levels> begins with the same letters as
// level, so matching only the start of a tag would give 9 instead of 7.
INSTANTIATE_TEST_SUITE_P(
    Players, FieldOrder,
    ::testing::Values(
        FieldOrderCase{"the usual order", {kInOrder}, {kOta}},
        FieldOrderCase{"reversed", {"<honor>150</honor><map>2</map><zone>Luh</zone><class>10</class><race>3</race>"
                                    "<level>7</level><name>Ota</name>"},
                       {kOta}},
        FieldOrderCase{"a field repeated right after itself",
                       {"<name>Ota</name><name>Eda</name><level>7</level><race>3</race><class>10</class>"},
                       {{"Ota", "7", "", "", "", 10, 3}}},
        FieldOrderCase{"an earlier field repeated where the next one is expected",
                       {"<level>7</level><name>Ota</name><level>8</level><race>3</race><class>10</class>"},
                       {{"Ota", "7", "", "", "", 10, 3}}},
        FieldOrderCase{"every field repeated after all of them", {kInOrder + kInOrder}, {kOta}},
        FieldOrderCase{"the first field missing", {"<level>7</level><race>3</race><class>10</class><zone>Luh</zone>"},
                       {{"", "7", "Luh", "", "", 10, 3}}},
        FieldOrderCase{"a field skipped then written last",
                       {"<name>Ota</name><race>3</race><class>10</class><level>7</level>"},
                       {{"Ota", "7", "", "", "", 10, 3}}},
        FieldOrderCase{"other elements between the fields",
                       {"<name>Ota</name><levels>9</levels><level>7</level><race>3</race><x/><class>10</class>"},
                       {{"Ota", "7", "", "", "", 10, 3}}},
        FieldOrderCase{"a field nested in another element is none of the player's",
                       {"<x><name>Eda</name></x><name>Ota</name><race>3</race><class>10</class>"},
                       {{"Ota", "", "", "", "", 10, 3}}},
        FieldOrderCase{"the next player starts the order again",
                       {"<name>Ota</name><level>7</level><race>3</race><class>10</class>",
                        "<name>Eda</name><race>1</race><class>2</class><level>4</level>"},
                       {{"Ota", "7", "", "", "", 10, 3}, {"Eda", "4", "", "", "", 2, 1}}}),
    nameOfRow);

} // namespace
} // namespace roster::testing
