/*
 * Plays loads, failures and restarts into a recording store on a fresh file, then reads the file
 * back and compares what was kept. A table of step lists covers the sessions, meaning who was on
 * from when to when; the tests after it cover the list of loads, clashing times, headers and the
 * dropping of old data. In the expected values an end of -1 is a session still open, and a count
 * of -1 is a failed load. Times are seconds that the tests set themselves, so no result hangs on
 * the real clock.
 */
#include "RecordingFixture.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace follow {
namespace {

using namespace follow::testing;

// One step of a recorder's life: a good load of `names`, a failed load, or the recorder stopped
// and started again on the same file. Step i runs at 10 * (i + 1) seconds.
struct Step {
    // Left unscoped so that rows and the switch can write Step::Load without naming the enum.
    enum Kind { Load, Fail, Restart } kind;
    // Read for a Load only. The views point at string literals, which outlive the table.
    std::vector<std::string_view> names;
    // Read by Load and Fail. A Restart reopens the whole file, so it concerns no single roster.
    std::string_view roster = "r";
};

Step load(std::vector<std::string_view> names, std::string_view roster = "r")
{
    return {Step::Load, std::move(names), roster};
}
// The roster stays at its default, so in the table a failure is one of "r".
const Step fail{Step::Fail, {}};
const Step restart{Step::Restart, {}};

struct SessionsCase {
    const char* name;
    std::vector<Step> steps;
    // Roster, name, first second, last second. Order counts in the comparison: sessions opened by
    // one load stand in that load's row order, as Bohdan before the second Alena at 20.
    std::vector<Session> sessions;
    friend void PrintTo(const SessionsCase& c, std::ostream* out) { *out << c.name; }
};

class RecordedSessions : public ::testing::TestWithParam<SessionsCase> {};

// The store is still open when the reader reads, so the expected sessions are those a running
// recorder has already written, not ones that closing it might settle.
TEST_P(RecordedSessions, FollowTheLoads)
{
    const SessionsCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    // Optional so that a Restart can destroy the store and put a new one in its place.
    std::optional<RecordingStore> store = openStore(path);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // A restart uses up a step's time too: in load, restart, fail, load the last load runs at
        // 40, not 30.
        const double time = 10.0 * static_cast<double>(i + 1);
        // Stays empty for a Restart, which therefore passes the check after the switch.
        std::optional<StoreError> error;
        switch (step.kind) {
        case Step::Load: error = store->record(goodLoad(step.roster, time, step.names)); break;
        case Step::Fail: error = store->record(failedLoad(step.roster, time, "no such file")); break;
        case Step::Restart:
            // The old store has to go first. Assigning alone would run openStore while the old one
            // was still open, which is two recorders on one file rather than a restart.
            store.reset();
            store = openStore(path);
            break;
        }
        ASSERT_FALSE(error) << error->message;
    }
    RecordingReader reader = openReader(path);
    EXPECT_EQ(sessionsOf(reader), c.sessions);
}

// A restart alone changes nothing; the first load of a roster after it, good or failed, closes
// that roster's open sessions at its last good load. With good loads at 10 and 20, a failure at
// 30, a restart at 40 and a load at 50, Alena's first session ends at 20 and a new one begins at
// 50. The literal "\xff\xfe" "A" is split because A is a hex digit and would otherwise be read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordedSessions,
    ::testing::Values(
        SessionsCase{"a player joins and stays", {load({"Alena"})}, {{"r", "Alena", 10, -1}}},
        SessionsCase{"a player leaves", {load({"Alena"}), load({})}, {{"r", "Alena", 10, 20}}},
        SessionsCase{"one leaves and another joins in one load",
                     {load({"Alena", "Bohdan"}), load({"Bohdan", "Cyril"})},
                     {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 20, -1}}},
        SessionsCase{"an unchanged load changes nothing",
                     {load({"Alena", "Bohdan"}), load({"Bohdan", "Alena"}), load({"Alena", "Bohdan"})},
                     {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, -1}}},
        SessionsCase{"a failed load keeps the sessions open", {load({"Alena"}), fail, load({"Alena"})},
                     {{"r", "Alena", 10, -1}}},
        SessionsCase{"who is gone after a failure left at the next good load", {load({"Alena"}), fail, load({})},
                     {{"r", "Alena", 10, 30}}},
        SessionsCase{"a failure first records no session", {fail, load({"Alena"})}, {{"r", "Alena", 20, -1}}},
        SessionsCase{"two players of one name are two sessions", {load({"Alena", "Alena"})},
                     {{"r", "Alena", 10, -1}, {"r", "Alena", 10, -1}}},
        SessionsCase{"a second player of a name joins later",
                     {load({"Alena"}), load({"Alena", "Bohdan", "Alena"})},
                     {{"r", "Alena", 10, -1}, {"r", "Bohdan", 20, -1}, {"r", "Alena", 20, -1}}},
        SessionsCase{"one of two of a name leaving closes the later session",
                     {load({"Alena"}), load({"Alena", "Alena"}), load({"Alena"})},
                     {{"r", "Alena", 10, -1}, {"r", "Alena", 20, 30}}},
        SessionsCase{"a player coming back has a second session", {load({"Alena"}), load({}), load({"Alena"})},
                     {{"r", "Alena", 10, 20}, {"r", "Alena", 30, -1}}},
        SessionsCase{"names differing in case are two players", {load({"alena"}), load({"Alena"})},
                     {{"r", "alena", 10, 20}, {"r", "Alena", 20, -1}}},
        SessionsCase{"an empty name is a name", {load({""}), load({"", ""})},
                     {{"r", "", 10, -1}, {"r", "", 20, -1}}},
        SessionsCase{"a name that is not UTF-8 is kept as its bytes", {load({"\xff\xfe" "A"})},
                     {{"r", "\xff\xfe" "A", 10, -1}}},
        SessionsCase{"two rosters keep their own sessions",
                     {load({"Alena"}, "r"), load({"Alena"}, "s"), load({}, "r")},
                     {{"r", "Alena", 10, 30}, {"s", "Alena", 20, -1}}},
        SessionsCase{"a restart closes the open sessions at the last good load",
                     {load({"Alena", "Bohdan"}), load({"Alena"}), fail, restart, load({"Alena"})},
                     {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, 20}, {"r", "Alena", 50, -1}}},
        SessionsCase{"a restart before any load leaves the sessions as they were",
                     {load({"Alena"}), restart}, {{"r", "Alena", 10, -1}}},
        SessionsCase{"a restart closes only the rosters it loads",
                     {load({"Alena"}, "r"), load({"Bohdan"}, "s"), restart, load({"Alena"}, "r")},
                     {{"r", "Alena", 10, 10}, {"s", "Bohdan", 20, -1}, {"r", "Alena", 40, -1}}},
        SessionsCase{"a restart whose first load fails still closes them",
                     {load({"Alena"}), restart, fail, load({"Alena"})},
                     {{"r", "Alena", 10, 10}, {"r", "Alena", 40, -1}}},
        SessionsCase{"a restart on a file with nobody on", {load({"Alena"}), load({}), restart, load({"Bohdan"})},
                     {{"r", "Alena", 10, 20}, {"r", "Bohdan", 40, -1}}}),
    testsupport::nameOfRow);

// The count is of rows, not of different names, so Alena, Bohdan, Alena gives 3. A good load of
// nobody is kept as 0 and so stays apart from a failure.
TEST(RecordingStore, RecordsEveryLoadWithItsCountOrItsFailure)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    {
        // The inner scope closes the store before the reader opens the file.
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena", "Bohdan", "Alena"})));
        ASSERT_FALSE(store.record(failedLoad("r", 20, "player 1: class is not a number: \"x\"")));
        ASSERT_FALSE(store.record(goodLoad("s", 25, {})));
        // A good load whose modification time is not known must still be recorded, with that time
        // left absent.
        LoadToRecord unknownTime = goodLoad("r", 30, {"Alena"});
        unknownTime.modified.reset();
        ASSERT_FALSE(store.record(unknownTime));
    }
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 3}, {"r", 20, -1}, {"s", 25, 0}, {"r", 30, 1}}));
    std::vector<std::string> causes;
    std::vector<std::optional<double>> modified;
    // The filter leaves out the load of "s", so three rows are expected here against four above.
    ASSERT_FALSE(reader.forEachLoad({.roster = "r"}, [&](const LoadRow& row) {
        causes.emplace_back(row.failure);
        modified.push_back(row.modified ? std::optional(secondsOf(*row.modified)) : std::nullopt);
    }));
    EXPECT_EQ(causes, (std::vector<std::string>{"", "player 1: class is not a number: \"x\"", ""}));
    // The good load at 10 carries a modification time of 9. The failure has none, and the last
    // load had its own cleared.
    EXPECT_EQ(modified, (std::vector<std::optional<double>>{9, std::nullopt, std::nullopt}));
    EXPECT_EQ(reader.rosters().value, (std::vector<std::string>{"r", "s"}));
}

// Times are distinct within a roster, not across the file: "s" keeps 10 while the later loads of
// "r" move to 10.001 and 10.002. Failures are moved as well. Alena's session ends at the moved
// time, so it does not come out with no length.
TEST(RecordingStore, ASecondLoadOfARosterInTheSameMillisecondIsRecordedAMillisecondLater)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    {
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena"})));
        ASSERT_FALSE(store.record(goodLoad("s", 10, {"Bohdan"})));
        ASSERT_FALSE(store.record(goodLoad("r", 10, {})));
        ASSERT_FALSE(store.record(failedLoad("r", 10, "gone")));
    }
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}, {"s", 10, 1}, {"r", 10.001, 0}, {"r", 10.002, -1}}));
    EXPECT_EQ(sessionsOf(reader), (std::vector<Session>{{"r", "Alena", 10, 10.001}, {"s", "Bohdan", 10, -1}}));
}

TEST(RecordingStore, RecordsTheHeaderOnlyWhenItChanges)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    const RecordedHeader first{"Hvozd", "Ota", "50", "2"};
    // Differs from the first in its last text only, which is enough to make a new header.
    const RecordedHeader second{"Hvozd", "Ota", "50", "3"};
    // An absent text counts as a change from a present one, so this header is recorded at 40
    // instead of leaving the old texts in force.
    const RecordedHeader partial{"Hvozd", std::nullopt, std::nullopt, std::nullopt};
    {
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"a", "b"}, first)));
        ASSERT_FALSE(store.record(goodLoad("r", 20, {"a", "b"}, first)));
        // A failure adds no header row of its own.
        ASSERT_FALSE(store.record(failedLoad("r", 25, "cut off")));
        ASSERT_FALSE(store.record(goodLoad("r", 30, {"a", "b", "c"}, second)));
        ASSERT_FALSE(store.record(goodLoad("r", 40, {}, partial)));
    }
    {
        // A restart compares with what the file holds, not with nothing.
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 50, {}, partial)));
        // Headers are compared within one roster: the same texts are new to "s", so this load adds
        // a row at 60 while the one at 50 adds none.
        ASSERT_FALSE(store.record(goodLoad("s", 60, {}, partial)));
    }
    RecordingReader reader = openReader(path);
    std::vector<std::pair<double, std::array<std::optional<std::string>, 4>>> headers;
    ASSERT_FALSE(reader.forEachHeader({}, [&](const HeaderRow& row) {
        std::array<std::optional<std::string>, 4> texts;
        // Copies the texts out of the row, leaving an absent one as nullopt so that it stays
        // different from an empty text.
        for (std::size_t i = 0; i < 4; ++i)
            if (row.texts[i])
                texts[i] = std::string(*row.texts[i]);
        headers.emplace_back(secondsOf(row.at), texts);
    }));
    const std::vector<std::pair<double, std::array<std::optional<std::string>, 4>>> expected{
        {10, first}, {30, second}, {40, partial}, {60, partial}};
    EXPECT_EQ(headers, expected);
}

// The limit of 3600 lies between the loads at 0, 60 and 120, which go, and the one at 7200, which
// stays. Goes left at 60, before the limit, so that session goes too.
TEST(RecordingStore, DropsWhatIsOlderThanItKeeps)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    const RecordedHeader header{"Hvozd", "Ota", "50", "2"};
    {
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 0, {"Stays", "Goes"}, header)));
        ASSERT_FALSE(store.record(goodLoad("r", 60, {"Stays"}, header)));
        ASSERT_FALSE(store.record(failedLoad("r", 120, "gone")));
        ASSERT_FALSE(store.record(goodLoad("r", 7200, {"Stays", "Late"}, header)));
        ASSERT_FALSE(store.dropBefore(at(3600)));
    }
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 7200, 2}}));
    // A player still on stays, however long ago they joined; the header in force stays too.
    EXPECT_EQ(sessionsOf(reader), (std::vector<Session>{{"r", "Stays", 0, -1}, {"r", "Late", 7200, -1}}));
    // All the good loads carry the same header, so the only row was written at 0 and is older than
    // the limit.
    int headers = 0;
    ASSERT_FALSE(reader.forEachHeader({}, [&](const HeaderRow&) { ++headers; }));
    EXPECT_EQ(headers, 1);
    // Goes has no session left and is no longer offered as a name. Late comes before Stays
    // although Stays joined first, so the order is by name.
    EXPECT_EQ(reader.namesStartingWith("r", "", 10).value, (std::vector<std::string>{"Late", "Stays"}));
    // Three buckets of 3600 seconds each. The load at 7200 falls exactly on the start of the
    // third, so a bucket includes its first moment.
    const auto buckets = reader.countBuckets("r", at(0), at(10800), 3).value;
    // Must stop the test on a wrong size, since the lines below index into the vector.
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets[0].loads, 0);
    EXPECT_EQ(buckets[2].loads, 1);
}

// At 3600 the limit is 3600 - 1800 = 1800, so only the load at 0 goes. That load was already too
// old at 2400, where the limit would have been 600, and its staying until the hour is up shows
// that dropping is not done on each load.
TEST(RecordingStore, KeepsByItselfAtMostOnceAnHour)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    RecordingStore store = openStore(path, {.keep = std::chrono::minutes(30)});
    ASSERT_FALSE(store.record(goodLoad("r", 0, {"a"})));
    ASSERT_FALSE(store.record(goodLoad("r", 2400, {"a"})));   // 40 min: dropped nothing, not due yet
    ASSERT_FALSE(store.record(goodLoad("r", 3000, {"a"})));   // 50 min: still not due
    // Opened once and used on both sides of the last load, so the second reading must see what the
    // store has changed since the first.
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader).size(), 3u);
    ASSERT_FALSE(store.record(goodLoad("r", 3600, {"a"}))); // an hour after the first: drops before 30 min
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 2400, 1}, {"r", 3000, 1}, {"r", 3600, 1}}));
}

} // namespace
} // namespace follow
