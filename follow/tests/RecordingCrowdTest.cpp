/*
 * Checks that sessions stored together as crowds read back exactly like the same loads stored one
 * row per session. Scripts of steps are played into a RecordingStore in a scratch directory, and
 * what a RecordingReader answers is compared with a written table, with a second file that has no
 * crowds, or with a small model of the session rule. Further tests cover the packed names and
 * indexes, damaged names, a locked file, a killed recorder and files of the first schema. Step
 * times follow from step positions, so inserting a step shifts the expected times after it.
 */
#include "FileDescriptor.h"
#include "KilledRecorder.h"
#include "PackedNames.h"
#include "RecordingFixture.h"
#include "RecordingSchema.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

namespace follow {
namespace {

using namespace follow::testing;
namespace fs = std::filesystem;

// Never a crowd: every session a row of its own, the form that the crowds must read as.
constexpr std::size_t kNoCrowds = std::numeric_limits<std::size_t>::max();

// Reads one integer over a connection of its own, past the reader under test. A failed open, a
// query that does not compile and a query without a row all give -1, a value no count(*) can
// return.
std::int64_t integerOf(const fs::path& path, const char* query)
{
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // Finalizing a null statement does nothing, so this also serves the case where the prepare
        // failed.
        sqlite3_finalize(statement);
    }
    // Outside the if on purpose: SQLite usually hands out a handle even when the open fails, and
    // that handle must be closed too.
    sqlite3_close(db);
    return value;
}

std::string integrityOf(const fs::path& path)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// The whole file as raw bytes, for telling whether anything in it changed. A file that cannot be
// opened gives an empty string.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Event {
    // Seconds, on the same scale as the step times.
    double at;
    std::string roster;
    std::string kind;
    std::string name;
    bool operator==(const Event&) const = default;
    friend void PrintTo(const Event& e, std::ostream* out) { *out << e.at << " " << e.roster << ":" << e.kind << " " << e.name; }
};

// Collects the events in the order the reader hands them out, so comparing two results compares
// their order as well. The texts are copied into strings of their own because the rows are seen
// only during the callback. An error is reported as a test failure, and the events gathered until
// then are still returned.
std::vector<Event> eventsOf(RecordingReader& reader, const RecordFilter& filter = {})
{
    std::vector<Event> events;
    const auto error = reader.forEachEvent(filter, [&](const EventRow& row) {
        const char* kind = row.kind == EventRow::Kind::Left ? "left" : row.kind == EventRow::Kind::Joined ? "joined" : "failed";
        events.push_back({secondsOf(row.at), std::string(row.roster), kind, std::string(row.name)});
    });
    EXPECT_FALSE(error) << error->message;
    return events;
}

// One step of a recorder's life, at 10 * (i + 1) seconds for step i.
struct Step {
    enum Kind { Load, Fail, Restart, Drop } kind;
    std::vector<std::string> names;
    std::string roster = "r";
    double before = 0; // Drop: what is older than this goes
};

// A good load of these names. Order and repeats matter: a name listed twice stands for two players
// on at once.
Step load(std::vector<std::string> names, std::string roster = "r")
{
    return {Step::Load, std::move(names), std::move(roster)};
}
// Needs no names; it is recorded as a failed load of roster "r", the default of Step.
const Step fail{Step::Fail, {}};
const Step restart{Step::Restart, {}};
// The cut is an absolute time on the scale of the steps, not an age: dropBefore(35) as the fourth
// step runs at 40 and drops what is older than 35.
Step dropBefore(double seconds)
{
    return {Step::Drop, {}, "r", seconds};
}

// Plays the steps into the file at path, opening a crowd where at least crowdFrom sessions open
// together. Each step uses up ten seconds, restarts and drops included: in load, restart, load the
// loads are at 10 and 30. An ASSERT in here ends only this function, so the calling test goes on
// to its own checks.
void play(const std::string& path, const std::vector<Step>& steps, std::size_t crowdFrom)
{
    const StoreOptions options{.crowdFrom = crowdFrom};
    std::optional<RecordingStore> store = openStore(path, options);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const double time = 10.0 * static_cast<double>(i + 1);
        std::optional<StoreError> error;
        // These views point into the step's strings, which outlive the call to record.
        const std::vector<std::string_view> names(step.names.begin(), step.names.end());
        switch (step.kind) {
        case Step::Load: error = store->record(goodLoad(step.roster, time, names)); break;
        case Step::Fail: error = store->record(failedLoad(step.roster, time, "no such file")); break;
        case Step::Restart:
            // The old store is destroyed before the new one opens the file, so the two never hold
            // it together, as with a recorder that really ended.
            store.reset();
            store = openStore(path, options);
            break;
        case Step::Drop: error = store->dropBefore(at(step.before)); break;
        }
        // Reached after each kind of step; a restart leaves the error empty.
        ASSERT_FALSE(error) << error->message;
    }
}

// Everything a reader answers about the names and times of `steps`, as one text to compare.
std::string everythingRead(RecordingReader& reader, const std::vector<Step>& steps)
{
    std::ostringstream out;
    // Sets give each name and roster once and in a fixed order, so two calls with the same steps
    // ask the same questions in the same order.
    std::set<std::string> names, rosters;
    for (const Step& step : steps) {
        names.insert(step.names.begin(), step.names.end());
        rosters.insert(step.roster);
    }
    // One step past the last one's time, so the windows below also reach beyond the end of the
    // recording.
    const double end = 10.0 * static_cast<double>(steps.size() + 1);
    // The first range has no bounds. The others are 25 seconds wide and start every 15, so they
    // overlap and their edges fall both on step times and between them: two steps give end 30 and
    // the windows 0..25 and 15..40.
    std::vector<std::pair<std::optional<double>, std::optional<double>>> ranges = {{std::nullopt, std::nullopt}};
    for (double from = 0; from < end; from += 15)
        ranges.emplace_back(from, from + 25);
    for (const auto& [from, until] : ranges)
        for (const std::optional<std::string>& roster : {std::optional<std::string>(), std::optional<std::string>("r")})
            for (const std::optional<std::string>& player : [&] {
                     // No player at all comes first, then each name of the steps, so a name whose
                     // sessions lie in a crowd is also asked for singly.
                     std::vector<std::optional<std::string>> all = {std::nullopt};
                     all.insert(all.end(), names.begin(), names.end());
                     return all;
                 }()) {
                RecordFilter filter;
                filter.roster = roster;
                filter.player = player;
                if (from)
                    filter.since = at(*from);
                if (until)
                    filter.until = at(*until);
                // The question is written before its answers, so a difference between two texts
                // shows which filter caused it. A missing bound is written as -1.
                out << "range " << from.value_or(-1) << ".." << until.value_or(-1) << " roster " << roster.value_or("*")
                    << " player " << player.value_or("*") << "\n";
                for (const Session& s : sessionsOf(reader, filter))
                    out << "  session " << s.roster << ":" << s.name << " " << s.joined << ".." << s.left << "\n";
                for (const Event& e : eventsOf(reader, filter))
                    out << "  event " << e.at << " " << e.roster << ":" << e.kind << " " << e.name << "\n";
            }
    // Prefixes that match all, some or none of the names, with limits from zero to more than the
    // name pools of these tests hold.
    for (const std::string& roster : rosters)
        for (const char* prefix : {"", "A", "Al", "B", "Zz"})
            for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
                out << "names " << roster << " '" << prefix << "' " << limit << ":";
                for (const std::string& name : reader.namesStartingWith(roster, prefix, limit).value)
                    out << " " << name;
                out << "\n";
            }
    return out.str();
}

// One script and the sessions it must give, in the order the reader returns them.
struct CrowdCase {
    const char* name;
    std::vector<Step> steps;
    // Roster, name, joined and left in seconds; left is -1 for a session still on.
    std::vector<Session> sessions;
    friend void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }
};

// Runs each script with crowds from three sessions and again without crowds.
class CrowdSessions : public ::testing::TestWithParam<CrowdCase> {};

// Crowds from 3 sessions: each case's sessions as written out, and everything read the same as
// from the same loads kept in rows.
TEST_P(CrowdSessions, ReadAsTheSessionsOfTheirMembers)
{
    const CrowdCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string crowds = dir / "crowds.sqlite";
    const std::string rows = dir / "rows.sqlite";
    // The same steps go into two files that differ only in the threshold, so a difference in what
    // is read comes from the crowd form.
    play(crowds, c.steps, 3);
    play(rows, c.steps, kNoCrowds);
    // Without this the case could pass with no crowd in the file and prove nothing about crowds.
    EXPECT_GT(integerOf(crowds, "SELECT count(*) FROM crowd"), 0) << "no crowd was written";
    EXPECT_EQ(integerOf(rows, "SELECT count(*) FROM crowd"), 0);
    EXPECT_EQ(integrityOf(crowds), "ok");
    RecordingReader crowdReader = openReader(crowds);
    RecordingReader rowReader = openReader(rows);
    EXPECT_EQ(sessionsOf(crowdReader), c.sessions);
    EXPECT_EQ(sessionsOf(rowReader), c.sessions);
    // The written table covers only the unfiltered sessions; this compares filters, events and
    // name prefixes too.
    EXPECT_EQ(everythingRead(crowdReader, c.steps), everythingRead(rowReader, c.steps));
}

// Times follow from positions. In "a restart closes a crowd at the last good load" the steps fall
// at 10, 20, 30 (failed), 40 (restart) and 50: Alena and Bohdan are closed at 20, the last good
// load, not at 30, and Alena opens anew at 50. Where a name stands several times, its latest
// session closes first, hence the Alenas ending at -1, 30 and 20.
INSTANTIATE_TEST_SUITE_P(
    Table, CrowdSessions,
    ::testing::Values(
        CrowdCase{"a crowd joins and stays", {load({"Alena", "Bohdan", "Cyril"})},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 10, -1}}},
        CrowdCase{"a crowd then one of them leaving",
                  {load({"Alena", "Bohdan", "Cyril", "Dana"}), load({"Alena", "Cyril", "Dana"})},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, -1}, {"r", "Dana", 10, -1}}},
        CrowdCase{"a crowd leaving one by one, the last closing it",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Alena", "Cyril"}), load({"Cyril"}), load({})},
                  {{"r", "Alena", 10, 30}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, 40}}},
        CrowdCase{"a crowd leaving whole", {load({"Alena", "Bohdan", "Cyril"}), load({})},
                  {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, 20}}},
        CrowdCase{"a crowd replaced by another and coming back",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Dana", "Emil", "Filip"}), load({"Alena", "Bohdan", "Cyril"})},
                  {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, 20}, {"r", "Dana", 20, 30},
                   {"r", "Emil", 20, 30}, {"r", "Filip", 20, 30}, {"r", "Alena", 30, -1}, {"r", "Bohdan", 30, -1},
                   {"r", "Cyril", 30, -1}}},
        CrowdCase{"a member who left comes back alone",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Alena", "Cyril"}), load({"Alena", "Cyril", "Bohdan"})},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, -1}, {"r", "Bohdan", 30, -1}}},
        CrowdCase{"one name three times in a crowd, the latest leaving first",
                  {load({"Alena", "Alena", "Alena"}), load({"Alena", "Alena"}), load({"Alena"})},
                  {{"r", "Alena", 10, -1}, {"r", "Alena", 10, 30}, {"r", "Alena", 10, 20}}},
        CrowdCase{"a crowd joining players already on, as second sessions of a name",
                  {load({"Alena"}), load({"Alena", "Alena", "Bohdan", "Cyril"}), load({"Alena", "Bohdan", "Cyril"})},
                  {{"r", "Alena", 10, -1}, {"r", "Alena", 20, 30}, {"r", "Bohdan", 20, -1}, {"r", "Cyril", 20, -1}}},
        CrowdCase{"a single session newer than a crowd closes before it",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Alena", "Bohdan", "Cyril", "Alena"}),
                   load({"Alena", "Bohdan", "Cyril"})},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 10, -1}, {"r", "Alena", 20, 30}}},
        CrowdCase{"a failed load keeps a crowd on", {load({"Alena", "Bohdan", "Cyril"}), fail, load({"Bohdan"})},
                  {{"r", "Alena", 10, 30}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 10, 30}}},
        CrowdCase{"a restart closes a crowd at the last good load",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Alena", "Bohdan"}), fail, restart, load({"Alena"})},
                  {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, 20}, {"r", "Alena", 50, -1}}},
        CrowdCase{"each restart closes the crowd left on at the last good load",
                  {load({"Alena", "Bohdan", "Cyril", "Dana"}), load({"Alena", "Bohdan", "Cyril"}), restart,
                   load({"Alena", "Bohdan", "Cyril"}), restart, load({"Alena", "Bohdan", "Cyril"})},
                  {{"r", "Alena", 10, 20}, {"r", "Bohdan", 10, 20}, {"r", "Cyril", 10, 20}, {"r", "Dana", 10, 20},
                   {"r", "Alena", 40, 40}, {"r", "Bohdan", 40, 40}, {"r", "Cyril", 40, 40}, {"r", "Alena", 60, -1},
                   {"r", "Bohdan", 60, -1}, {"r", "Cyril", 60, -1}}},
        CrowdCase{"two rosters' crowds keep apart",
                  {load({"Alena", "Bohdan", "Cyril"}, "r"), load({"Alena", "Bohdan", "Cyril"}, "s"), load({"Alena"}, "r")},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, 30}, {"r", "Cyril", 10, 30}, {"s", "Alena", 20, -1},
                   {"s", "Bohdan", 20, -1}, {"s", "Cyril", 20, -1}}},
        CrowdCase{"names that are empty or not UTF-8 in a crowd", {load({"", "\xff\xfe", "Alena", ""}), load({""})},
                  {{"r", "", 10, -1}, {"r", "\xff\xfe", 10, 20}, {"r", "Alena", 10, 20}, {"r", "", 10, 20}}},
        CrowdCase{"a name of 300 bytes in a crowd", {load({std::string(300, 'A'), "Bohdan", "Cyril"})},
                  {{"r", std::string(300, 'A'), 10, -1}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 10, -1}}},
        CrowdCase{"names of a crowd completed beside those of single sessions",
                  {load({"Alois"}), load({"Alois", "Alena", "Albert", "Bohdan"})},
                  {{"r", "Alois", 10, -1}, {"r", "Alena", 20, -1}, {"r", "Albert", 20, -1}, {"r", "Bohdan", 20, -1}}},
        CrowdCase{"dropping old sessions keeps a crowd on and its name gets a new single session",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Alena", "Bohdan", "Cyril", "Alena"}),
                   load({"Alena", "Bohdan", "Cyril"}), dropBefore(35), load({"Alena", "Bohdan", "Cyril", "Alena"})},
                  {{"r", "Alena", 10, -1}, {"r", "Bohdan", 10, -1}, {"r", "Cyril", 10, -1}, {"r", "Alena", 50, -1}}},
        CrowdCase{"dropping old sessions drops the members of a crowd still on who left before",
                  {load({"Alena", "Bohdan", "Cyril", "Dana"}), load({"Alena", "Bohdan"}), dropBefore(25),
                   load({"Alena"}), dropBefore(45), load({})},
                  {{"r", "Alena", 10, 60}}},
        CrowdCase{"dropping old sessions drops a crowd that left",
                  {load({"Alena", "Bohdan", "Cyril"}), load({"Dana", "Emil", "Filip"}), dropBefore(25)},
                  {{"r", "Dana", 20, -1}, {"r", "Emil", 20, -1}, {"r", "Filip", 20, -1}}}),
    testsupport::nameOfRow);

// Bohdan opens alone and stays a single row, while the second load opens four sessions at once and
// so writes a crowd. The answers must merge both sources, name Alena once though she stands twice,
// and sort by bytes rather than by the order in the load.
TEST(RecordingCrowds, NamesStartingWithAPrefixComeFromCrowdsInByteOrder)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    play(path, {load({"Bohdan"}), load({"Bohdan", "Alois", "Alena", "Albert", "Alena"})}, 3);
    RecordingReader reader = openReader(path);
    EXPECT_EQ(reader.namesStartingWith("r", "Al", 10).value, (std::vector<std::string>{"Albert", "Alena", "Alois"}));
    // The limit must cut after sorting: Alois comes first in the load but third in the order, so
    // he is the one left out.
    EXPECT_EQ(reader.namesStartingWith("r", "Al", 2).value, (std::vector<std::string>{"Albert", "Alena"}));
    EXPECT_EQ(reader.namesStartingWith("r", "", 10).value,
              (std::vector<std::string>{"Albert", "Alena", "Alois", "Bohdan"}));
    EXPECT_TRUE(reader.namesStartingWith("r", "Al", 0).value.empty());
    // Nothing was recorded for roster "s", so names of "r" must not show up here.
    EXPECT_TRUE(reader.namesStartingWith("s", "Al", 10).value.empty());
}

// Random loads over a few names, with repeats, failures, a second roster and, where asked,
// restarts and old sessions dropped.
std::vector<Step> randomSteps(std::uint32_t seed, std::size_t count, bool restarts)
{
    // A fixed seed makes a case repeatable: both recordings get the same steps, and a failure can
    // be run again.
    std::mt19937 random(seed);
    const std::vector<std::string> pool = {"Alena", "Albert", "Bohdan", "Cyril", "Dana", "Emil", "Filip", "Hana"};
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        // Twenty equal chances: 0 is a failed load, 1 a restart, 2 a drop and the rest are loads.
        // Without restarts, 1 and 2 fall through to the last branch and become loads of "s".
        const int what = std::uniform_int_distribution<int>(0, 19)(random);
        if (what == 0) {
            steps.push_back(fail);
        } else if (what == 1 && restarts) {
            steps.push_back(restart);
        } else if (what == 2 && restarts) {
            // This step runs at 10 * (i + 1), so the cut lies 50 seconds before it: step 10 runs
            // at 110 and drops what is older than 60. For the first steps the cut is at or below
            // zero, earlier than any load.
            steps.push_back(dropBefore(10.0 * static_cast<double>(i) - 40));
        } else {
            std::vector<std::string> names;
            // Zero to nine names out of a pool of eight, so a load can be empty, and one of nine
            // must repeat a name.
            const int size = std::uniform_int_distribution<int>(0, 9)(random);
            for (int n = 0; n < size; ++n)
                names.push_back(pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]);
            // Values below 6 go to the second roster, which therefore gets far fewer loads than
            // "r".
            steps.push_back(load(std::move(names), what < 6 ? "s" : "r"));
        }
    }
    return steps;
}

struct RandomCase {
    const char* name;
    std::uint32_t seed;
    // The number of sessions opening together from which a crowd is written; with 1, even a single
    // session becomes one.
    std::size_t crowdFrom;
    bool restarts;
    friend void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }
};

// Compares the two storage forms with each other; no expected sessions are written out.
class RandomCrowds : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomCrowds, ReadAsTheSameLoadsInRows)
{
    const RandomCase& c = GetParam();
    // Generated once and played into both files, so the two recordings have the same history.
    const auto steps = randomSteps(c.seed, 60, c.restarts);
    testsupport::ScratchDir dir;
    const std::string crowds = dir / "crowds.sqlite";
    const std::string rows = dir / "rows.sqlite";
    play(crowds, steps, c.crowdFrom);
    play(rows, steps, kNoCrowds);
    // Members leaving a crowd that stays on are the hard part of the crowd form; this makes sure
    // the seed produced some.
    EXPECT_GT(integerOf(crowds, "SELECT count(*) FROM crowd_gone"), 0) << "no member left before the rest";
    RecordingReader crowdReader = openReader(crowds);
    RecordingReader rowReader = openReader(rows);
    EXPECT_EQ(everythingRead(crowdReader, steps), everythingRead(rowReader, steps));
}

// Seeds are tied to thresholds here. After changing randomSteps the same seed gives other steps,
// and the check for crowd_gone rows tells whether a case still exercises leaving members.
INSTANTIATE_TEST_SUITE_P(Table, RandomCrowds,
                         ::testing::Values(RandomCase{"every opening a crowd", 1, 1, false},
                                           RandomCase{"crowds of two or more", 2, 2, false},
                                           RandomCase{"crowds of four or more with restarts and drops", 3, 4, true},
                                           RandomCase{"every opening a crowd with restarts and drops", 4, 1, true},
                                           RandomCase{"crowds of two or more with restarts and drops", 5, 2, true}),
                         testsupport::nameOfRow);

// The sessions of `steps` by the rule alone: on each roster, a name standing more often than it
// has sessions open opens more at the load's time, one standing fewer times closes its latest; a
// failed load closes nothing, and after a restart the roster's next load first closes whatever
// was open at the roster's last good load. Sorted, as the rule says nothing of the order of
// sessions that open together.
std::vector<Session> sessionsByTheRule(const std::vector<Step>& steps)
{
    // What the rule needs to remember of one roster. The open sessions are kept as indexes into
    // the result, which stay valid while that vector grows.
    struct Roster {
        std::map<std::string, std::vector<std::size_t>> open; // a name's sessions, oldest first
        std::optional<double> lastGood;
        bool restarted = false;
    };
    std::vector<Session> sessions;
    std::map<std::string, Roster> rosters;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const double time = 10.0 * static_cast<double>(i + 1);
        // A restart touches no session yet; it only marks the rosters seen so far, and each is
        // closed up at its own next step. A roster with no later step keeps its sessions open. The
        // steps may hold loads, failures and restarts but no drops: a drop would be taken for an
        // empty load.
        if (step.kind == Step::Restart) {
            for (auto& [name, roster] : rosters)
                roster.restarted = true;
            continue;
        }
        Roster& roster = rosters[step.roster];
        // Must come before the counting, so that names still on after the restart open new
        // sessions instead of continuing the old ones.
        if (roster.restarted) {
            roster.restarted = false;
            for (auto& [name, open] : roster.open)
                for (std::size_t s : open)
                    sessions[s].left = *roster.lastGood;
            roster.open.clear();
        }
        // Leaves both the open sessions and lastGood as they are, so a later restart still closes
        // at the load before the failure.
        if (step.kind == Step::Fail)
            continue;
        std::map<std::string, std::size_t> count;
        for (const std::string& name : step.names)
            ++count[name];
        // Looking up a name missing from the load adds it with a count of 0, which closes all its
        // sessions. Taking from the back closes the latest first: open at 10 and 20 with a count
        // of 1, the one from 20 closes.
        for (auto& [name, open] : roster.open)
            for (; open.size() > count[name]; open.pop_back())
                sessions[open.back()].left = time;
        // The zero counts added above open nothing here.
        for (const auto& [name, wanted] : count)
            for (auto& open = roster.open[name]; open.size() < wanted;) {
                // The index is taken before the push, so it is that of the session added on the
                // next line.
                open.push_back(sessions.size());
                sessions.push_back({step.roster, name, time, -1});
            }
        roster.lastGood = time;
    }
    // Compares all four fields, so equal sessions are the only ties and the sorted list is
    // unambiguous.
    std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
        return std::tie(a.roster, a.name, a.joined, a.left) < std::tie(b.roster, b.name, b.joined, b.left);
    });
    return sessions;
}

// Loads that change the one before as a server's do: a few rows gone from anywhere, a few new
// ones anywhere, now and then a row renamed, the order shuffled, or a list of other names
// altogether; over a pool small enough for names to stand twice.
std::vector<Step> editedSteps(std::uint32_t seed, std::size_t count, std::size_t pool, std::size_t longest,
                              bool restarts)
{
    std::mt19937 random(seed);
    // A number from 0 to n - 1. n must not be 0, since n - 1 would wrap around; the callers below
    // check for an empty list first or add 1.
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // The names hold letters of more than one byte, so lengths in bytes and in characters differ.
    const auto someName = [&] { return "hráč " + std::to_string(below(pool)); };
    // The last good list of each roster. Failures and restarts leave it alone, so the next load is
    // an edit of what stood before them.
    std::map<std::string, std::vector<std::string>> last;
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        // Forty equal chances, shared between the step kinds and the rosters.
        const std::size_t what = below(40);
        if (what == 0) {
            steps.push_back(fail);
            continue;
        }
        if (what == 1 && restarts) {
            steps.push_back(restart);
            continue;
        }
        // Values 2 to 4, the new list, the shuffle and the unchanged list, all go to "s". Roster
        // "r" gets only edits, or a new list when its last one was empty.
        const std::string roster = what < 8 ? "s" : "r";
        std::vector<std::string> names = last[roster];
        // An empty list has nothing to edit, so a new one is drawn; its length may again be 0.
        if (what == 2 || names.empty()) {
            names.clear();
            for (std::size_t n = below(longest + 1); n > 0; --n)
                names.push_back(someName());
        } else if (what == 3) {
            // A new order of the same names must open and close nothing.
            std::shuffle(names.begin(), names.end(), random);
        } else if (what != 4) {
            // One to four edits. An insert into a list already at its longest becomes a rename,
            // and once the edits have emptied the list, a removal or rename does nothing.
            for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
                const std::size_t kind = below(3);
                if (kind == 0 && !names.empty())
                    names.erase(names.begin() + static_cast<std::ptrdiff_t>(below(names.size())));
                else if (kind == 1 && names.size() < longest)
                    names.insert(names.begin() + static_cast<std::ptrdiff_t>(below(names.size() + 1)), someName());
                else if (!names.empty())
                    names[below(names.size())] = someName();
            }
        }
        // Copied before the move on the next line, which leaves names without its content.
        last[roster] = names;
        steps.push_back(load(std::move(names), roster));
    }
    return steps;
}

struct EditedCase {
    const char* name;
    std::uint32_t seed;
    // How many different names there are; fewer than the longest list means that names must repeat
    // in long ones.
    std::size_t pool;
    std::size_t longest;
    std::size_t crowdFrom;
    bool restarts;
    friend void PrintTo(const EditedCase& c, std::ostream* out) { *out << c.name; }
};

// Checks the store against the rule itself rather than against its other storage form, so an error
// common to both forms would show.
class EditedLoads : public ::testing::TestWithParam<EditedCase> {};

TEST_P(EditedLoads, HaveTheSessionsTheRuleSays)
{
    const EditedCase& c = GetParam();
    const auto steps = editedSteps(c.seed, 80, c.pool, c.longest, c.restarts);
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    play(path, steps, c.crowdFrom);
    RecordingReader reader = openReader(path);
    std::vector<Session> read = sessionsOf(reader);
    // The same order as in sessionsByTheRule. Without it the comparison would depend on how
    // sessions that opened together are listed.
    std::sort(read.begin(), read.end(), [](const Session& a, const Session& b) {
        return std::tie(a.roster, a.name, a.joined, a.left) < std::tie(b.roster, b.name, b.joined, b.left);
    });
    EXPECT_EQ(read, sessionsByTheRule(steps));
}

// Six names in lists of up to twelve give many repeats, while 400 names in lists of up to 200 give
// long lists with small changes. Each of these pairs runs with crowds and in plain rows, so a
// failure in only one points to that form.
INSTANTIATE_TEST_SUITE_P(
    Table, EditedLoads,
    ::testing::Values(EditedCase{"a few names standing twice, every opening a crowd", 11, 6, 12, 1, false},
                      EditedCase{"a few names standing twice, in rows", 12, 6, 12, kNoCrowds, false},
                      EditedCase{"long lists changed in a few rows, crowds of three or more", 13, 400, 200, 3, false},
                      EditedCase{"long lists changed in a few rows, in rows", 14, 400, 200, kNoCrowds, false},
                      EditedCase{"long lists with names standing twice and restarts", 15, 60, 150, 8, true},
                      EditedCase{"short lists with names standing twice and restarts", 16, 8, 20, 2, true}),
    testsupport::nameOfRow);

// A script and the crowd_gone rows it must leave, which shows how leaving is stored and not just
// how it reads.
struct GoneCase {
    const char* name;
    std::vector<Step> steps;
    std::int64_t goneRows; // crowd_gone rows written
    std::int64_t goneMembers; // the members they name, together
    friend void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }
};

// Looks at the table directly, because the reader gives the same sessions however the rows are
// split.
class CrowdGone : public ::testing::TestWithParam<GoneCase> {};

// Crowds from 3 sessions: members who leave before the rest are one row per load and crowd,
// however many leave with that load.
TEST_P(CrowdGone, IsOneRowPerLoadAndCrowd)
{
    const GoneCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    play(path, c.steps, 3);
    EXPECT_EQ(integerOf(path, "SELECT count(*) FROM crowd_gone"), c.goneRows);
    // The members blob takes four bytes for each index, so three members leaving together make 12
    // bytes and count as 3. Without rows, sum gives NULL, which coalesce turns into 0.
    EXPECT_EQ(integerOf(path, "SELECT coalesce(sum(length(members)), 0) / 4 FROM crowd_gone"), c.goneMembers);
}

// With two crowds, A to D join first and E to H form the second crowd; the last load lacks A and D
// of one and E and H of the other, so it writes two rows naming four members. Members whose
// leaving ends the crowd get no row: C and D are written, A and B are not.
INSTANTIATE_TEST_SUITE_P(
    Table, CrowdGone,
    ::testing::Values(
        GoneCase{"three of five leaving with one load", {load({"A", "B", "C", "D", "E"}), load({"B", "D"})}, 1, 3},
        GoneCase{"three of five leaving one a load",
                 {load({"A", "B", "C", "D", "E"}), load({"B", "C", "D", "E"}), load({"C", "D", "E"}), load({"D", "E"})},
                 3, 3},
        GoneCase{"members of two crowds leaving with one load",
                 {load({"A", "B", "C", "D"}), load({"A", "B", "C", "D", "E", "F", "G", "H"}), load({"B", "C", "F", "G"})},
                 2, 4},
        GoneCase{"the last members leaving end the crowd instead",
                 {load({"A", "B", "C", "D"}), load({"A", "B"}), load({})}, 1, 2},
        GoneCase{"a crowd leaving whole", {load({"A", "B", "C", "D"}), load({"E"})}, 0, 0}),
    testsupport::nameOfRow);

struct PackerCase {
    const char* name;
    // Row numbers start at 0 and must stay below the size of kPackerNames.
    std::vector<std::vector<std::uint32_t>> packs; // rows of kPackerNames, one pack after another
    friend void PrintTo(const PackerCase& c, std::ostream* out) { *out << c.name; }
};

// Chosen for their lengths: the empty name, one of 128 bytes, the first length needing two bytes,
// and one of 20,000, which needs three.
const std::vector<std::string> kPackerNames = {"Alena", "", std::string(128, 'b'), "Émil", std::string(20000, 'c'), "Bo"};

class NamePackerPacks : public ::testing::TestWithParam<PackerCase> {};

// Each pack is the chosen rows packed as packNames packs them, whatever the one packer packed before.
TEST_P(NamePackerPacks, TheRowsAsPackNamesDoes)
{
    const std::vector<std::string_view> names(kPackerNames.begin(), kPackerNames.end());
    // One packer for all packs of a case, so anything left over from an earlier pack would show in
    // a later one.
    recording::NamePacker packer;
    for (const std::vector<std::uint32_t>& rows : GetParam().packs) {
        std::vector<std::string_view> chosen;
        for (std::uint32_t row : rows)
            chosen.push_back(names[row]);
        EXPECT_EQ(packer.pack(names, rows), recording::packNames(chosen));
    }
}

// The long, short, long order would reveal leftover bytes of a longer pack; the growing packs test
// a buffer that has to get bigger between calls.
INSTANTIATE_TEST_SUITE_P(Table, NamePackerPacks,
                         ::testing::Values(PackerCase{"nothing", {{}}},
                                           PackerCase{"rows out of order and twice", {{3, 0, 3, 1}}},
                                           PackerCase{"a long pack, then a short one, then a long one again",
                                                      {{0, 4, 2, 5}, {5}, {4, 4, 1, 2}}},
                                           PackerCase{"a short pack, then ever longer ones", {{1}, {0, 2}, {4, 3, 2, 1, 0}}}),
                         testsupport::nameOfRow);

// Round trip through packNames and unpackNames for no names, empty and repeated names, and bytes
// that are not text.
TEST(PackedNames, ComeBackAsTheyWent)
{
    // The lengths 127 and 128 lie on either side of the step from one length byte to two. The last
    // name is built with an explicit size because it starts with a zero byte, which would
    // otherwise end it.
    const std::vector<std::vector<std::string>> lists = {
        {}, {""}, {"Alena", "", "Alena"}, {std::string(127, 'a'), std::string(128, 'b'), std::string(20000, 'c')},
        {std::string("\0\xff", 2)}};
    for (const auto& list : lists) {
        const std::vector<std::string_view> views(list.begin(), list.end());
        const std::string packed = recording::packNames(views);
        const auto back = recording::unpackNames(packed);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, views);
    }
    const std::string name(128, 'b');
    // Each length byte carries seven bits, and its high bit says that more follow. For 128 the low
    // seven bits are 0, giving 0x80, and the remaining 1 gives 0x01.
    EXPECT_EQ(recording::packNames({name}).substr(0, 2), "\x80\x01") << "a length of 128 is two bytes, low bits first";
}

struct BadPackCase {
    const char* name;
    // A std::string, so a pack can be put together from pieces.
    std::string bytes;
    friend void PrintTo(const BadPackCase& c, std::ostream* out) { *out << c.name; }
};

// Malformed packs must be refused whole, even when the first name in them can be read.
class BadPackedNames : public ::testing::TestWithParam<BadPackCase> {};

TEST_P(BadPackedNames, AreRefused)
{
    EXPECT_FALSE(recording::unpackNames(GetParam().bytes));
}

// The literals are split because a hex escape takes in all hex digits after it: "\x05abc" would be
// a single escape. In "\x03" "abc\x80" the name abc is complete, but 0x80 announces another length
// byte that never comes.
INSTANTIATE_TEST_SUITE_P(Table, BadPackedNames,
                         ::testing::Values(BadPackCase{"a length past the end", "\x05" "abc"},
                                           BadPackCase{"a length cut off in its varint", "\x03" "abc\x80"},
                                           BadPackCase{"a varint longer than a length can be", std::string(10, '\xff') + "\x01"},
                                           BadPackCase{"a second name running past the end", "\x01" "a\x02" "b"}),
                         testsupport::nameOfRow);

// The values cross the borders of one and two bytes and end at the largest 32-bit number. Five
// bytes are no multiple of four, so they cannot be a list of indexes.
TEST(PackedIndexes, ComeBackAsTheyWentAndARaggedBlobIsRefused)
{
    const std::vector<std::uint32_t> indexes = {0, 1, 255, 256, 70000, 0xffffffff};
    EXPECT_EQ(recording::unpackIndexes(recording::packIndexes(indexes)), indexes);
    EXPECT_FALSE(recording::unpackIndexes("abcde"));
}

// Bad names in a crowd must come out as an error, in the reader as well as in the store that has
// to carry on from that crowd.
TEST(RecordingCrowds, ACrowdWhoseNamesAreDamagedIsReadAsADamagedRecording)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    play(path, {load({"Alena", "Bohdan", "Cyril"})}, 3);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // A length of 5 followed by the three bytes ABC, so the pack claims more than it holds.
        // The blob is valid for SQLite, and only unpacking it can find the damage.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE crowd SET names = x'05414243'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    RecordingReader reader = openReader(path);
    const auto error = reader.forEachSession({}, [](const SessionRow&) {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, StoreError::Kind::Damaged);
    // Opening the store still works; the damage comes up in the first load, when the store needs
    // to know who is on.
    auto store = openStore(path, {.crowdFrom = 3});
    const auto recorded = store.record(goodLoad("r", 20, {"Alena"}));
    // The value returned by record is the error, so here it being set is the success.
    ASSERT_TRUE(recorded) << "a damaged crowd was taken as sessions";
    EXPECT_EQ(recorded->kind, StoreError::Kind::Write);
}

// The same store goes on after the failure, without a restart, so the sessions must continue and
// not be closed at the last good load.
TEST(RecordingCrowds, AfterAFailedWriteTheCrowdStillOnIsReadAgainFromTheFile)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    RecordingStore store = openStore(path, {.crowdFrom = 3});
    ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena", "Bohdan", "Cyril", "Dana"})));
    // Bohdan leaves the crowd here, so the file already holds a crowd_gone row that must be
    // respected when the crowd is read again.
    ASSERT_FALSE(store.record(goodLoad("r", 20, {"Alena", "Cyril", "Dana"})));
    {
        // Another writer holds the file: the store gives up after its busy timeout and forgets
        // what it knew of who is on.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        // Takes the write lock at once without changing anything, which is enough to keep the
        // store from writing.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(store.record(goodLoad("r", 30, {"Alena"}))) << "recorded past another writer";
        // Frees the lock, so the next load can be written.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Dana is closed at 40: the load at 30 lacked her too, but it was not recorded and must leave
    // no trace.
    ASSERT_FALSE(store.record(goodLoad("r", 40, {"Alena", "Cyril"})));
    ASSERT_FALSE(store.record(goodLoad("r", 50, {"Cyril"})));
    ASSERT_FALSE(store.record(goodLoad("r", 60, {})));
    RecordingReader reader = openReader(path);
    EXPECT_EQ(sessionsOf(reader), (std::vector<Session>{{"r", "Alena", 10, 50},
                                                        {"r", "Bohdan", 10, 20},
                                                        {"r", "Cyril", 10, 60},
                                                        {"r", "Dana", 10, 40}}));
    // One row each for Bohdan at 20, Dana at 40 and Alena at 50. Cyril is the last and ends the
    // crowd itself.
    EXPECT_EQ(integerOf(path, "SELECT count(*) FROM crowd_gone"), 3);
    // The crowd's own left column gets the time the last member went, in the unit of the record
    // clock.
    EXPECT_EQ(integerOf(path, "SELECT left FROM crowd"), at(60).time_since_epoch().count());
}

// The names of load i: a crowd of 2,000 replaced whole every other load, with one name twice,
// so that most loads write a crowd and close one.
std::vector<std::string> bigCrowdAt(std::int64_t i)
{
    std::vector<std::string> names;
    // The base changes every two loads: loads 0 and 1 use names from 0, loads 2 and 3 from 2000,
    // and load 4 starts again at 0. An odd load leaves out every 97th name, so load 1 lacks 1, 98,
    // 195 and so on, and some members leave before the rest.
    const std::int64_t base = (i / 2) % 2 == 0 ? 0 : 2000;
    for (std::int64_t n = 0; n < 2000; ++n)
        if (i % 2 == 0 || n % 97 != i % 97)
            names.push_back("hráč " + std::to_string(base + n));
    names.push_back("hráč " + std::to_string(base));
    return names;
}

// Each round kills a recorder on the same file and lets the next one go on from there. Afterwards
// the loads found in the file are replayed without crowds, and both files must give the same
// sessions.
TEST(RecordingCrowds, ARecorderKilledWhileWritingCrowdsLosesOnlyTheLoadItWasWriting)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    std::mt19937 random(20261226);
    // The index of the next load to write, which also fixes its time, so the times keep rising
    // over the rounds.
    std::int64_t next = 0;
    std::vector<std::int64_t> replay; // the loads recorded, and -1 for each restart
    for (int round = 0; round < 5; ++round) {
        const auto killed = recordUntilKilled(path, next, std::uniform_int_distribution<int>(2, 12)(random), 5000, random,
                                              [](RecordingStore& store, std::int64_t i) {
                                                  const auto names = bigCrowdAt(i);
                                                  const std::vector<std::string_view> views(names.begin(), names.end());
                                                  // The callback tells whether the load was recorded;
                                                  // record returns an error or nothing, hence the
                                                  // negation.
                                                  return !store.record(goodLoad("r", 10.0 * static_cast<double>(i + 1), views));
                                              });
        ASSERT_TRUE(killed) << "round " << round;
        const std::int64_t confirmed = *killed;
        ASSERT_EQ(integrityOf(path), "ok") << "round " << round;
        RecordingReader reader = openReader(path);
        const auto loads = loadsOf(reader);
        // Indexes start at 0, so a last confirmed load of 7 means at least 8 loads in the file. A
        // ninth is allowed, as the kill may fall between the commit and its confirmation; a tenth
        // is not.
        ASSERT_GE(static_cast<std::int64_t>(loads.size()), confirmed + 1) << "round " << round;
        ASSERT_LE(static_cast<std::int64_t>(loads.size()), confirmed + 2) << "round " << round;
        // Each later round began with a newly opened store, which the replay has to repeat at the
        // same place.
        if (round > 0)
            replay.push_back(-1);
        // Taken from the file and not from the confirmations, so a load that was committed but not
        // confirmed is replayed as well.
        for (auto i = next; i < static_cast<std::int64_t>(loads.size()); ++i)
            replay.push_back(i);
        next = static_cast<std::int64_t>(loads.size());
    }
    // Makes sure the rounds really wrote crowds and the comparison below means something.
    EXPECT_GT(integerOf(path, "SELECT count(*) FROM crowd"), 4);
    // Played again without crowds, the same loads and restarts give the same sessions.
    const std::string rows = dir / "rows.sqlite";
    RecordingReader reader = openReader(path);
    const auto sessions = sessionsOf(reader);
    {
        std::optional<RecordingStore> store = openStore(rows, {.crowdFrom = kNoCrowds});
        for (const std::int64_t i : replay) {
            if (i < 0) {
                // As in play, the old store goes before the new one opens the file.
                store.reset();
                store = openStore(rows, {.crowdFrom = kNoCrowds});
                continue;
            }
            const auto names = bigCrowdAt(i);
            const std::vector<std::string_view> views(names.begin(), names.end());
            ASSERT_FALSE(store->record(goodLoad("r", 10.0 * static_cast<double>(i + 1), views)));
        }
    }
    RecordingReader rowReader = openReader(rows);
    EXPECT_EQ(sessions, sessionsOf(rowReader));
}

// The directory comes from a macro set by the build. The tests work on a copy, so the fixture
// itself stays as it is.
fs::path versionOneFixture()
{
    return fs::path(FOLLOW_TEST_DATA) / "recording-v1.sqlite";
}

// The fixture's sessions, as the first schema's recorder wrote them (milliseconds; left -1 while on).
struct RawSession {
    std::string name;
    std::int64_t joined;
    std::int64_t left;
    bool operator==(const RawSession&) const = default;
    friend void PrintTo(const RawSession& s, std::ostream* out) { *out << s.name << " " << s.joined << ".." << s.left; }
};

// In the reader's order, which the tests compare as well. The last two are still on, and the
// upgrade test changes them by position, so rows added or moved here must be matched there.
const std::vector<RawSession> kVersionOneSessions = {
    {"Alena", 1798243544541, 1798243550405},  {"Bohdan", 1798243544541, 1798243545795},
    {"Cyril", 1798243544541, 1798243549156},  {"Dana", 1798243545795, 1798243550405},
    {"Dana", 1798243545795, 1798243549156},   {"Émil", 1798243545795, 1798243550405},
    {"Bohdan", 1798243549156, 1798243550405}, {"Cyril", 1798243551655, -1},
    {"Zora", 1798243551655, -1}};

// Keeps the raw millisecond counts instead of seconds as doubles, so the comparison is exact.
std::vector<RawSession> rawSessionsOf(RecordingReader& reader)
{
    std::vector<RawSession> sessions;
    const auto error = reader.forEachSession({}, [&](const SessionRow& row) {
        sessions.push_back({std::string(row.name), row.joined.time_since_epoch().count(),
                            row.left ? row.left->time_since_epoch().count() : -1});
    });
    EXPECT_FALSE(error) << error->message;
    return sessions;
}

// Reading must not upgrade: a file of the first schema is understood as it is and stays the same
// to the byte.
TEST(RecordingUpgrade, AVersionOneFileIsReadAsItStandsAndLeftUnchanged)
{
    testsupport::ScratchDir dir;
    const fs::path path = dir / "old.sqlite";
    fs::copy_file(versionOneFixture(), path);
    const std::string before = bytesOf(path);
    {
        RecordingReader reader = openReader(path);
        EXPECT_EQ(rawSessionsOf(reader), kVersionOneSessions);
        // Byte order puts Émil after Zora, because the first byte of É in UTF-8 is greater than
        // any ASCII letter.
        EXPECT_EQ(reader.namesStartingWith("roster.xml", "", 10).value,
                  (std::vector<std::string>{"Alena", "Bohdan", "Cyril", "Dana", "Zora", "Émil"}));
    }
    // Compared after the reader's scope has ended, so anything written on closing would be caught
    // too.
    EXPECT_EQ(bytesOf(path), before);
    // A leftover log beside the file would mean that it had been opened in a way that leaves
    // traces.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
}

// Opening the store upgrades the file; old single sessions and new crowds must then read as one
// history.
TEST(RecordingUpgrade, AVersionOneFileIsUpgradedAndRecordsCrowdsBesideItsSessions)
{
    testsupport::ScratchDir dir;
    const fs::path path = dir / "old.sqlite";
    fs::copy_file(versionOneFixture(), path);
    const RecordTime last(std::chrono::milliseconds(1798243551655));
    {
        RecordingStore store = openStore(path, {.crowdFrom = 3});
        // Asked before any load is recorded, so it is the opening that must have brought the
        // schema up to date.
        EXPECT_EQ(integerOf(path, "PRAGMA user_version"), recording::kSchemaVersion);
        LoadToRecord next;
        next.roster = "roster.xml";
        next.loadedAt = last + std::chrono::seconds(5);
        // Zora was on before, but opening the store counts as a restart and her old session is
        // closed. So all four names open new sessions, which is enough for a crowd from three.
        next.names = {"Zora", "Alena", "Bohdan", "Hana"};
        ASSERT_FALSE(store.record(next));
        next.loadedAt = last + std::chrono::seconds(10);
        // Bohdan leaves ten seconds after the old recording's last time, at 1798243561655, while
        // the crowd stays on.
        next.names = {"Zora", "Alena", "Hana"};
        ASSERT_FALSE(store.record(next));
    }
    EXPECT_EQ(integrityOf(path), "ok");
    EXPECT_EQ(integerOf(path, "SELECT count(*) FROM crowd"), 1);
    RecordingReader reader = openReader(path);
    auto expected = kVersionOneSessions;
    // The restart closed who was on at the last good load; then a crowd came.
    expected[7].left = expected[8].left = 1798243551655;
    // The first new load is five seconds after 1798243551655. Zora now has two sessions: the old
    // one of zero length, closed at the moment it began, and this one.
    expected.push_back({"Zora", 1798243556655, -1});
    expected.push_back({"Alena", 1798243556655, -1});
    expected.push_back({"Bohdan", 1798243556655, 1798243561655});
    expected.push_back({"Hana", 1798243556655, -1});
    EXPECT_EQ(rawSessionsOf(reader), expected);
    EXPECT_EQ(reader.namesStartingWith("roster.xml", "", 10).value,
              (std::vector<std::string>{"Alena", "Bohdan", "Cyril", "Dana", "Hana", "Zora", "Émil"}));
}

} // namespace
} // namespace follow
