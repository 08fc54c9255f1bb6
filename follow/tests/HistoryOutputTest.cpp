/*
 * Records four known loads into a scratch file and checks the text the history writer makes of
 * them, as CSV and as JSON lines. The fixture fills the file before each test, then opens a fresh
 * reader for each table it writes and joins the pieces handed to the sink into one string. The
 * expected rows follow from those four loads, so a change to one load shifts several tables at
 * once. A parameterised suite on the same fixture narrows the tables by roster, player and time
 * range.
 */
#include "HistoryOutput.h"
#include "LocalZone.h"
#include "RecordingFixture.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace follow {
namespace {

using namespace follow::testing;

// A recording whose names need every kind of quoting: two rosters, a failure between two good
// loads, players who leave and join at once. Times are 18:00:SS local (+01:00).
class KnownRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingStore store = openStore(path_);
        // A result that tests true is an error, hence ASSERT_FALSE. A fatal failure in SetUp also
        // keeps GoogleTest from running the test body on a half-filled file.
        ASSERT_FALSE(store.record(goodLoad("a,b.xml", 10, {"Alena", "Novák, Jan", "\"Bob\" the builder"})));
        ASSERT_FALSE(store.record(goodLoad("b", 15, {"Alena"})));
        // This failure ends no session: the two players missing from the load at 30 get 18:00:30
        // as the time they left, not 18:00:20.
        ASSERT_FALSE(store.record(failedLoad("a,b.xml", 20, "player 1: class is not a number: \"x\"")));
        // The literal is split after \xff because a hex escape takes in all hex digits that
        // follow, and b, a and d are hex digits.
        ASSERT_FALSE(store.record(goodLoad("a,b.xml", 30, {"Alena", "two\nlines", "\xff" "bad"})));
    }

    std::string written(HistoryTable table, HistoryFormat format, const RecordFilter& filter = {})
    {
        RecordingReader reader = openReader(path_);
        std::string out;
        const auto error = HistoryOutput(format).write(reader, filter, table, [&](std::string_view piece) {
            out += piece;
            return true;
        });
        EXPECT_FALSE(error) << error->message;
        return out;
    }

    // Members are built in this order, before SetUp runs: path_ is made from dir_, so it has to
    // stay below it.
    LocalZone zone_{kPrague};
    testsupport::ScratchDir dir_;
    std::string path_ = dir_ / "rec.sqlite";
};

TEST_F(KnownRecording, CountsAsCsv)
{
    EXPECT_EQ(written(HistoryTable::Counts, HistoryFormat::Csv),
              "time,roster,modified,count,failure\r\n"
              "2026-12-24T18:00:10+01:00,\"a,b.xml\",2026-12-24T18:00:09+01:00,3,\r\n"
              "2026-12-24T18:00:15+01:00,b,2026-12-24T18:00:14+01:00,1,\r\n"
              "2026-12-24T18:00:20+01:00,\"a,b.xml\",,,\"player 1: class is not a number: \"\"x\"\"\"\r\n"
              "2026-12-24T18:00:30+01:00,\"a,b.xml\",2026-12-24T18:00:29+01:00,3,\r\n");
}

// Sessions come in the order they began, across rosters, and an empty last field means the player
// is still there. The line break in a name stays a bare \n inside the quotes, while rows end in
// \r\n.
TEST_F(KnownRecording, SessionsAsCsvQuoteCommasQuotesAndLineBreaksAndKeepOtherBytes)
{
    EXPECT_EQ(written(HistoryTable::Sessions, HistoryFormat::Csv),
              "roster,name,joined,left\r\n"
              "\"a,b.xml\",Alena,2026-12-24T18:00:10+01:00,\r\n"
              "\"a,b.xml\",\"Novák, Jan\",2026-12-24T18:00:10+01:00,2026-12-24T18:00:30+01:00\r\n"
              "\"a,b.xml\",\"\"\"Bob\"\" the builder\",2026-12-24T18:00:10+01:00,2026-12-24T18:00:30+01:00\r\n"
              "b,Alena,2026-12-24T18:00:15+01:00,\r\n"
              "\"a,b.xml\",\"two\nlines\",2026-12-24T18:00:30+01:00,\r\n"
              "\"a,b.xml\",\xff" "bad,2026-12-24T18:00:30+01:00,\r\n");
}

// Events are the differences between one good load of a roster and its next. From 10 to 30 two
// names go and two come, while Alena is in both and gets no row. The failure has a row with no
// name, and its cause fills the last column.
TEST_F(KnownRecording, EventsAsCsvPutWhoLeftBeforeWhoJoined)
{
    EXPECT_EQ(written(HistoryTable::Events, HistoryFormat::Csv),
              "time,roster,name,event,cause\r\n"
              "2026-12-24T18:00:10+01:00,\"a,b.xml\",Alena,joined,\r\n"
              "2026-12-24T18:00:10+01:00,\"a,b.xml\",\"Novák, Jan\",joined,\r\n"
              "2026-12-24T18:00:10+01:00,\"a,b.xml\",\"\"\"Bob\"\" the builder\",joined,\r\n"
              "2026-12-24T18:00:15+01:00,b,Alena,joined,\r\n"
              "2026-12-24T18:00:20+01:00,\"a,b.xml\",,failed,\"player 1: class is not a number: \"\"x\"\"\"\r\n"
              "2026-12-24T18:00:30+01:00,\"a,b.xml\",\"Novák, Jan\",left,\r\n"
              "2026-12-24T18:00:30+01:00,\"a,b.xml\",\"\"\"Bob\"\" the builder\",left,\r\n"
              "2026-12-24T18:00:30+01:00,\"a,b.xml\",\"two\nlines\",joined,\r\n"
              "2026-12-24T18:00:30+01:00,\"a,b.xml\",\xff" "bad,joined,\r\n");
}

TEST_F(KnownRecording, JsonLinesAreValidJsonWithNonUtf8AsTheReplacementCharacter)
{
    const std::string counts = written(HistoryTable::Counts, HistoryFormat::JsonLines);
    EXPECT_EQ(counts,
              R"({"time": "2026-12-24T18:00:10+01:00", "roster": "a,b.xml", "modified": "2026-12-24T18:00:09+01:00", "count": 3, "failure": null})" "\n"
              R"({"time": "2026-12-24T18:00:15+01:00", "roster": "b", "modified": "2026-12-24T18:00:14+01:00", "count": 1, "failure": null})" "\n"
              R"({"time": "2026-12-24T18:00:20+01:00", "roster": "a,b.xml", "modified": null, "count": null, "failure": "player 1: class is not a number: \"x\""})" "\n"
              R"({"time": "2026-12-24T18:00:30+01:00", "roster": "a,b.xml", "modified": "2026-12-24T18:00:29+01:00", "count": 3, "failure": null})" "\n");

    const std::string sessions = written(HistoryTable::Sessions, HistoryFormat::JsonLines);
    std::vector<nlohmann::json> lines;
    std::istringstream in(sessions);
    // getline cuts at each \n, so the line break in a name has to be written as an escape; a raw
    // one would split the object and make the parse throw.
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line)); // throws on a line that is not JSON
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2]["name"], "\"Bob\" the builder");
    EXPECT_EQ(lines[2]["left"], "2026-12-24T18:00:30+01:00");
    EXPECT_TRUE(lines[0]["left"].is_null());
    EXPECT_EQ(lines[4]["name"], "two\nlines");
    // The byte FF cannot occur in UTF-8, so JSON gets U+FFFD, the bytes EF BF BD, where CSV keeps
    // the byte itself.
    EXPECT_EQ(lines[5]["name"], "\xEF\xBF\xBD" "bad");

    const std::string events = written(HistoryTable::Events, HistoryFormat::JsonLines);
    std::istringstream eventLines(events);
    std::vector<std::string> texts;
    for (std::string line; std::getline(eventLines, line);)
        texts.push_back(line);
    // Four joined at 10 and 15, one failure, then two left and two joined at 30.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[4], R"({"time": "2026-12-24T18:00:20+01:00", "roster": "a,b.xml", "name": null, "event": "failed", "cause": "player 1: class is not a number: \"x\""})");
    EXPECT_EQ(texts[5], R"({"time": "2026-12-24T18:00:30+01:00", "roster": "a,b.xml", "name": "Novák, Jan", "event": "left", "cause": null})");
}

// What passes each filter, as the CSV lines after the header.
struct FilterCase {
    const char* name;
    RecordFilter filter;
    HistoryTable table;
    std::vector<std::string> lines;
    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

// KnownRecording already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FilteredHistory : public KnownRecording, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilteredHistory, HoldsWhatPasses)
{
    const FilterCase& c = GetParam();
    const std::string text = written(c.table, HistoryFormat::Csv, c.filter);
    std::vector<std::string> lines;
    std::size_t start = text.find("\r\n") + 2;
    // Splits at \r\n and not at \n, so the row of the name with a line break stays whole.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(lines, c.lines);
}

constexpr const char* kT10 = "2026-12-24T18:00:10+01:00";

// For counts and events a range includes its start and leaves out its end: since 15 until 30 keeps
// the rows at 15 and 20 and drops those at 30. Sessions pass when they overlap the range. No load
// falls between 25 and 26, yet the four sessions begun at 10 and 15 pass, two still open and two
// ending at 30. Since 30, an end at exactly 30 still overlaps, so all six pass. As an SQL LIKE
// pattern, a% would match a,b.xml; here it matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FilteredHistory,
    ::testing::Values(
        FilterCase{"a roster's counts", {.roster = "b"}, HistoryTable::Counts,
                   {"2026-12-24T18:00:15+01:00,b,2026-12-24T18:00:14+01:00,1,"}},
        FilterCase{"counts since a moment include it", {.since = at(20)}, HistoryTable::Counts,
                   {"2026-12-24T18:00:20+01:00,\"a,b.xml\",,,\"player 1: class is not a number: \"\"x\"\"\"",
                    "2026-12-24T18:00:30+01:00,\"a,b.xml\",2026-12-24T18:00:29+01:00,3,"}},
        FilterCase{"counts until a moment leave it out", {.until = at(15)}, HistoryTable::Counts,
                   {std::string(kT10) + ",\"a,b.xml\",2026-12-24T18:00:09+01:00,3,"}},
        FilterCase{"a player's sessions on every roster", {.player = "Alena"}, HistoryTable::Sessions,
                   {std::string("\"a,b.xml\",Alena,") + kT10 + ",", "b,Alena,2026-12-24T18:00:15+01:00,"}},
        FilterCase{"a player's sessions on one roster", {.roster = "b", .player = "Alena"}, HistoryTable::Sessions,
                   {"b,Alena,2026-12-24T18:00:15+01:00,"}},
        FilterCase{"sessions that overlap a range, whenever they began", {.since = at(25), .until = at(26)},
                   HistoryTable::Sessions,
                   {std::string("\"a,b.xml\",Alena,") + kT10 + ",",
                    std::string("\"a,b.xml\",\"Novák, Jan\",") + kT10 + ",2026-12-24T18:00:30+01:00",
                    std::string("\"a,b.xml\",\"\"\"Bob\"\" the builder\",") + kT10 + ",2026-12-24T18:00:30+01:00",
                    "b,Alena,2026-12-24T18:00:15+01:00,"}},
        FilterCase{"a session that ended at the range's start overlaps it", {.since = at(30)}, HistoryTable::Sessions,
                   {std::string("\"a,b.xml\",Alena,") + kT10 + ",",
                    std::string("\"a,b.xml\",\"Novák, Jan\",") + kT10 + ",2026-12-24T18:00:30+01:00",
                    std::string("\"a,b.xml\",\"\"\"Bob\"\" the builder\",") + kT10 + ",2026-12-24T18:00:30+01:00",
                    "b,Alena,2026-12-24T18:00:15+01:00,",
                    "\"a,b.xml\",\"two\nlines\",2026-12-24T18:00:30+01:00,",
                    "\"a,b.xml\",\xff" "bad,2026-12-24T18:00:30+01:00,"}},
        FilterCase{"a player's events leave failures out", {.player = "Novák, Jan"}, HistoryTable::Events,
                   {std::string(kT10) + ",\"a,b.xml\",\"Novák, Jan\",joined,",
                    "2026-12-24T18:00:30+01:00,\"a,b.xml\",\"Novák, Jan\",left,"}},
        FilterCase{"events in a range", {.since = at(15), .until = at(30)}, HistoryTable::Events,
                   {"2026-12-24T18:00:15+01:00,b,Alena,joined,",
                    "2026-12-24T18:00:20+01:00,\"a,b.xml\",,failed,\"player 1: class is not a number: \"\"x\"\"\""}},
        FilterCase{"a roster that was never recorded", {.roster = "c"}, HistoryTable::Events, {}},
        FilterCase{"a roster's name is matched as bytes, not as a pattern", {.roster = "a%"}, HistoryTable::Counts, {}}),
    testsupport::nameOfRow);

TEST_F(KnownRecording, ASinkThatRefusesEndsTheWriting)
{
    // Enough rows for several pieces.
    {
        // Adds to the file SetUp has filled; the inner block ends the store's life before the
        // reader opens. The roster's one player stays the same, so it is the counts table that
        // grows.
        RecordingStore store = openStore(path_);
        for (int i = 0; i < 3000; ++i)
            ASSERT_FALSE(store.record(goodLoad("b", 100 + i, {"Alena"})));
    }
    RecordingReader reader = openReader(path_);
    int pieces = 0;
    EXPECT_FALSE(HistoryOutput(HistoryFormat::Csv).write(reader, {}, HistoryTable::Counts, [&](std::string_view) {
        ++pieces;
        return false;
    }));
    // The sink is not called again once it has refused, and the refusal is not reported as an
    // error. With a table that fits one piece, this count would be 1 even if the answer were
    // ignored.
    EXPECT_EQ(pieces, 1);
}

} // namespace
} // namespace follow
