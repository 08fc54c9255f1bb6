/*
 * Checks what a RecordingReader answers about files just written through a RecordingStore. The
 * bucket and span tests share one recording, written once per suite and then only read, while the
 * other tests build their own in a scratch folder. Good and failed loads go in at times given in
 * seconds and come back as columns of counts, a span, names, loads or sessions. The last test
 * keeps one reader open while a store adds to the same file.
 */
#include "RecordingFixture.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace follow {
namespace {

using namespace follow::testing;
namespace fs = std::filesystem;

constexpr double kDay = 86400;

// Loads of roster "r" (count, or a failure), and one of another roster that no bucket of "r"
// may count: the first minute load by load, a load ten minutes in, a day of failures, a late one.
class Buckets : public ::testing::Test {
protected:
    // Runs once for each suite, Buckets and CountBuckets, so that their tests share one file. Both
    // use the one static dir, which works because a suite is torn down before the next is set up.
    static void SetUpTestSuite()
    {
        dir = std::make_unique<testsupport::ScratchDir>();
        RecordingStore store = openStore(path());
        const std::vector<std::pair<double, int>> loads{{1, 3},  {2, 5},  {12, -1},         {25, 4},
                                                        {45, -1}, {47, 2}, {55, 7},          {600, 8},
                                                        {3 * kDay, -1},    {5 * kDay + 7200, 1}};
        const std::vector<std::string> crowd(100, "x");
        for (const auto& [time, count] : loads) {
            if (count < 0) {
                ASSERT_FALSE(store.record(failedLoad("r", time, "cut off")));
                continue;
            }
            // The views point into crowd, which has to outlive the call and limits a count to 100.
            // One name repeated is enough, since a bucket counts entries: three times "x" is 3.
            std::vector<std::string_view> names(crowd.begin(), crowd.begin() + count);
            ASSERT_FALSE(store.record(goodLoad("r", time, names)));
        }
        // At 30 s, inside the fourth ten-second column, which the table expects to be a gap for
        // "r". If rosters were mixed, a count of 100 would show there.
        std::vector<std::string_view> many(crowd.begin(), crowd.end());
        ASSERT_FALSE(store.record(goodLoad("s", 30, many)));
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::string path() { return *dir / "rec.sqlite"; }
    static inline std::unique_ptr<testsupport::ScratchDir> dir;
};

// A bucket as the table spells it: loads, good loads, low, high, mean (-1: none).
struct Expected {
    long long loads, good, low, high;
    double mean;
};

struct BucketCase {
    const char* name;
    double from, until;
    std::size_t buckets;
    std::vector<Expected> expected;
    friend void PrintTo(const BucketCase& c, std::ostream* out) { *out << c.name; }
};

class CountBuckets : public Buckets, public ::testing::WithParamInterface<BucketCase> {};

TEST_P(CountBuckets, HoldTheRangeOfEachColumn)
{
    const BucketCase& c = GetParam();
    RecordingReader reader = openReader(path());
    const auto result = reader.countBuckets("r", at(c.from), at(c.until), c.buckets);
    ASSERT_FALSE(result.error) << result.error->message;
    ASSERT_EQ(result.value.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const CountBucket& got = result.value[i];
        const Expected& want = c.expected[i];
        SCOPED_TRACE("bucket " + std::to_string(i));
        EXPECT_EQ(got.loads, want.loads);
        EXPECT_EQ(got.good, want.good);
        // A missing low, high or mean is compared as -1, which no count can be, so that a column
        // without good loads differs from one with nobody online.
        EXPECT_EQ(got.low.value_or(-1), want.low);
        EXPECT_EQ(got.high.value_or(-1), want.high);
        EXPECT_NEAR(got.mean.value_or(-1), want.mean, 1e-9);
        EXPECT_EQ(got.onlyFailures(), want.loads > 0 && want.good == 0);
    }
    // No columns or an empty range give an empty vector, on which front() and back() may not be
    // called.
    if (!c.expected.empty()) {
        EXPECT_EQ(result.value.front().from, at(c.from));
        EXPECT_EQ(result.value.back().until, at(c.until));
    }
}

constexpr Expected kGap{0, 0, -1, -1, -1};

// The numbers follow from the fixture's loads. The first ten minutes hold 7, of which 5 are good:
// 3 + 5 + 4 + 2 + 7 = 21, and 21 / 5 = 4.2. The load at 600 s belongs to the second column, as a
// column holds its start and not its end. The first day adds that load of 8: 29 / 6.
INSTANTIATE_TEST_SUITE_P(
    Table, CountBuckets,
    ::testing::Values(
        BucketCase{"ten-second columns from the loads themselves", 0, 60, 6,
                   {{2, 2, 3, 5, 4}, {1, 0, -1, -1, -1}, {1, 1, 4, 4, 4}, kGap, {2, 1, 2, 2, 2}, {1, 1, 7, 7, 7}}},
        BucketCase{"ten-minute columns from the minute counts", 0, 1800, 3,
                   {{7, 5, 2, 7, 4.2}, {1, 1, 8, 8, 8}, kGap}},
        BucketCase{"day columns from the hour counts", 0, 6 * kDay, 6,
                   {{8, 6, 2, 8, 29.0 / 6}, kGap, kGap, {1, 0, -1, -1, -1}, kGap, {1, 1, 1, 1, 1}}},
        BucketCase{"a year in a thousand columns", -30 * kDay, 335 * kDay, 1000,
                   [] {
                       std::vector<Expected> year(1000, kGap);
                       // 8.76 h a column: day 0 falls in column 82, day 3 in 90, day 5 + 2 h in 96.
                       year[82] = {8, 6, 2, 8, 29.0 / 6};
                       // Day 3 is 33 days after the start of the range, and 33 / 0.365 = 90.4. It
                       // has a failure alone: a load, but no range.
                       year[90] = {1, 0, -1, -1, -1};
                       year[96] = {1, 1, 1, 1, 1};
                       return year;
                   }()},
        BucketCase{"a range after the recording is all gaps", 10 * kDay, 11 * kDay, 4, {kGap, kGap, kGap, kGap}},
        BucketCase{"no columns", 0, 60, 0, {}},
        BucketCase{"an empty range", 60, 60, 3, {}}),
    testsupport::nameOfRow);

TEST_F(Buckets, ARosterNeverRecordedIsAllGaps)
{
    RecordingReader reader = openReader(path());
    const auto result = reader.countBuckets("nothing", at(0), at(60), 2);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.value.size(), 2u);
    EXPECT_EQ(result.value[0].loads, 0);
    EXPECT_EQ(result.value[1].loads, 0);
}

TEST_F(Buckets, SpanRunsFromTheFirstLoadToTheLast)
{
    RecordingReader reader = openReader(path());
    const auto all = reader.span(std::nullopt).value;
    ASSERT_TRUE(all);
    EXPECT_EQ(all->first, at(1));
    EXPECT_EQ(all->second, at(5 * kDay + 7200));
    const auto other = reader.span("s").value;
    ASSERT_TRUE(other);
    EXPECT_EQ(other->first, at(30));
    EXPECT_FALSE(reader.span("nothing").value);
}

struct NamesCase {
    const char* name;
    const char* roster;
    std::string prefix;
    std::size_t limit;
    std::vector<std::string> names;
    friend void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }
};

class NamesStartingWith : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesStartingWith, CompleteFromTheRostersPlayers)
{
    const NamesCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    {
        RecordingStore store = openStore(path);
        // Alena is given twice in one load and has to be listed once. The load at 20 s leaves out
        // all these names, so they are gone when the reader asks.
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena", "Alois", "Bohdan", "Ál", "\xff" "x", "Alena"})));
        ASSERT_FALSE(store.record(goodLoad("r", 20, {"Alžběta"})));
        ASSERT_FALSE(store.record(goodLoad("s", 10, {"Alfons"})));
    }
    RecordingReader reader = openReader(path);
    const auto result = reader.namesStartingWith(c.roster, c.prefix, c.limit);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.value, c.names);
}

// Order and prefix go by bytes: "ž" starts with C5, which puts Alžběta after Alois, and "Á" with
// C3, which puts Ál after Bohdan. C3 alone is half a character and still finds Ál.
INSTANTIATE_TEST_SUITE_P(
    Table, NamesStartingWith,
    ::testing::Values(
        NamesCase{"a prefix, each name once, gone or on", "r", "Al", 10, {"Alena", "Alois", "Alžběta"}},
        NamesCase{"the whole name is its own prefix", "r", "Alena", 10, {"Alena"}},
        NamesCase{"no prefix lists every name in byte order", "r", "", 10,
                  {"Alena", "Alois", "Alžběta", "Bohdan", "Ál", "\xff" "x"}},
        NamesCase{"the limit", "r", "", 2, {"Alena", "Alois"}},
        NamesCase{"case counts", "r", "al", 10, {}},
        NamesCase{"a multibyte prefix", "r", "\xc3", 10, {"Ál"}},
        NamesCase{"bytes that are not UTF-8", "r", "\xff", 10, {"\xff" "x"}},
        NamesCase{"another roster's players stay out", "s", "Al", 10, {"Alfons"}},
        NamesCase{"a prefix that SQL would read as a pattern", "r", "A%", 10, {}}),
    testsupport::nameOfRow);

TEST(RecordingReader, SeesWhatARecorderAddsAndLeavesAFileWithoutOneAsItIs)
{
    testsupport::ScratchDir dir;
    const fs::path kept = dir / "kept.sqlite";
    {
        // The block closes the store before the copy is made, as the main file alone then has to
        // hold the load.
        RecordingStore store = openStore(kept);
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena"})));
    }
    // The main file alone, as copied somewhere else: read without a -wal or -shm file beside it.
    const fs::path copy = dir / "copy" / "rec.sqlite";
    fs::create_directory(dir / "copy");
    fs::copy_file(kept, copy);
    RecordingReader reader = openReader(copy);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}}));
    // One entry, the copy itself: reading has created nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "copy"), fs::directory_iterator()), 1);

    // A recorder that starts later is read from then on, each load as soon as it is committed.
    RecordingStore store = openStore(copy);
    ASSERT_FALSE(store.record(goodLoad("r", 20, {"Alena", "Bohdan"})));
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}, {"r", 20, 2}}));
    ASSERT_FALSE(store.record(failedLoad("r", 30, "gone")));
    EXPECT_EQ(loadsOf(reader).back(), (Load{"r", 30, -1}));
    // Bohdan came at 20 s and is still there (-1): the failed load at 30 s ends no session.
    EXPECT_EQ(sessionsOf(reader, {.player = "Bohdan"}), (std::vector<Session>{{"r", "Bohdan", 20, -1}}));
}

} // namespace
} // namespace follow
