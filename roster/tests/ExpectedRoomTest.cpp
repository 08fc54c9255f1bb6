#include "LoadResult.h"
#include "RosterReader.h"
#include "RowName.h"
#include "SameOutcome.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace roster {
namespace {

// A roster of `players` rows whose names are `nameLength` bytes or more, every row's texts its
// own; `cutAt` bytes of it, or all when 0.
std::string rosterOf(std::size_t players, std::size_t nameLength, std::size_t cutAt = 0)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<roster><servername>Hora</servername>"
                      "<owner>Řehoř</owner><maxplayers>900</maxplayers><players><playerscount>" +
                      std::to_string(players) + "</playerscount>\n";
    for (std::size_t row = 0; row < players; ++row) {
        std::string name = std::to_string(row) + "-";
        name.resize(std::max(nameLength, name.size()), static_cast<char>('a' + row % 26));
        xml += "<player><name>" + name + "</name><level>" + std::to_string(row % 90) + "</level><race>" +
               std::to_string(row % 7 + 1) + "</race><class>" + std::to_string(row % 11 + 1) + "</class><zone>Brod " +
               std::to_string(row % 5) + "</zone><map>" + std::to_string(row % 3) + "</map><honor>" +
               std::to_string(row * 17) + "</honor></player>\n";
    }
    xml += "</players></roster>\n";
    return cutAt == 0 ? xml : xml.substr(0, cutAt);
}

// The bytes of every row's texts, counted cell by cell.
std::size_t cellBytes(const LoadResult& load)
{
    std::size_t bytes = 0;
    for (std::size_t row = 0; row < load.rowCount(); ++row) {
        bytes += load.caption(row).size();
        for (std::size_t i = 0; i < LoadResult::kSubItems; ++i)
            bytes += load.subItem(row, i).size();
    }
    return bytes;
}

// Room expected for the next load, more or less than it needs, changes nothing it finds.
struct ExpectedCase {
    const char* name;
    std::size_t players;
    std::size_t nameLength;
    std::size_t expectedRows;
    std::size_t expectedBytes;
    std::size_t cutAt;
    friend void PrintTo(const ExpectedCase& c, std::ostream* out) { *out << c.name; }
};

class ExpectedRoom : public ::testing::TestWithParam<ExpectedCase> {};

TEST_P(ExpectedRoom, LoadsWhatALoadWithoutItLoads)
{
    const ExpectedCase& c = GetParam();
    const std::string xml = rosterOf(c.players, c.nameLength, c.cutAt);
    const LoadResult plain = RosterReader().loadBytes(xml);
    RosterReader reader;
    reader.expect(c.expectedRows, c.expectedBytes);
    const LoadResult roomy = reader.loadBytes(xml);
    EXPECT_EQ(testing::differenceBetween(plain, roomy), "");
    EXPECT_EQ(roomy.textBytes(), cellBytes(roomy));
    EXPECT_EQ(roomy.failed(), c.cutAt != 0) << roomy.failureCause();
    // Only the next load was told; the one after it starts from nothing, as a plain one does.
    const LoadResult after = reader.loadBytes(xml);
    EXPECT_EQ(testing::differenceBetween(plain, after), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpectedRoom,
    ::testing::Values(ExpectedCase{"as much as the last load", 300, 12, 300, 300 * 30, 0},
                      ExpectedCase{"more rows than expected", 900, 12, 40, 40 * 30, 0},
                      ExpectedCase{"longer texts than expected", 200, 400, 200, 200 * 30, 0},
                      ExpectedCase{"far fewer than expected", 3, 5, 100000, 100000 * 40, 0},
                      ExpectedCase{"nothing expected", 50, 10, 0, 0, 0},
                      ExpectedCase{"rows but no texts expected", 50, 10, 50, 0, 0},
                      ExpectedCase{"a load that fails shows nothing", 400, 12, 400, 400 * 30, 20000}),
    testsupport::nameOfRow);

TEST(ExpectedRoom, ReservedRowsKeepTheirTextsThroughGrowthPastTheRoom)
{
    LoadResult load;
    load.reserve(2, 4);
    const std::string names[] = {"Alena", "", "Bohdan Dlouhé Jméno", "Ota"};
    for (const std::string& name : names)
        load.addRow({name, "1", "Brod", "", "0"}, 2, 3);
    // Asking for less than the rows hold keeps them as they are.
    load.reserve(1, 1);
    load.addRow({"Eva", "", "", "", ""}, std::nullopt, std::nullopt);
    load.shrinkToFit();
    ASSERT_EQ(load.rowCount(), 5u);
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(load.caption(row), names[row]);
        EXPECT_EQ(load.subItem(row, 1), "Brod");
        EXPECT_EQ(load.classNumber(row), 2);
    }
    EXPECT_EQ(load.caption(4), "Eva");
    EXPECT_FALSE(load.classNumber(4));
    EXPECT_EQ(load.textBytes(), cellBytes(load));
}

} // namespace
} // namespace roster
