/*
 * Checks the text that Prometheus reads, from the escaping of one label value up to whole
 * expositions, and how recordLoad folds successive loads into the state behind that text. Table
 * rows start from one sample roster, change what they are about, and look for exact lines in the
 * output. Whole texts also go through promtool, so a format error fails a test even where no
 * expected line names it. The recordLoad test works on the struct alone and renders nothing.
 */
#include "MetricsExposition.h"
#include "Promtool.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace dumpmetrics {
namespace {

// Splits at line feeds and nowhere else, so a raw carriage return stays inside its line. A final
// line feed adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a sample with value 1 is not mistaken for one with value 10.
bool hasLine(const std::string& text, const std::string& line)
{
    const auto lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The exposition format's reading of a label value, to show that what was escaped reads back.
std::string unescape(std::string_view escaped)
{
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // A backslash with nothing after it is kept as it is, which also keeps the read below
        // inside the view.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        // Taking both characters of a pair keeps the scan in step: two backslashes and an n read
        // back as a backslash and an n, not as a line feed.
        const char next = escaped[++i];
        out += next == 'n' ? '\n' : next;
    }
    return out;
}

// A roster after a good load, the starting point of most tests here. Its player counts differ (2
// listed, 3 reported, 50 allowed), so a swapped field shows. One time has milliseconds and the
// other is a whole second, which covers both ways a timestamp is written. The expected lines below
// repeat these numbers, so a change here has to be made there too.
RosterMetrics hvozd()
{
    RosterMetrics r;
    r.roster = "servers/hvozd.xml";
    r.up = true;
    r.players = 2;
    r.playersReported = 3;
    r.playerLimit = 50;
    r.rosterModifiedMs = 1'766'595'852'123;
    r.lastLoadMs = 1'766'595'853'000;
    r.loadsOk = 7;
    r.loadsFailed = 2;
    r.joins = 5;
    r.leaves = 3;
    r.online = {"Šárka", "Ota"};
    return r;
}

struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string escaped;
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }
};

class LabelValue : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LabelValue, IsEscapedAsTheFormatRequires)
{
    EXPECT_EQ(escapeLabelValue(GetParam().bytes), GetParam().escaped);
}

// An invalid byte becomes two backslashes, an x and two hex digits, so a reader of the format sees
// a single backslash before the x. Bytes are replaced one by one: a three-byte sequence cut after
// e6 97 gives two such groups, and the x behind it stays. The literal "a\x80" "b" is split because
// b is a hex digit and would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelValue,
    ::testing::Values(
        EscapeCase{"plain text as it is", "roster.xml", "roster.xml"},
        EscapeCase{"empty", "", ""},
        EscapeCase{"backslash doubled", "a\\b", "a\\\\b"},
        EscapeCase{"double quote escaped", "say \"hi\"", "say \\\"hi\\\""},
        EscapeCase{"line feed as \\n", "a\nb", "a\\nb"},
        EscapeCase{"carriage return and tab stay", "a\r\tb", "a\r\tb"},
        EscapeCase{"braces, commas and equals stay", "a},b=\"", "a},b=\\\""},
        EscapeCase{"two- three- and four-byte UTF-8 stay", "Šárka 日本 😀", "Šárka 日本 😀"},
        EscapeCase{"a stray continuation byte as \\xHH", "a\x80" "b", "a\\\\x80b"},
        EscapeCase{"Latin-1 bytes as \\xHH each", "\xe9t\xe9", "\\\\xe9t\\\\xe9"},
        EscapeCase{"a cut sequence at the end", "ok\xc5", "ok\\\\xc5"},
        EscapeCase{"a cut three-byte sequence before ASCII", "\xe6\x97" "x", "\\\\xe6\\\\x97x"},
        EscapeCase{"an overlong slash", "\xc0\xaf", "\\\\xc0\\\\xaf"},
        EscapeCase{"an overlong three-byte form", "\xe0\x80\xaf", "\\\\xe0\\\\x80\\\\xaf"},
        EscapeCase{"a surrogate encoded", "\xed\xa0\x80", "\\\\xed\\\\xa0\\\\x80"},
        EscapeCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\\\xf4\\\\x90\\\\x80\\\\x80"},
        EscapeCase{"the last code point stays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        EscapeCase{"a NUL byte stays, as the format allows", std::string("a\0b", 3), std::string("a\0b", 3)}),
    testsupport::nameOfRow);

TEST(LabelValue, ValidUtf8ReadsBackAsGiven)
{
    // The first name holds both a real line feed and a backslash followed by n, which have to stay
    // apart after escaping and reading back. Others end in backslashes, where a missed doubling
    // would swallow what follows.
    for (const std::string name : {"a\\\"\n\\n\"", "\\\\\\", "\"\"", "x\\", "Novák \"Kladivo\"\n2"})
        EXPECT_EQ(unescape(escapeLabelValue(name)), name) << name;
}

struct SeriesCase {
    const char* name;
    RosterMetrics roster;
    ExpositionOptions options;
    // Whole lines, value included, that have to be in the text.
    std::vector<std::string> present;
    std::vector<std::string> absent; // prefixes of lines that must not be there
    friend void PrintTo(const SeriesCase& c, std::ostream* out) { *out << c.name; }
};

// Works on its own copy, so a row can state its one difference from the sample roster in place.
RosterMetrics with(RosterMetrics r, auto change)
{
    change(r);
    return r;
}

class ExpositionSeries : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(ExpositionSeries, ShowTheRosterAsItStands)
{
    const SeriesCase& c = GetParam();
    const std::string text = exposition({c.roster}, c.options);
    for (const std::string& line : c.present)
        EXPECT_TRUE(hasLine(text, line)) << "missing: " << line << "\nin:\n" << text;
    // rfind from position 0 can match at the start of the line and nowhere else, so it gives 0 for
    // a line that begins with the prefix and npos for others. Values don't matter here: a series
    // counts as present whatever it says.
    for (const std::string& prefix : c.absent)
        for (const std::string& line : linesOf(text))
            EXPECT_NE(line.rfind(prefix, 0), 0u) << "unexpected: " << line;
    EXPECT_TRUE(promtoolAccepts({"check", "metrics"}, text)) << text;
}

// Times are kept in milliseconds and written in seconds without trailing zeros: 1766595853000
// becomes 1766595853, -1500 becomes -1.5, and 1000007 becomes 1000.007, where the zeros after the
// point have to survive. An unset optional leaves its series out, while a counter that never moved
// is still written as 0. A name listed twice gives one sample of 2, since two samples with equal
// labels would be a duplicate series.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpositionSeries,
    ::testing::Values(
        SeriesCase{"every series of a good load",
                   hvozd(),
                   {},
                   {"vardello_up{roster=\"servers/hvozd.xml\"} 1", "vardello_players{roster=\"servers/hvozd.xml\"} 2",
                    "vardello_players_reported{roster=\"servers/hvozd.xml\"} 3",
                    "vardello_player_limit{roster=\"servers/hvozd.xml\"} 50",
                    "vardello_roster_modified_timestamp_seconds{roster=\"servers/hvozd.xml\"} 1766595852.123",
                    "vardello_last_load_timestamp_seconds{roster=\"servers/hvozd.xml\"} 1766595853",
                    "vardello_loads_total{roster=\"servers/hvozd.xml\",result=\"ok\"} 7",
                    "vardello_loads_total{roster=\"servers/hvozd.xml\",result=\"failed\"} 2",
                    "vardello_joins_total{roster=\"servers/hvozd.xml\"} 5",
                    "vardello_leaves_total{roster=\"servers/hvozd.xml\"} 3",
                    "# TYPE vardello_loads_total counter", "# TYPE vardello_players gauge"},
                   {"vardello_player_online"}},
        SeriesCase{"the players only when asked",
                   hvozd(),
                   {.players = true},
                   {"vardello_player_online{roster=\"servers/hvozd.xml\",name=\"Šárka\"} 1",
                    "vardello_player_online{roster=\"servers/hvozd.xml\",name=\"Ota\"} 1",
                    "# TYPE vardello_player_online gauge"},
                   {}},
        SeriesCase{"a name twice is one series counting both",
                   with(hvozd(), [](RosterMetrics& r) { r.online = {"Ota", "Ivo", "Ota"}; }),
                   {.players = true},
                   {"vardello_player_online{roster=\"servers/hvozd.xml\",name=\"Ota\"} 2",
                    "vardello_player_online{roster=\"servers/hvozd.xml\",name=\"Ivo\"} 1"},
                   {}},
        SeriesCase{"counts that are no integer leave their series out",
                   with(hvozd(), [](RosterMetrics& r) { r.playersReported.reset(); r.playerLimit.reset(); }),
                   {},
                   {"vardello_players{roster=\"servers/hvozd.xml\"} 2"},
                   {"vardello_players_reported{", "vardello_player_limit{"}},
        SeriesCase{"before any load: down, no times, zero counters",
                   with(RosterMetrics{}, [](RosterMetrics& r) { r.roster = "later.xml"; }),
                   {.players = true},
                   {"vardello_up{roster=\"later.xml\"} 0", "vardello_players{roster=\"later.xml\"} 0",
                    "vardello_loads_total{roster=\"later.xml\",result=\"ok\"} 0",
                    "vardello_loads_total{roster=\"later.xml\",result=\"failed\"} 0"},
                   {"vardello_roster_modified_timestamp_seconds{", "vardello_last_load_timestamp_seconds{",
                    "vardello_player_online{"}},
        SeriesCase{"a time before 1970 and one with leading zeros in its fraction",
                   with(hvozd(), [](RosterMetrics& r) { r.rosterModifiedMs = -1'500; r.lastLoadMs = 1'000'007; }),
                   {},
                   {"vardello_roster_modified_timestamp_seconds{roster=\"servers/hvozd.xml\"} -1.5",
                    "vardello_last_load_timestamp_seconds{roster=\"servers/hvozd.xml\"} 1000.007"},
                   {}},
        SeriesCase{"negative and huge counts as the roster states them",
                   with(hvozd(), [](RosterMetrics& r) { r.playersReported = -4; r.playerLimit = INT64_MAX; }),
                   {},
                   {"vardello_players_reported{roster=\"servers/hvozd.xml\"} -4",
                    "vardello_player_limit{roster=\"servers/hvozd.xml\"} 9223372036854775807"},
                   {}}),
    testsupport::nameOfRow);

TEST(Exposition, HostileNamesStillPassPromtool)
{
    std::vector<RosterMetrics> rosters;
    for (const std::string name :
         {"a\"b", "back\\slash", "line\nfeed", "}{,=", "# HELP vardello_up x", "\xff\xfe latin-1 \xe9", "", " ",
          "trailing\\", "cr\r", "tab\t", "😀", "x\"} 1\nvardello_up{roster=\"y"}) {
        // The rosters differ in name alone, so each one has to end up as a series of its own.
        RosterMetrics r = hvozd();
        r.roster = name;
        r.online = {"\"", "\\", "\n", "\xc3", "Novák", "a\"} 9\n", "#"};
        rosters.push_back(r);
    }
    const std::string text = exposition(rosters, {.players = true});
    EXPECT_TRUE(promtoolAccepts({"check", "metrics"}, text)) << text;
    // One series per roster for each family, however the names try to break out of their quotes.
    const auto lines = linesOf(text);
    // Unescaped, the last name would close its label and start a second vardello_up line, giving
    // 14 lines for the 13 rosters.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("vardello_up{", 0) == 0; }),
              static_cast<std::ptrdiff_t>(rosters.size()));
}

TEST(Exposition, ARosterNamedTwiceIsExportedOnceAsTheFirstStands)
{
    RosterMetrics first = hvozd();
    RosterMetrics second = hvozd();
    second.players = 9;
    // Different bytes that read alike once escaped are the same series as well.
    RosterMetrics invalid = hvozd();
    // The single byte ff is invalid UTF-8 and is escaped to the same text as the four characters
    // backslash, x, f, f of the next roster. Duplicates therefore have to be found by the escaped
    // name, not by the raw bytes.
    invalid.roster = "\xff";
    RosterMetrics literal = hvozd();
    literal.roster = "\\xff";
    const std::string text = exposition({first, second, invalid, literal});
    EXPECT_TRUE(promtoolAccepts({"check", "metrics"}, text)) << text;
    EXPECT_TRUE(hasLine(text, "vardello_players{roster=\"servers/hvozd.xml\"} 2")) << text;
    EXPECT_FALSE(hasLine(text, "vardello_players{roster=\"servers/hvozd.xml\"} 9")) << text;
    const auto lines = linesOf(text);
    // Four rosters go in and two series come out: the first hvozd.xml, and one for the two names
    // that escape alike.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("vardello_up{", 0) == 0; }), 2);
}

TEST(Exposition, FamiliesKeepTheirSeriesTogetherInTheRostersOrder)
{
    // The names are given against the alphabet, b.xml before a.xml, so sorted output would fail.
    RosterMetrics a = hvozd();
    a.roster = "b.xml";
    RosterMetrics b = hvozd();
    b.roster = "a.xml";
    const auto lines = linesOf(exposition({a, b}));
    // A line that isn't there gets the index one past the last, so a missing line fails the checks
    // below instead of passing unseen.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("vardello_up{roster=\"b.xml\"} 1"), at("vardello_up{roster=\"a.xml\"} 1"));
    // The next family's header has to follow directly on the last vardello_up sample, with no
    // stray line between them.
    EXPECT_EQ(at("vardello_up{roster=\"a.xml\"} 1") + 1, at("# HELP vardello_players Players listed by the last good load of the roster."));
}

TEST(RecordLoad, AFailedLoadKeepsWhatTheLastGoodOneShowed)
{
    RosterMetrics metrics;
    metrics.roster = "roster.xml";
    LoadForMetrics good;
    good.ok = true;
    good.atMs = 1'000;
    good.rosterModifiedMs = 900;
    good.names = {"Ota", "Šárka", "Ota"};
    good.playersReported = 3;
    good.playerLimit = 10;
    good.joined = 3;
    recordLoad(metrics, good);

    // ok keeps its default, which recordLoad counts as a failure. The names and joins are set all
    // the same, to show that a failed load's contents are not taken over.
    LoadForMetrics failed;
    failed.atMs = 2'000;
    failed.names = {"ignored"};
    failed.joined = 7;
    recordLoad(metrics, failed);
    EXPECT_FALSE(metrics.up);
    // The time of the last load moves on with a failed one too, unlike the roster's own
    // modification time below.
    EXPECT_EQ(metrics.lastLoadMs, 2'000);
    // Players counts list entries, not distinct names: Ota is listed twice and counts twice.
    EXPECT_EQ(metrics.players, 3);
    EXPECT_EQ(metrics.online, good.names);
    EXPECT_EQ(metrics.playersReported, 3);
    EXPECT_EQ(metrics.playerLimit, 10);
    EXPECT_EQ(metrics.rosterModifiedMs, 900);
    EXPECT_EQ(metrics.joins, 3u);
    EXPECT_EQ(metrics.loadsOk, 1u);
    EXPECT_EQ(metrics.loadsFailed, 1u);

    LoadForMetrics next;
    next.ok = true;
    next.atMs = 3'000;
    next.names = {"Ivo"};
    next.joined = 1;
    next.left = 3;
    recordLoad(metrics, next);
    EXPECT_TRUE(metrics.up);
    EXPECT_EQ(metrics.players, 1);
    // Counts the roster no longer states as integers go with it, and so does an unknown time.
    EXPECT_EQ(metrics.playersReported, std::nullopt);
    EXPECT_EQ(metrics.playerLimit, std::nullopt);
    EXPECT_EQ(metrics.rosterModifiedMs, std::nullopt);
    // 3 joins from the first load and 1 from this one; the 7 of the failed load never went in.
    EXPECT_EQ(metrics.joins, 4u);
    EXPECT_EQ(metrics.leaves, 3u);
    EXPECT_EQ(metrics.loadsOk, 2u);
}

} // namespace
} // namespace dumpmetrics
