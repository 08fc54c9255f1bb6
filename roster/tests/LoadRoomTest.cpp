// The room a load sets aside for its rows and texts, from the size it is told to expect and from
// the size of its input, changes nothing of what it finds; room the system can't give at all is
// the load's memory failure.

#include "ChildProcess.h"
#include "FaultTestSupport.h"
#include "RosterReader.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

// Row i of a roster written by rosterOf(): texts of several lengths, some empty, the numbers
// changing with i.
std::string nameAt(std::size_t i) { return "Hráč " + std::to_string(i) + std::string(i % 13, 'x'); }
std::string levelAt(std::size_t i) { return std::to_string(1 + i % 60); }
std::string zoneAt(std::size_t i) { return i % 4 == 0 ? std::string() : "Zóna " + std::to_string(i % 7); }
std::string mapAt(std::size_t i) { return std::to_string(i % 5); }
std::string honorAt(std::size_t i) { return std::to_string(i * 3); }
std::int32_t raceAt(std::size_t i) { return static_cast<std::int32_t>(1 + i % 8); }
std::int32_t classAt(std::size_t i) { return static_cast<std::int32_t>(1 + i % 9); }

std::string rosterOf(std::size_t players)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello><servername>Hvozd</servername>"
                      "<owner>Dana</owner><maxplayers>64</maxplayers>\n<players><playerscount>" +
                      std::to_string(players) + "</playerscount>\n";
    for (std::size_t i = 0; i < players; ++i) {
        out += "  <player><name>" + nameAt(i) + "</name><race>" + std::to_string(raceAt(i)) + "</race><class>" +
               std::to_string(classAt(i)) + "</class><level>" + levelAt(i) + "</level><zone>" + zoneAt(i) +
               "</zone><map>" + mapAt(i) + "</map><honor>" + honorAt(i) + "</honor></player>\n";
    }
    return out + "</players>\n</vardello>\n";
}

// What is wrong with a load of rosterOf(players), or nothing.
std::optional<std::string> wrongIn(const LoadResult& result, std::size_t players)
{
    if (result.failed())
        return "failed: " + result.failureCause();
    if (result.header(HeaderField::ServerName) != "Hvozd" || result.header(HeaderField::PlayersCount) != std::to_string(players))
        return "the player count reads " + result.header(HeaderField::PlayersCount).value_or("(none)");
    if (result.rowCount() != players)
        return std::to_string(result.rowCount()) + " rows";
    for (std::size_t i = 0; i < players; ++i) {
        if (result.caption(i) != nameAt(i) || result.subItem(i, 0) != levelAt(i) || result.subItem(i, 1) != zoneAt(i) ||
            result.subItem(i, 2) != mapAt(i) || result.subItem(i, 3) != honorAt(i))
            return "the texts of row " + std::to_string(i);
        if (result.raceNumber(i) != raceAt(i) || result.classNumber(i) != classAt(i))
            return "the numbers of row " + std::to_string(i);
    }
    if (result.textBytes() == 0)
        return "no text counted";
    return std::nullopt;
}

constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();

struct ExpectCase {
    const char* name;
    std::size_t players;
    std::size_t expectedRows;
    std::size_t expectedTextBytes;
    friend void PrintTo(const ExpectCase& c, std::ostream* out) { *out << c.name; }
};

class LoadRoom : public ::testing::TestWithParam<ExpectCase> {};

TEST_P(LoadRoom, AnyExpectedSizeFindsTheSameRows)
{
    const ExpectCase& c = GetParam();
    const testsupport::ScratchDir dir;
    const std::string bytes = rosterOf(c.players);
    const std::string file = (dir / "roster.xml").string();
    writeBytes(file, bytes);

    RosterReader reader;
    reader.expect(c.expectedRows, c.expectedTextBytes);
    EXPECT_EQ(wrongIn(reader.load(file), c.players), std::nullopt) << "from the file";
    reader.expect(c.expectedRows, c.expectedTextBytes);
    EXPECT_EQ(wrongIn(reader.loadBytes(bytes), c.players), std::nullopt) << "from memory";
    // Told nothing, the next guesses from the size alone.
    EXPECT_EQ(wrongIn(reader.load(file), c.players), std::nullopt) << "from the file, told nothing";
}

const ExpectCase kExpectCases[] = {
    {"nothing expected, a few players", 3, 0, 0},
    {"nothing expected, players past pages of their own", 120000, 0, 0},
    {"the last load's size", 120000, 120000, 2 * 1024 * 1024},
    {"far fewer than there are", 120000, 10, 100},
    {"far more than there are", 50, 1000000, 64 * 1024 * 1024},
    {"rows but no text", 20000, 20000, 0},
    {"more than any list holds", 50, kMost, kMost},
};

INSTANTIATE_TEST_SUITE_P(Table, LoadRoom, ::testing::ValuesIn(kExpectCases), nameOfRow);

TEST(LoadRoom, TheLastLoadTellsTheNextItsSize)
{
    const std::string bytes = rosterOf(5000);
    RosterReader reader;
    const LoadResult first = reader.loadBytes(bytes);
    ASSERT_EQ(wrongIn(first, 5000), std::nullopt);
    std::size_t text = 0;
    for (std::size_t i = 0; i < 5000; ++i)
        text += nameAt(i).size() + levelAt(i).size() + zoneAt(i).size() + mapAt(i).size() + honorAt(i).size();
    EXPECT_EQ(first.textBytes(), text);
    reader.expect(first.rowCount(), first.textBytes());
    EXPECT_EQ(wrongIn(reader.loadBytes(rosterOf(7000)), 7000), std::nullopt);
}

// Under a limit on the process's addresses, a roster whose rows outgrow it fails as too large,
// with nothing of what it found, where a small one under the same limit loads. The loads run in
// a child, which the limit leaves the test alone.
struct LimitCase {
    const char* name;
    std::size_t players;
    bool loads;
    friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

class LoadUnderAddressLimit : public ::testing::TestWithParam<LimitCase> {};

// The addresses the process holds now, in bytes.
std::size_t addressesInUse()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_P(LoadUnderAddressLimit, RowsPastTheLimitFailAsTooLarge)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow takes terabytes of addresses";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's shadow takes terabytes of addresses";
#endif
#endif
    const LimitCase& c = GetParam();
    const std::string bytes = rosterOf(c.players);
    expectInChild([&] {
        RosterReader reader;
        // A small load first, so that the parser's own blocks are in place before the limit.
        if (wrongIn(reader.loadBytes(rosterOf(10)), 10))
            return false;
        // Room for the parser and a few megabytes of rows; 400,000 players need 25 MB.
        const rlim_t limit = addressesInUse() + (std::size_t{12} << 20);
        const rlimit addresses{limit, limit};
        if (::setrlimit(RLIMIT_AS, &addresses) != 0)
            return false;
        const LoadResult result = reader.loadBytes(bytes);
        if (c.loads) {
            const std::optional<std::string> wrong = wrongIn(result, c.players);
            if (wrong)
                std::fprintf(stderr, "%s\n", wrong->c_str());
            return !wrong;
        }
        std::fprintf(stderr, "%zu rows, %s\n", result.rowCount(), result.failureCause().c_str());
        return result.failureKind() == LoadFailure::TooLarge && result.rowCount() == 0 &&
               !result.header(HeaderField::ServerName);
    });
}

const LimitCase kLimitCases[] = {
    {"a roster the limit holds", 2000, true},
    {"a roster whose rows outgrow the limit", 400000, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LoadUnderAddressLimit, ::testing::ValuesIn(kLimitCases), nameOfRow);

} // namespace
} // namespace roster::testing
