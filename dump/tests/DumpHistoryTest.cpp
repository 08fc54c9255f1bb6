// vardello-dump --history: a known recording printed as CSV and JSON lines, its filters, the
// usage errors of its options, and files that are no recording refused untouched.

#include "DumpRun.h"
#include "LocalZone.h"
#include "RecordingFixture.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using dumptests::runDump;
using follow::testing::at;
using follow::testing::failedLoad;
using follow::testing::goodLoad;
using testsupport::ProgramRun;

// A roster whose name needs quoting, and players whose names do.
constexpr const char* kOther = "srv,\"2\"";
// The comma calls for quotes around the field, and each quote inside it is doubled, so CSV prints
// "Ota, ""Great""".
constexpr const char* kOta = "Ota, \"Great\"";
// CSV keeps the line break inside the quotes, so a row with this name takes two lines of output.
// JSON escapes it and stays on one.
constexpr const char* kBroken = "Line\nBreak";

// Two rosters: a.xml has Alena throughout, Ota for 10 s, a name with a line break from 10 s to
// 30 s and a failure at 20 s; the other has Bob from 5 s on.
void writeKnownRecording(const fs::path& path)
{
    // Times are seconds from the fixture's start, printed as 18:00:00 in the tests' zone. The
    // failure at 20 s ends no session: the name with the line break is present at 10 s and first
    // absent from a good load at 30 s, so its session runs from 10 to 30. The store is local and
    // gone before the caller starts the dump.
    auto store = follow::testing::openStore(path.string());
    for (const follow::LoadToRecord& load : {
             goodLoad("a.xml", 0, {"Alena", kOta}),
             goodLoad(kOther, 5, {"Bob"}),
             goodLoad("a.xml", 10, {"Alena", kBroken}),
             failedLoad("a.xml", 20, "cannot read"),
             goodLoad("a.xml", 30, {"Alena"}),
         })
        ASSERT_FALSE(store.record(load));
}

// Reads the file in binary so that comparisons are byte for byte. A file that can't be opened
// reads as empty.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The files a refusal leaves as they were, by name. A -shm file is SQLite's shared memory,
// which any reader writes; only that it is there counts.
std::map<std::string, std::string> folderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The name is kept even where the content is left out, so a file that appears or vanishes
        // changes the map just as an altered byte does.
        files[name] = name.ends_with("-shm") ? std::string() : bytesOf(entry.path());
    }
    return files;
}

// gtest builds a new fixture for each test, so each has a recording of its own, written in SetUp
// once the members exist. In the POSIX form "CET-1" the sign counts westwards, so the zone is one
// hour ahead of UTC, and the dump's output shows it as +01:00.
class DumpHistory : public ::testing::Test {
protected:
    void SetUp() override { writeKnownRecording(file_); }
    ProgramRun history(std::vector<std::string> args)
    {
        // Puts the option and the file in front, so a test lists just the arguments it is about.
        args.insert(args.begin(), {"--history", file_.string()});
        return runDump(args);
    }
    // Times of the fixture in the zone the test sets: 17:00 UTC is 18:00 here.
    follow::testing::LocalZone zone_{"CET-1"};
    testsupport::ScratchDir dir_;
    // Must stay below dir_: members are initialised in the order of their declaration, and this
    // path is built from the folder's.
    fs::path file_ = dir_ / "rec.sqlite";
};

TEST_F(DumpHistory, PrintsTheCountsAsCsvByDefault)
{
    const ProgramRun run = history({"--counts"});
    EXPECT_EQ(run.exitStatus(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Rows end in CR LF, the header included. The failed load leaves modified and count empty,
    // because an unknown count is not 0. The other rows show a modified time one second before the
    // load, which is what goodLoad sets.
    EXPECT_EQ(run.out, "time,roster,modified,count,failure\r\n"
                       "2026-12-24T18:00:00+01:00,a.xml,2026-12-24T17:59:59+01:00,2,\r\n"
                       "2026-12-24T18:00:05+01:00,\"srv,\"\"2\"\"\",2026-12-24T18:00:04+01:00,1,\r\n"
                       "2026-12-24T18:00:10+01:00,a.xml,2026-12-24T18:00:09+01:00,2,\r\n"
                       "2026-12-24T18:00:20+01:00,a.xml,,,cannot read\r\n"
                       "2026-12-24T18:00:30+01:00,a.xml,2026-12-24T18:00:29+01:00,1,\r\n");
    // CSV is the default, so naming it must change nothing.
    EXPECT_EQ(history({"--counts", "--csv"}).out, run.out);
}

TEST_F(DumpHistory, QuotesNamesWithCommasQuotesAndLineBreaks)
{
    const ProgramRun sessions = history({"--sessions", "--csv"});
    EXPECT_EQ(sessions.exitStatus(), 0) << sessions.err;
    // Sessions come in the order they began, across rosters. An empty last field means still
    // present at the last good load, as for Alena and Bob; Ota leaves at 10 s, the time of the
    // first load without him.
    EXPECT_EQ(sessions.out, "roster,name,joined,left\r\n"
                            "a.xml,Alena,2026-12-24T18:00:00+01:00,\r\n"
                            "a.xml,\"Ota, \"\"Great\"\"\",2026-12-24T18:00:00+01:00,2026-12-24T18:00:10+01:00\r\n"
                            "\"srv,\"\"2\"\"\",Bob,2026-12-24T18:00:05+01:00,\r\n"
                            "a.xml,\"Line\nBreak\",2026-12-24T18:00:10+01:00,2026-12-24T18:00:30+01:00\r\n");
    const ProgramRun events = history({"--events"});
    EXPECT_EQ(events.exitStatus(), 0) << events.err;
    // Events of the same time list departures before arrivals, as at 10 s. A failed load is an
    // event of the roster, so its name is empty and its cause filled.
    EXPECT_EQ(events.out, "time,roster,name,event,cause\r\n"
                          "2026-12-24T18:00:00+01:00,a.xml,Alena,joined,\r\n"
                          "2026-12-24T18:00:00+01:00,a.xml,\"Ota, \"\"Great\"\"\",joined,\r\n"
                          "2026-12-24T18:00:05+01:00,\"srv,\"\"2\"\"\",Bob,joined,\r\n"
                          "2026-12-24T18:00:10+01:00,a.xml,\"Ota, \"\"Great\"\"\",left,\r\n"
                          "2026-12-24T18:00:10+01:00,a.xml,\"Line\nBreak\",joined,\r\n"
                          "2026-12-24T18:00:20+01:00,a.xml,,failed,cannot read\r\n"
                          "2026-12-24T18:00:30+01:00,a.xml,\"Line\nBreak\",left,\r\n");
}

// Each line one JSON object, a name's line break escaped, unknowns null.
TEST_F(DumpHistory, PrintsJsonLines)
{
    struct Table {
        const char* option;
        std::size_t rows;
        std::vector<std::string> keys;
    };
    // The row counts follow from the recording: five loads, four sessions, and seven events, made
    // up of four arrivals, two departures and one failure.
    for (const Table& table : {Table{"--counts", 5, {"time", "roster", "modified", "count", "failure"}},
                               Table{"--sessions", 4, {"roster", "name", "joined", "left"}},
                               Table{"--events", 7, {"time", "roster", "name", "event", "cause"}}}) {
        const ProgramRun run = history({table.option, "--json"});
        ASSERT_EQ(run.exitStatus(), 0) << table.option << run.err;
        // Splitting at line breaks works only while names have theirs escaped. A raw one would cut
        // an object in two, and the parser would throw on the first half.
        std::istringstream lines(run.out);
        std::vector<nlohmann::json> rows;
        for (std::string line; std::getline(lines, line);)
            rows.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(rows.size(), table.rows) << table.option << "\n" << run.out;
        for (const nlohmann::json& row : rows) {
            ASSERT_TRUE(row.is_object()) << row;
            for (const std::string& key : table.keys)
                EXPECT_TRUE(row.contains(key)) << table.option << " lacks " << key << ": " << row;
        }
    }
    std::istringstream counts(history({"--counts", "--json"}).out);
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(counts, line);)
        rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 5u);
    // Rows are in order of time, so index 1 is the load at 5 s, 3 the failure at 20 s and 4 the
    // load at 30 s. What CSV leaves empty must be a real null here, not an empty string or a zero.
    EXPECT_EQ(rows[1]["roster"], kOther);
    EXPECT_EQ(rows[3]["count"], nullptr);
    EXPECT_EQ(rows[3]["modified"], nullptr);
    EXPECT_EQ(rows[3]["failure"], "cannot read");
    EXPECT_EQ(rows[4]["count"], 1);
    std::istringstream sessions(history({"--sessions", "--json"}).out);
    std::string line;
    // Leaves the fourth line in the variable, the session that began last, whose name has the line
    // break.
    for (int i = 0; i < 4; ++i)
        std::getline(sessions, line);
    EXPECT_EQ(nlohmann::json::parse(line)["name"], kBroken);
    EXPECT_EQ(nlohmann::json::parse(line)["left"], "2026-12-24T18:00:30+01:00");
}

struct FilterCase {
    const char* name;
    std::vector<std::string> args;
    // The first field of each row after the header (time or roster), in order.
    std::vector<std::string> firsts;
    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

// Adds the parameter through WithParamInterface because DumpHistory is already a gtest Test;
// TestWithParam would bring in that base a second time.
class DumpHistoryFilter : public DumpHistory, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DumpHistoryFilter, KeepsOnlyTheRowsAsked)
{
    const ProgramRun run = history(GetParam().args);
    ASSERT_EQ(run.exitStatus(), 0) << run.err;
    std::vector<std::string> firsts;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        if (line.starts_with("Break")) // the second line of a quoted name
            continue;
        // Cuts at the first comma even inside quotes, so the roster with a comma in its name
        // yields "srv with its opening quote, and the table expects just that.
        firsts.push_back(line.substr(0, line.find(',')));
    }
    EXPECT_EQ(firsts, GetParam().firsts) << run.out;
}

// For sessions the range asks for overlap, not for a start inside it. From 12 s to 40 s Ota is
// out, having left at 10 s, while Alena, Bob and the name joined at 10 s stay. A time without a
// zone is local, so 18:00:05 and 17:00:05Z are the same moment.
INSTANTIATE_TEST_SUITE_P(
    Table, DumpHistoryFilter,
    ::testing::Values(
        FilterCase{"since is inclusive", {"--counts", "--since", "2026-12-24T18:00:10"},
                   {"2026-12-24T18:00:10+01:00", "2026-12-24T18:00:20+01:00", "2026-12-24T18:00:30+01:00"}},
        FilterCase{"until is exclusive", {"--counts", "--until", "2026-12-24T18:00:10"},
                   {"2026-12-24T18:00:00+01:00", "2026-12-24T18:00:05+01:00"}},
        FilterCase{"since and until in UTC", {"--counts", "--since", "2026-12-24T17:00:05Z", "--until", "2026-12-24T17:00:20Z"},
                   {"2026-12-24T18:00:05+01:00", "2026-12-24T18:00:10+01:00"}},
        FilterCase{"a roster by its exact name", {"--counts", "--roster", kOther}, {"2026-12-24T18:00:05+01:00"}},
        FilterCase{"a roster's events, failures included", {"--events", "--roster", "a.xml", "--since", "2026-12-24T18:00:15"},
                   {"2026-12-24T18:00:20+01:00", "2026-12-24T18:00:30+01:00"}},
        FilterCase{"sessions overlapping the range", {"--sessions", "--since", "2026-12-24T18:00:12", "--until", "2026-12-24T18:00:40"},
                   {"a.xml", "\"srv", "a.xml"}},
        FilterCase{"sessions of one roster", {"--sessions", "--roster", "a.xml"}, {"a.xml", "a.xml", "a.xml"}},
        FilterCase{"an empty range prints the header alone", {"--events", "--since", "2027-01-01"}, {}}));

// A span back from now counts from when the dump runs.
TEST(DumpHistorySpan, CountsBackFromNow)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "rec.sqlite";
    // Taken before the dump starts, so the dump's own now is a little later. The loads lie an hour
    // before and half an hour after the one-hour cut, far enough for that delay not to matter.
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    {
        // The inner scope ends the store's life before the dump reads the file.
        auto store = follow::testing::openStore(file.string());
        follow::LoadToRecord old = goodLoad("a.xml", 0, {"Old"});
        old.loadedAt = now - std::chrono::hours(2);
        // goodLoad derives this time from the fixture's fixed start, which has nothing to do with
        // a load moved to the present.
        old.modified.reset();
        follow::LoadToRecord recent = goodLoad("a.xml", 0, {"Old", "New"});
        recent.loadedAt = now - std::chrono::minutes(30);
        recent.modified.reset();
        ASSERT_FALSE(store.record(old));
        ASSERT_FALSE(store.record(recent));
    }
    const ProgramRun run = runDump({"--history", file.string(), "--counts", "--since", "1h", "--json"});
    ASSERT_EQ(run.exitStatus(), 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // The count tells the loads apart: the older has one player, the recent one two.
    EXPECT_EQ(nlohmann::json::parse(line)["count"], 2);
    EXPECT_FALSE(std::getline(lines, line)) << run.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string why;
    friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

class DumpHistoryUsage : public ::testing::TestWithParam<UsageCase> {};

// Nothing on standard output, the two lines on standard error, exit 2; the file given is never opened.
TEST_P(DumpHistoryUsage, IsRefused)
{
    // Rows name files such as r.sqlite without creating them. A dump that opened the recording
    // before checking its options would report a missing one with status 1, not a usage error with
    // status 2.
    const ProgramRun run = runDump(GetParam().args);
    EXPECT_EQ(run.exitStatus(), 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vardello-dump: " + GetParam().why + "\nTry 'vardello-dump --help'.\n");
}

// Some rows also fix which complaint wins: with two roster arguments the extra one is reported,
// not the clash with --history. In the row without a recording --history comes last, so no value
// follows it. 2026-02-30 has the right form but is no day of the calendar, and is refused like any
// other text.
INSTANTIATE_TEST_SUITE_P(
    Table, DumpHistoryUsage,
    ::testing::Values(
        UsageCase{"no table", {"--history", "r.sqlite"}, "--history needs one of --counts, --sessions and --events"},
        UsageCase{"two tables", {"--history", "r.sqlite", "--counts", "--events"},
                  "--history prints one of --counts, --sessions and --events, not more"},
        UsageCase{"with --watch", {"--history", "r.sqlite", "--counts", "--watch"},
                  "--history reads a recording; it cannot --watch a roster"},
        UsageCase{"with a roster argument", {"--history", "r.sqlite", "--counts", "a.xml"},
                  "--history reads a recording, not the roster 'a.xml'"},
        UsageCase{"with two arguments", {"--history", "r.sqlite", "--counts", "a.xml", "b.xml"}, "extra argument 'b.xml'"},
        UsageCase{"both formats", {"--history", "r.sqlite", "--sessions", "--json", "--csv"},
                  "--json and --csv are two formats; give one"},
        UsageCase{"no recording named", {"--counts", "--history"}, "option '--history' needs a value"},
        UsageCase{"a time that isn't one", {"--history", "r.sqlite", "--counts", "--since", "yesterday"},
                  "--since and --until take a time such as 2026-12-24T18:00, 2026-12-24 or 24h, not 'yesterday'"},
        UsageCase{"a date that doesn't exist", {"--history", "r.sqlite", "--counts", "--until", "2026-02-30"},
                  "--since and --until take a time such as 2026-12-24T18:00, 2026-12-24 or 24h, not '2026-02-30'"},
        UsageCase{"until before since", {"--history", "r.sqlite", "--counts", "--since", "2026-12-24", "--until", "2026-12-23"},
                  "--until is before --since"},
        UsageCase{"a table without --history", {"--counts", "a.xml"}, "--counts is for --history"},
        UsageCase{"a filter without --history", {"--watch", "--since", "1h", "a.xml"}, "--since is for --history"},
        UsageCase{"--csv without --history", {"--csv", "a.xml"}, "--csv is for --history"},
        UsageCase{"--record with --history", {"--history", "r.sqlite", "--counts", "--record", "w.sqlite"},
                  "--record is for --watch; --history only reads"},
        UsageCase{"--interval with --history", {"--history", "r.sqlite", "--events", "--interval", "3"},
                  "--interval is for --watch, not --history"}));

struct RefusedCase {
    const char* name;
    // Puts something at the path it is given, or leaves it missing.
    std::function<void(const fs::path&)> make;
    std::string says;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class DumpHistoryRefused : public ::testing::TestWithParam<RefusedCase> {};

// One line naming the file, exit 1, nothing printed, the folder as it was.
TEST_P(DumpHistoryRefused, InOneLineLeavingTheFileAlone)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "rec.sqlite";
    GetParam().make(file);
    // Taken after the row has made its file, so that any difference found later comes from the
    // dump.
    const auto before = folderBytes(dir.path());
    // The roster filter goes with every row but decides only the last, where the recording is
    // sound and empty; the others fail on the file itself.
    const ProgramRun run = runDump({"--history", file.string(), "--counts", "--roster", "a.xml"});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vardello-dump: " + file.string() + ": ")) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of whole databases on a
    // failure.
    EXPECT_TRUE(folderBytes(dir.path()) == before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumpHistoryRefused,
    ::testing::Values(
        RefusedCase{"a missing file", [](const fs::path&) {}, "no such recording"},
        RefusedCase{"a text file",
                    [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "time,count\n1,2\n"; },
                    "not an SQLite database"},
        RefusedCase{"a damaged recording",
                    [](const fs::path& p) {
                        writeKnownRecording(p);
                        std::string bytes = bytesOf(p);
                        // Guards the fill below, which writes up to byte 4096 and would run past
                        // the end of a shorter string.
                        ASSERT_GT(bytes.size(), 4096u);
                        // The first 100 bytes are SQLite's file header and stay as they were, so
                        // the file still passes for a database. What follows on the first page
                        // belongs to the schema, and overwriting it makes the recording damaged
                        // instead of foreign.
                        std::fill(bytes.begin() + 100, bytes.begin() + 4096, '\xA5');
                        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
                    },
                    "damaged"},
        RefusedCase{"a roster not recorded", [](const fs::path& p) { follow::testing::openStore(p.string()); },
                    "no roster 'a.xml' in this recording"}));

// Written while a recorder holds the file: the reader sees every whole load so far.
TEST(DumpHistoryBesideRecorder, ReadsWhatIsRecordedSoFar)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "rec.sqlite";
    // Stays open to the end of the test, so both dumps read while the recorder still has the file.
    auto store = follow::testing::openStore(file.string());
    ASSERT_FALSE(store.record(goodLoad("a.xml", 0, {"Alena"})));
    const ProgramRun first = runDump({"--history", file.string(), "--counts"});
    ASSERT_EQ(first.exitStatus(), 0) << first.err;
    // Two line breaks are the header and one load; after the second load there must be three.
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2) << first.out;
    // Recording again after the first dump also shows that the reader left nothing behind that
    // stops the recorder.
    ASSERT_FALSE(store.record(goodLoad("a.xml", 5, {"Alena", "Bob"})));
    const ProgramRun second = runDump({"--history", file.string(), "--counts"});
    ASSERT_EQ(second.exitStatus(), 0) << second.err;
    EXPECT_EQ(std::count(second.out.begin(), second.out.end(), '\n'), 3) << second.out;
}

} // namespace
