// vardello-dump as a user runs it: a child process, its standard output, its
// standard error and its exit status.

#include "DumpRun.h"
#include "Captions.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dumptests {
namespace {

using nlohmann::json;
using testsupport::nameOfRow;
using testsupport::ScratchDir;
using testsupport::TempFile;

// Whole-object check: the output must parse as exactly one JSON value (the
// parser refuses anything after it) and equal the expected object.
struct JsonCase {
    const char* name;
    std::optional<std::string> xml; // none: a file that doesn't exist
    // 0 for a completed load and 1 for a failed one, even if the failed one has printed rows.
    int exitStatus;
    // Compared as a whole, so a missing or an additional key fails the case. The order of keys
    // plays no part here, as this json type sorts them;
    // KeepsItsKeysInTheirOrderWithTheNewOnesAfter looks at that.
    json expected;
    friend void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }
};

class DumpJson : public ::testing::TestWithParam<JsonCase> {};

// The object is demanded for failed loads too: failure and cause are then filled in, and what was
// read before the fault is still there.
TEST_P(DumpJson, PrintsOneObjectWithTheOutcome)
{
    const JsonCase& c = GetParam();
    // A fresh directory gives a name in which surely no roster exists. It and the file are locals
    // of the test, so they last until the child, which opens the path by name, has finished.
    const ScratchDir dir;
    // Building in place puts the TempFile straight into the optional, without needing to copy or
    // move it.
    const std::optional<TempFile> file = c.xml ? std::optional<TempFile>(std::in_place, *c.xml) : std::nullopt;
    const std::string path = file ? file->path() : (dir / "no-such-roster.xml").string();

    const ProgramRun run = runDump({"--json", path});
    EXPECT_EQ(run.exitStatus(), c.exitStatus) << run.err;
    json printed;
    // Parsing throws on malformed or surplus text, and going on with a null value would just bury
    // that under a second failure. The variable is declared outside because the macro's statement
    // has a scope of its own.
    ASSERT_NO_THROW(printed = json::parse(run.out)) << run.out;
    ASSERT_TRUE(printed.is_object()) << run.out;
    EXPECT_EQ(printed, c.expected) << printed.dump(2);
}

// `race` and `klass`: the numbers as the file gives them, null where the load didn't convert one.
json row(std::string name, std::string level, std::string zone, std::string map, std::string honor, int classPicture,
         int racePicture, json race, json klass)
{
    // Missing texts are empty strings, not null. Pictures are counted from 0 and the file's
    // numbers from 1, so race 2 with class 3 expects racePicture 1 and classPicture 2. The
    // pictures come class first, but the last two arguments race first.
    return {{"name", name},
            {"level", level},
            {"zone", zone},
            {"map", map},
            {"honor", honor},
            {"classPicture", classPicture},
            {"racePicture", racePicture},
            {"race", race},
            {"class", klass}};
}

// The header as the file holds it, without the labels' prefixes; null where the load didn't reach it.
json server(json name, json owner, json maxPlayers, json playersCount)
{
    // The parameters are json rather than strings so that a case can pass nullptr for an element
    // that wasn't reached.
    return {{"name", name}, {"owner", owner}, {"maxPlayers", maxPlayers}, {"playersCount", playersCount}};
}

// Even when nothing of the header was read, the object is there with its four keys, each null.
const json kNoServer = server(nullptr, nullptr, nullptr, nullptr);

// The general message for the failure key. The particular reason goes into cause, which the cases
// spell out literally.
const std::string kFailure(present::kFailureMessage);

// The second player's numbers differ from each other, race 11 and class 4, so swapped fields or
// pictures would show: they expect race picture 10 and class picture 3.
const std::string kTwoPlayers = R"(<?xml version="1.0" encoding="UTF-8"?>
<vardello>
  <servername>Stříbrný Průsmyk</servername>
  <owner>Vojtěch Řezníček</owner>
  <maxplayers>64</maxplayers>
  <players>
    <playerscount>2</playerscount>
    <player><name>Šárka</name><level>60</level><race>1</race><class>1</class>
      <zone>Údolí</zone><map>0</map><honor>15200</honor></player>
    <player><name>Ota</name><level>58</level><race>11</race><class>4</class>
      <zone>Bažiny</zone><map>1</map><honor>9870</honor></player>
  </players>
</vardello>
)";

// A text of 30,000 bytes as the file spells it and as it reads.
const struct LongText {
    // Nine bytes a round, as the tab is written as a four-byte character reference: 45,000 in the
    // end.
    std::string xml;
    // Six bytes a round, the letter Ř taking two, and 5000 rounds make the 30,000. Three of its
    // five characters, the quote, the tab and the backslash, need escaping in JSON.
    std::string text;
} kLongText = [] {
    // Both spellings grow in the same loop, so they can't drift apart, and calling the lambda on
    // the spot lets the finished pair be const.
    LongText l;
    for (int i = 0; i < 5000; ++i) {
        l.xml += "Ř\"&#9;\\x";
        l.text += "Ř\"\t\\x";
    }
    return l;
}();

// A load that stops on a player keeps that player's row and drops those after it. With race "7 "
// the class is already converted, so classPicture is 11, racePicture -1 and only race null; with
// class "0x" both numbers are null. The header stops at its first missing element: without an
// owner, the later fields stay null too. Malformed XML yields nothing, not even the server name
// before the fault. "$7FFFFFFF" is read as hexadecimal, 2147483647, which makes picture
// 2147483646.
INSTANTIATE_TEST_SUITE_P(
    Table, DumpJson,
    ::testing::Values(
        JsonCase{"two good players", kTwoPlayers, 0,
                 json{{"labels",
                       {"Název Serveru: Stříbrný Průsmyk", "Vlastník Serveru: Vojtěch Řezníček",
                        "Maximální počet hráčů: 64", "2"}},
                      {"rows",
                       {row("Šárka", "60", "Údolí", "0", "15200", 0, 0, 1, 1),
                        row("Ota", "58", "Bažiny", "1", "9870", 3, 10, 11, 4)}},
                      {"failure", nullptr},
                      {"cause", nullptr},
                      {"server", server("Stříbrný Průsmyk", "Vojtěch Řezníček", "64", "2")}}},
        JsonCase{"race not an integer in the second player",
                 R"(<r><servername>S</servername><owner>O</owner><maxplayers>8</maxplayers><players>
                    <playerscount>2</playerscount>
                    <player><name>A</name><race>2</race><class>3</class></player>
                    <player><name>B</name><level>9</level><race>7 </race><class>12</class></player>
                    <player><name>C</name><race>2</race><class>3</class></player></players></r>)",
                 1,
                 json{{"labels", {"Název Serveru: S", "Vlastník Serveru: O", "Maximální počet hráčů: 8", "2"}},
                      {"rows", {row("A", "", "", "", "", 2, 1, 2, 3), row("B", "9", "", "", "", 11, -1, nullptr, 12)}},
                      {"failure", kFailure},
                      {"cause", "player 2: race is not a number: \"7 \""},
                      {"server", server("S", "O", "8", "2")}}},
        JsonCase{"header ends at a missing owner, labels not reached stay unset",
                 "<r><servername>S</servername><players><player><race>1</race><class>1</class></player>"
                 "</players></r>",
                 0,
                 json{{"labels", {"Název Serveru: S", nullptr, nullptr, nullptr}},
                      {"rows", {row("", "", "", "", "", 0, 0, 1, 1)}},
                      {"failure", nullptr},
                      {"cause", nullptr},
                      {"server", server("S", nullptr, nullptr, nullptr)}}},
        JsonCase{"texts that need escaping",
                 "<r><servername>\"quoted\" \\ back/slash</servername><owner>a&#9;b&#10;c&#13;d</owner>"
                 "<maxplayers>&lt;64&gt; &amp; 😀</maxplayers><players><playerscount>\x7F</playerscount>"
                 "<player><name>Ř\"\\</name><race>1</race><class>1</class></player></players></r>",
                 0,
                 json{{"labels",
                       {"Název Serveru: \"quoted\" \\ back/slash", "Vlastník Serveru: a\tb\nc\rd",
                        "Maximální počet hráčů: <64> & 😀", "\x7F"}},
                      {"rows", {row("Ř\"\\", "", "", "", "", 0, 0, 1, 1)}},
                      {"failure", nullptr},
                      {"cause", nullptr},
                      {"server", server("\"quoted\" \\ back/slash", "a\tb\nc\rd", "<64> & 😀", "\x7F")}}},
        // Longer than the output writes into its buffer at once, with escapes all along.
        JsonCase{"a row of long texts",
                 "<r><servername>S</servername><players><player><name>" + kLongText.xml +
                     "</name><level>1</level><zone>" + kLongText.xml + "</zone><race>1</race><class>1</class>"
                     "</player></players></r>",
                 0,
                 json{{"labels", {"Název Serveru: S", nullptr, nullptr, nullptr}},
                      {"rows", {row(kLongText.text, "1", kLongText.text, "", "", 0, 0, 1, 1)}},
                      {"failure", nullptr},
                      {"cause", nullptr},
                      {"server", server("S", nullptr, nullptr, nullptr)}}},
        JsonCase{"no player at all", "<r><servername>S</servername><owner>O</owner><maxplayers>8</maxplayers></r>",
                 1,
                 json{{"labels", {"Název Serveru: S", "Vlastník Serveru: O", "Maximální počet hráčů: 8", nullptr}},
                      {"rows", json::array()},
                      {"failure", kFailure},
                      {"cause", "not a roster: no players element under the root"},
                      {"server", server("S", "O", "8", nullptr)}}},
        JsonCase{"class not an integer leaves both numbers null",
                 "<r><players><player><name>A</name><race>3</race><class>0x</class></player></players></r>", 1,
                 json{{"labels", {nullptr, nullptr, nullptr, nullptr}},
                      {"rows", {row("A", "", "", "", "", 0, -1, nullptr, nullptr)}},
                      {"failure", kFailure},
                      {"cause", "player 1: class is not a number: \"0x\""},
                      {"server", kNoServer}}},
        JsonCase{"numbers past the pictures are the file's",
                 "<r><players><player><race>-1</race><class>$7FFFFFFF</class></player></players></r>", 0,
                 json{{"labels", {nullptr, nullptr, nullptr, nullptr}},
                      {"rows", {row("", "", "", "", "", 2147483646, -2, -1, 2147483647)}},
                      {"failure", nullptr},
                      {"cause", nullptr},
                      {"server", kNoServer}}},
        JsonCase{"missing file", std::nullopt, 1,
                 json{{"labels", {nullptr, nullptr, nullptr, nullptr}},
                      {"rows", json::array()},
                      {"failure", kFailure},
                      {"cause", "no such file"},
                      {"server", kNoServer}}},
        JsonCase{"not well-formed", "<r><servername>S</r>", 1,
                 json{{"labels", {nullptr, nullptr, nullptr, nullptr}},
                      {"rows", json::array()},
                      {"failure", kFailure},
                      {"cause", "not well-formed XML at line 1, column 21: Opening and ending tag mismatch: servername line 1 and r"},
                      {"server", kNoServer}}}),
    nameOfRow);

TEST(DumpJsonOutput, OfManyRowsIsStillOneObjectInDocumentOrder)
{
    // Far more output than the tool holds back before writing.
    constexpr int kPlayers = 3000;
    // The count in the header is written by hand and must agree with kPlayers, as the label
    // expected below repeats it.
    std::string xml = "<r><servername>S</servername><owner>O</owner><maxplayers>M</maxplayers><players>"
                      "<playerscount>3000</playerscount>";
    json rows = json::array();
    // Input and expectation are made from the same index. For i = 12 the race is 2 and the class
    // 12, giving pictures 1 and 11; for i = 0 the class is 0 and its picture -1. The changing
    // numbers make a lost, doubled or swapped row visible.
    for (int i = 0; i < kPlayers; ++i) {
        const std::string n = std::to_string(i);
        xml += "<player><name>Hráč \"" + n + "\"</name><level>" + n + "</level><race>" + std::to_string(i % 11 + 1) +
               "</race><class>" + std::to_string(i % 13) + "</class><zone>Z" + n + "</zone><map>0</map><honor>" + n +
               "0</honor></player>";
        // Level and honor are expected as texts exactly as written, so the first player's honor is
        // "00" and not 0.
        rows.push_back(row("Hráč \"" + n + "\"", n, "Z" + n, "0", n + "0", i % 13 - 1, i % 11, i % 11 + 1, i % 13));
    }
    xml += "</players></r>";
    const TempFile file(xml);

    const ProgramRun run = runDump({"--json", file.path()});
    EXPECT_EQ(run.exitStatus(), 0) << run.err;
    json printed;
    ASSERT_NO_THROW(printed = json::parse(run.out));
    // Arrays are equal only with the same elements in the same order, which is what checks the
    // document order. The parentheses around the expected value keep the commas in its braces from
    // being taken for separators of the macro's arguments.
    EXPECT_EQ(printed,
              (json{{"labels", {"Název Serveru: S", "Vlastník Serveru: O", "Maximální počet hráčů: M", "3000"}},
                    {"rows", rows},
                    {"failure", nullptr},
                      {"cause", nullptr},
                    {"server", server("S", "O", "M", "3000")}}));
}

// The path of the sample roster, supplied by the build as a macro. The tests that use it rely on
// its contents, so changing the sample means changing their expectations.
const std::string kSample = VARDELLO_SAMPLE;

// It has to take ordered_json, which keeps keys as they were parsed; the plain json used elsewhere
// in these tests would return them alphabetically and hide a changed order.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// A reader that takes the keys by place still finds the old ones where they were; the roster's
// own data comes after them.
TEST(DumpJsonOutput, KeepsItsKeysInTheirOrderWithTheNewOnesAfter)
{
    const ProgramRun run = runDump({"--json", kSample});
    ASSERT_EQ(run.exitStatus(), 0) << run.err;
    const auto printed = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(keysOf(printed), (std::vector<std::string>{"labels", "rows", "failure", "cause", "server"}));
    // The first row stands for the others here; at() throws if the sample produced no rows, which
    // GoogleTest reports as a failure.
    EXPECT_EQ(keysOf(printed["rows"].at(0)), (std::vector<std::string>{"name", "level", "zone", "map", "honor",
                                                                        "classPicture", "racePicture", "race",
                                                                        "class"}));
    EXPECT_EQ(keysOf(printed["server"]), (std::vector<std::string>{"name", "owner", "maxPlayers", "playersCount"}));
}

// A final newline adds no empty line, so "a\nb\n" and "a\nb" both give two entries. A check on the
// result therefore can't tell whether the last line was ended.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(DumpText, ShowsTheSampleWithItsCzechLabels)
{
    const ProgramRun run = runDump({kSample});
    EXPECT_EQ(run.exitStatus(), 0) << run.err;
    const std::vector<std::string> printed = lines(run.out);
    // Four labels and twelve players make sixteen lines. It must be an ASSERT, since the indices
    // below go up to 15.
    ASSERT_EQ(printed.size(), 16U) << run.out;
    EXPECT_EQ(printed[0], "Label1: Název Serveru: Stříbrný Průsmyk");
    EXPECT_EQ(printed[1], "Label2: Vlastník Serveru: Vojtěch Řezníček");
    EXPECT_EQ(printed[2], "Label3: Maximální počet hráčů: 64");
    EXPECT_EQ(printed[3], "Label4: 12");
    EXPECT_EQ(printed[4], "Row: Šárka | Level: 60 | Zona: Údolí | Mapa: 0 | Honor: 15200 | class picture 0 | race picture 0");
    // Players start at index 4, so this is the eleventh of them.
    EXPECT_EQ(printed[14],
              "Row: Jiřina | Level: 51 | Zona: Mlžné pláně | Mapa: 1 | Honor: 10115 | class picture 10 | race picture 10");
    // The last player has no honor: an empty column, and no failure.
    EXPECT_EQ(printed[15], "Row: Ctibor | Level: 7 | Zona: Vesnice | Mapa: 0 | Honor:  | class picture 2 | race picture 3");
    // Reaching to the last line, this also rules out a closing "Message: " line, which a failed
    // load would print.
    for (std::size_t i = 4; i < printed.size(); ++i)
        EXPECT_TRUE(printed[i].starts_with("Row: ")) << printed[i];
}

// The player has no race, and that fails the load after the class was converted: class picture 0,
// race picture -1. The row is printed all the same. Labels that were never reached get no line,
// whereas the JSON form shows them as null.
TEST(DumpText, EndsWithTheMessageOfAFailedLoad)
{
    const TempFile file("<r><servername>S</servername><players><player><name>A</name><class>1</class></player>"
                        "</players></r>");
    const ProgramRun run = runDump({file.path()});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "Label1: Název Serveru: S\n"
                       "Row: A | Level:  | Zona:  | Mapa:  | Honor:  | class picture 0 | race picture -1\n"
                       "Message: Nepodařilo se načíst online hráče!\n");
}

// Writing to /dev/full fails as a full disk does. The sample itself loads well, so status 3 can
// come just from the output, and it must not be mistaken for the 0 of a good load.
TEST(DumpOutput, ThatCannotBeWrittenIsNotAGoodLoad)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    // "--" merely ends the options, which makes the second round the plain text form.
    for (const char* format : {"--json", "--"}) {
        const ProgramRun run = runDump({format, kSample}, "/dev/full");
        EXPECT_EQ(run.exitStatus(), 3) << format;
        EXPECT_NE(run.err, "") << format;
    }
}

// Every way the dump writes its output names why a write failed and ends with the status for it.
struct FullDiskCase {
    const char* name;
    // The last argument matters to the test as well: it tells the row with a failing load from the
    // rest.
    std::vector<std::string> args;
};

// Found by argument-dependent lookup, like the friend functions of the other cases, so it has to
// stay in the namespace of FullDiskCase.
void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class DumpOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(DumpOnAFullDisk, SaysWhyItCannotWriteAndEndsWithThree)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    const ProgramRun run = runDump(GetParam().args, "/dev/full");
    // This holds for the missing file too: its load alone would end with 1, but the failed write
    // takes precedence.
    EXPECT_EQ(run.exitStatus(), 3) << run.err;
    // The end is compared rather than the whole, because the row with the missing file reports the
    // load's cause first.
    EXPECT_TRUE(run.err.ends_with("vardello-dump: cannot write the output: No space left on device\n")) << run.err;
    // Counting newlines shows that the write error is reported once: one line as a rule, two where
    // the cause of the failed load precedes it. The row is recognised by its file's name, so
    // renaming that file in the table means renaming it here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), GetParam().args.back() == "nikde.xml" ? 2 : 1)
        << run.err;
}

// The watched row has to end by itself: the failed write must stop a run that would otherwise go
// on following the file. Help and version load nothing, so they show that their output is checked
// as well. "nikde.xml" is a relative name and must not exist where the tests run.
INSTANTIATE_TEST_SUITE_P(Table, DumpOnAFullDisk,
                         ::testing::Values(FullDiskCase{"text", {"--", kSample}},
                                           FullDiskCase{"json", {"--json", kSample}},
                                           FullDiskCase{"a failed load after its cause", {"nikde.xml"}},
                                           FullDiskCase{"watched records", {"--watch", "--json", kSample}},
                                           FullDiskCase{"help", {"--help"}},
                                           FullDiskCase{"version", {"--version"}}),
                         nameOfRow);

} // namespace
} // namespace dumptests
