// What one press of the load button leaves in the window: the header labels,
// the rows, and whether the failure message came up. Each roster is written to a
// file of its own and loaded the way the window loads it.

#include "LoadError.h"
#include "RecordingView.h"
#include "RowName.h"
#include "TempFile.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;
using testsupport::TempFile;

using Row = RecordingView::Row;
using Labels = std::array<std::optional<std::string>, 4>;

// What the labels show before the load, so that "unchanged" can be told from
// "set to the same text".
const std::array<std::string, 4> kEarlierLabels{"earlier Label1", "earlier Label2", "earlier Label3",
                                                "earlier Label4"};

// One player's field texts as they go into the XML. They are strings, not numbers, so that a case
// can put in a bad integer such as 7.0 or a piece of markup.
struct Player {
    std::string name, level, race, klass, zone, map, honor;
};

// The text goes in unescaped, and cases rely on that: a level with an empty b element between 5
// and 8 gets a real child element, and a name that closes and reopens its own tag makes two name
// elements. Text meant literally must arrive already escaped.
std::string field(std::string_view tag, std::string_view text)
{
    return "      <" + std::string(tag) + ">" + std::string(text) + "</" + std::string(tag) + ">\n";
}

// Writes all seven fields, empty ones included, so a case that needs a field to be absent spells
// its player out by hand. The element name can be changed, to show that a guest with a player's
// fields is read as a player.
std::string playerXml(const Player& p, std::string_view element = "player")
{
    return "    <" + std::string(element) + ">\n" + field("name", p.name) + field("level", p.level) +
           field("race", p.race) + field("class", p.klass) + field("zone", p.zone) + field("map", p.map) +
           field("honor", p.honor) + "    </" + std::string(element) + ">\n";
}

// Ota's race 2 and class 3 differ, so his row gives it away if the two pictures are swapped. Šárka
// and Eva have the same number in both, 1 and 11, the neighbours of the 0 and 12 that the picture
// cases try.
const Player kSarka{"Šárka", "60", "1", "1", "Údolí", "0", "15200"};
const Player kOta{"Ota", "58", "2", "3", "Bažiny", "1", "9870"};
const Player kEva{"Eva", "42", "11", "11", "Hvozd", "2", "4410"};

// A row holds the name, then level, zone, map and honor, then the class picture and the race
// picture. A picture index is the field's number less one: Ota's class 3 gives 2 and his race 2
// gives 1. Class comes before race here, the reverse of Player.
const Row kSarkaRow{"Šárka", {"60", "Údolí", "0", "15200"}, 0, 0};
const Row kOtaRow{"Ota", {"58", "Bažiny", "1", "9870"}, 2, 1};
const Row kEvaRow{"Eva", {"42", "Hvozd", "2", "4410"}, 10, 10};
// What is left of a player with no fields: the row is added with its empty texts, then the class
// can't be read and the load stops. The 0 for class and -1 for race are what a row holds before
// its pictures are set.
const Row kEmptyRow{"", {"", "", "", ""}, 0, -1};

const std::string kServerName = "  <servername>Stříbrný Průsmyk</servername>\n";
const std::string kOwner = "  <owner>Vojtěch Řezníček</owner>\n";
const std::string kMaxPlayers = "  <maxplayers>64</maxplayers>\n";
// Constants in one source file are initialised from top to bottom, so a string joined from others,
// as this one is, has to stay below them. Moved above, it would read strings that aren't
// constructed yet.
const std::string kHeader = kServerName + kOwner + kMaxPlayers;
// The fourth label takes this text as it stands. Many cases put fewer than three players after it
// and still expect a 3 there, so the number isn't checked against the rows.
const std::string kCount = "    <playerscount>3</playerscount>\n";
const std::string kThree = playerXml(kSarka) + playerXml(kOta) + playerXml(kEva);

// Leaves line breaks and indents between the elements, as a written file would have. Such blank
// text between players is passed over, while any other text there ends the load.
std::string players(std::string_view content)
{
    return "  <players>\n" + std::string(content) + "  </players>\n";
}

std::string roster(std::string_view content, std::string_view root = "vardello")
{
    // The root may carry attributes, such as an xmlns declaration. The start tag gets the whole
    // text and the end tag only the part before the first space; without a space find gives npos
    // and substr keeps the whole name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(root) + ">\n" + std::string(content) +
           "</" + std::string(root.substr(0, root.find(' '))) + ">\n";
}

// Every element of a roster given the prefix, comments and the declaration left alone.
std::string prefixed(std::string_view xml, std::string_view prefix)
{
    // Works character by character, without parsing: the prefix goes after each '<', or after the
    // slash of an end tag, so with v the start tag of owner becomes v:owner. Attributes stay as
    // they are, so an xmlns:v on the root still declares the prefix. The input should use '<' for
    // markup alone, since one before a name inside a comment would get a prefix too.
    std::string out;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        out += xml[i];
        // The length test keeps a '<' at the very end from reading past the view.
        if (xml[i] != '<' || i + 1 >= xml.size())
            continue;
        if (xml[i + 1] == '/') {
            out += '/';
            // The slash has just been copied, so the loop must step over it or it would come out
            // twice.
            ++i;
        } else if (xml[i + 1] == '!' || xml[i + 1] == '?') {
            continue;
        }
        out += std::string(prefix) + ":";
    }
    return out;
}

// The document type goes between the XML declaration and the root.
std::string withDoctype(const std::string& xml, std::string_view doctype)
{
    // Counts on the declaration line that roster() writes, and 3 is the length of its closing mark
    // and line break. Only text with that line may be passed in. One case uses this to define an
    // entity holding Ota's element; referenced before and after Šárka, it gives the rows Ota,
    // Šárka, Ota.
    const std::size_t afterDeclaration = xml.find("?>\n") + 3;
    return xml.substr(0, afterDeclaration) + std::string(doctype) + "\n" + xml.substr(afterDeclaration);
}

// The first three labels are a caption followed by the header value, the fourth is the bare
// playerscount text. The values repeat those in kHeader and kCount, so a change there has to be
// made here too.
const Labels kAllLabels{"Název Serveru: Stříbrný Průsmyk", "Vlastník Serveru: Vojtěch Řezníček",
                        "Maximální počet hráčů: 64", "3"};
// All four are none, which means that every label keeps its earlier text.
const Labels kNoLabels{};

// The header is read as servername, owner, maxplayers, playerscount, and stops at the first one
// that is missing or isn't plain text. So a root without owner expects firstLabels(1), though its
// maxplayers is there. That alone is no failure: the players are still read. The count must not go
// above 4, the size of the array.
Labels firstLabels(std::size_t count)
{
    Labels labels;
    for (std::size_t i = 0; i < count; ++i)
        labels[i] = kAllLabels[i];
    return labels;
}

// Takes the player by value, so the shared constants stay as they are and calls can be nested to
// change two fields of one copy, as the case with class "  +07" and race "$0A" does. The member
// pointer picks the field, so one helper serves all seven.
Player with(Player p, std::string Player::*member, std::string value)
{
    p.*member = std::move(value);
    return p;
}

// The sub-items count level 0, zone 1, map 2 and honor 3, so withRow(kOtaRow, 3, "") is Ota
// without honor. The at() call throws on an index outside the row instead of writing past it.
Row withRow(Row r, std::size_t subItem, std::string value)
{
    r.subItems.at(subItem) = std::move(value);
    return r;
}

struct OutcomeCase {
    const char* name;
    std::string xml;
    Labels labels; // none: the label keeps what it showed before the load
    // Not empty for many failing cases, because rows added before the failure stay in the list. A
    // bad class in the second player leaves two rows, a child element in that player's level only
    // one.
    std::vector<Row> rows;
    bool failure;
    friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }
};

RecordingView viewBeforeLoad(const std::string& fileName)
{
    RecordingView view(fileName);
    // Written straight into the members, not by way of the calls a load makes, so nothing of this
    // shows up in the log. LoadOfFileName relies on that when it compares the whole log.
    for (std::size_t i = 0; i < 4; ++i)
        view.labels[i] = kEarlierLabels[i];
    // Stands in no case's expected rows, so a load that doesn't clear the list is caught.
    view.rows.push_back(Row{"row of an earlier load", {"1", "2", "3", "4"}, 5, 6});
    return view;
}

void expectOutcome(const RecordingView& view, const Labels& labels, const std::vector<Row>& rows, bool failure)
{
    // A label expected as none is compared with its earlier text, so a load that overwrites it
    // with an empty text fails here.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(view.labels[i], labels[i].value_or(kEarlierLabels[i])) << "Label" << i + 1;
    EXPECT_EQ(view.rows, rows);
    if (failure) {
        // Exactly one message is expected; a second one for the same load fails the comparison.
        EXPECT_EQ(view.failures, std::vector<std::string>{std::string(kFailureMessage)});
        // Calling back() on an empty vector is undefined, so this check has to come first. When it
        // fails, ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(view.log.empty());
        EXPECT_EQ(view.log.back(), "failure") << "the load went on after its message";
    } else {
        EXPECT_TRUE(view.failures.empty());
    }
}

// Among its cases are the namespace rules. Under a root in a namespace the children are looked for
// in that same one, so unprefixed children of a v: root give no label and no row. Under a root in
// no namespace, a players element that declares one of its own is still read.
class LoadOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LoadOutcome, ShowsTheLabelsRowsAndMessageOfTheRoster)
{
    const OutcomeCase& c = GetParam();
    const TempFile file(c.xml);
    RecordingView view = viewBeforeLoad(file.path());
    loadInto(view);
    expectOutcome(view, c.labels, c.rows, c.failure);
}

// A roster fetched from the web is loaded from memory: every outcome is that of its file.
TEST_P(LoadOutcome, IsTheSameForTheBytesInMemory)
{
    const OutcomeCase& c = GetParam();
    // The name in the box is not what is read.
    RecordingView view = viewBeforeLoad("no-such-roster.xml");
    loadInto(view, c.xml);
    expectOutcome(view, c.labels, c.rows, c.failure);
}

// Rows keep the order of the players in the document.
const std::vector<Row> kThreeRows{kSarkaRow, kOtaRow, kEvaRow};

// Before the first player element, other children of players are skipped. After it, each sibling
// element is read as a player, so a late playerscount adds an empty row and then fails on its
// missing class, while a comment, CDATA section or non-blank text ends the load. Of two
// servername, players or name elements the first counts. The cut at 300 bytes leaves servername
// whole, yet no label is expected: a file that doesn't parse shows none of its content.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadOutcome,
    ::testing::Values(
        OutcomeCase{"three good players", roster(kHeader + players(kCount + kThree)), kAllLabels, kThreeRows,
                    false},
        OutcomeCase{"root of any name", roster(kHeader + players(kCount + kThree), "Server.Snapshot-2"),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"header in reverse order among other elements",
                    roster("  <motd>Vítejte</motd>\n" + players(kCount + kThree) + "  <uptime>5</uptime>\n" +
                           kMaxPlayers + kOwner + "  <!-- owner above -->\n" + kServerName),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"two servername children, the first counts",
                    roster(kServerName + "  <servername>Jiný</servername>\n" + kOwner + kMaxPlayers +
                           players(kCount + kThree)),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"two players elements, the first counts",
                    roster(kHeader + players(kCount + playerXml(kSarka)) +
                           players("    <playerscount>9</playerscount>\n" + playerXml(kOta))),
                    kAllLabels, {kSarkaRow}, false},
        OutcomeCase{"root without servername", roster(kOwner + kMaxPlayers + players(kCount + kThree)),
                    kNoLabels, kThreeRows, false},
        OutcomeCase{"root without owner", roster(kServerName + kMaxPlayers + players(kCount + kThree)),
                    firstLabels(1), kThreeRows, false},
        OutcomeCase{"root without maxplayers", roster(kServerName + kOwner + players(kCount + kThree)),
                    firstLabels(2), kThreeRows, false},
        OutcomeCase{"players without playerscount", roster(kHeader + players(kThree)), firstLabels(3),
                    kThreeRows, false},
        OutcomeCase{"playerscount after the last player is read as one more player",
                    roster(kHeader + players(kThree + kCount)), kAllLabels,
                    {kSarkaRow, kOtaRow, kEvaRow, kEmptyRow}, true},
        OutcomeCase{"playerscount among the players is read as a player",
                    roster(kHeader + players(playerXml(kSarka) + kCount + playerXml(kOta))), kAllLabels,
                    {kSarkaRow, kEmptyRow}, true},
        OutcomeCase{"playerscount read as a player holds a player's field, and is no count",
                    roster(kHeader + players(playerXml(kSarka) + "    <playerscount><name>3</name></playerscount>\n")),
                    firstLabels(3), {kSarkaRow, Row{"3", {"", "", "", ""}, 0, -1}}, true},
        OutcomeCase{"servername with a child element",
                    roster("  <servername>Stříbrný <b>Průsmyk</b></servername>\n" + kOwner + kMaxPlayers +
                           players(kCount + kThree)),
                    kNoLabels, kThreeRows, false},
        OutcomeCase{"owner with a comment in it",
                    roster(kServerName + "  <owner>Vojtěch<!-- a -->Řezníček</owner>\n" + kMaxPlayers +
                           players(kCount + kThree)),
                    firstLabels(1), kThreeRows, false},
        OutcomeCase{"maxplayers with a child element",
                    roster(kServerName + kOwner + "  <maxplayers><n>64</n></maxplayers>\n" +
                           players(kCount + kThree)),
                    firstLabels(2), kThreeRows, false},
        OutcomeCase{"playerscount with a comment in it",
                    roster(kHeader + players("    <playerscount>3<!-- of 64 --></playerscount>\n" + kThree)),
                    firstLabels(3), kThreeRows, false},
        OutcomeCase{"header values as written, spaces and CDATA kept",
                    roster("  <servername> Stříbrný </servername>\n"
                           "  <owner><![CDATA[<Vojtěch & syn>]]></owner>\n"
                           "  <maxplayers>0x40</maxplayers>\n" +
                           players("    <playerscount/>\n" + playerXml(kSarka))),
                    Labels{"Název Serveru:  Stříbrný ", "Vlastník Serveru: <Vojtěch & syn>",
                           "Maximální počet hráčů: 0x40", ""},
                    {kSarkaRow}, false},
        OutcomeCase{"root without players", roster(kHeader), firstLabels(3), {}, true},
        OutcomeCase{"players with only playerscount", roster(kHeader + players(kCount)), kAllLabels, {}, true},
        OutcomeCase{"empty players", roster(kHeader + "  <players/>\n"), firstLabels(3), {}, true},
        OutcomeCase{"players that hold other elements but no player",
                    roster(kHeader + players(kCount + "    <spectator><name>Ota</name></spectator>\n")),
                    kAllLabels, {}, true},
        OutcomeCase{"children before the first player are skipped",
                    roster(kHeader + players("    <note>x</note>\n    <!-- c -->\n    <?gen 1?>\n    stray text\n"
                                             "    <![CDATA[x]]>\n" +
                                             kCount + kThree)),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"player field with a child element",
                    roster(kHeader + players(kCount + playerXml(kSarka) + playerXml(with(kOta, &Player::level,
                                                                                        "5<b/>8")) +
                                             playerXml(kEva))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"player field with a comment in it",
                    roster(kHeader + players(kCount + playerXml(kSarka) +
                                             playerXml(with(kOta, &Player::zone, "Baž<!-- x -->iny")) +
                                             playerXml(kEva))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"first player's name with a child element",
                    roster(kHeader + players(kCount + playerXml(with(kSarka, &Player::name, "<b>Šárka</b>")))),
                    kAllLabels, {}, true},
        OutcomeCase{"class not an integer",
                    roster(kHeader + players(kCount + playerXml(kSarka) +
                                             playerXml(with(kOta, &Player::klass, "7.0")) + playerXml(kEva))),
                    kAllLabels, {kSarkaRow, Row{"Ota", {"58", "Bažiny", "1", "9870"}, 0, -1}}, true},
        OutcomeCase{"race not an integer",
                    roster(kHeader + players(kCount + playerXml(kSarka) +
                                             playerXml(with(kOta, &Player::race, "1e3")) + playerXml(kEva))),
                    kAllLabels, {kSarkaRow, Row{"Ota", {"58", "Bažiny", "1", "9870"}, 2, -1}}, true},
        OutcomeCase{"class and race in the other integer forms",
                    roster(kHeader + players(kCount + playerXml(with(with(kOta, &Player::klass, "  +07"),
                                                                     &Player::race, "$0A")))),
                    kAllLabels, {Row{"Ota", {"58", "Bažiny", "1", "9870"}, 6, 9}}, false},
        OutcomeCase{"class 0 and class 12 get no picture, the load goes on",
                    roster(kHeader + players(kCount + playerXml(with(kSarka, &Player::klass, "0")) +
                                             playerXml(with(kOta, &Player::klass, "12")) + playerXml(kEva))),
                    kAllLabels,
                    {Row{"Šárka", {"60", "Údolí", "0", "15200"}, -1, 0},
                     Row{"Ota", {"58", "Bažiny", "1", "9870"}, 11, 1}, kEvaRow},
                    false},
        OutcomeCase{"race 0 and race 12 get no picture, the load goes on",
                    roster(kHeader + players(kCount + playerXml(with(kSarka, &Player::race, "0")) +
                                             playerXml(with(kOta, &Player::race, "12")))),
                    kAllLabels,
                    {Row{"Šárka", {"60", "Údolí", "0", "15200"}, 0, -1},
                     Row{"Ota", {"58", "Bažiny", "1", "9870"}, 2, 11}},
                    false},
        OutcomeCase{"comment after the first player",
                    roster(kHeader + players(kCount + playerXml(kSarka) + "    <!-- Ota left -->\n" +
                                             playerXml(kOta))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"processing instruction after the first player",
                    roster(kHeader + players(kCount + playerXml(kSarka) + "    <?server pause?>\n" +
                                             playerXml(kOta))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"CDATA section after the first player",
                    roster(kHeader + players(kCount + playerXml(kSarka) + "    <![CDATA[Ota]]>\n" +
                                             playerXml(kOta))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"non-blank text after the first player",
                    roster(kHeader + players(kCount + playerXml(kSarka) + "    Ota\n" + playerXml(kOta))),
                    kAllLabels, {kSarkaRow}, true},
        OutcomeCase{"comment after the last player",
                    roster(kHeader + players(kCount + kThree + "    <!-- end -->\n")), kAllLabels, kThreeRows,
                    true},
        OutcomeCase{"element of another name after the first player",
                    roster(kHeader + players(kCount + playerXml(kSarka) +
                                             "    <spectator><name>Host</name></spectator>\n" + playerXml(kOta))),
                    kAllLabels, {kSarkaRow, Row{"Host", {"", "", "", ""}, 0, -1}}, true},
        OutcomeCase{"element of another name with every field is read as a player",
                    roster(kHeader + players(kCount + playerXml(kSarka) + playerXml(kOta, "guest"))), kAllLabels,
                    {kSarkaRow, kOtaRow}, false},
        OutcomeCase{"player without honor",
                    roster(kHeader + players(kCount +
                                             "    <player><name>Ota</name><level>58</level><race>2</race>"
                                             "<class>3</class><zone>Bažiny</zone><map>1</map></player>\n")),
                    kAllLabels, {withRow(kOtaRow, 3, "")}, false},
        OutcomeCase{"player with only class and race",
                    roster(kHeader + players(kCount + "    <player><race>2</race><class>3</class></player>\n")),
                    kAllLabels, {Row{"", {"", "", "", ""}, 2, 1}}, false},
        OutcomeCase{"player fields in any order and among other elements",
                    roster(kHeader + players(kCount +
                                             "    <player><honor>9870</honor><map>1</map><guild>G</guild>"
                                             "<zone>Bažiny</zone><class>3</class><race>2</race>"
                                             "<level>58</level><name>Ota</name></player>\n")),
                    kAllLabels, {kOtaRow}, false},
        OutcomeCase{"player field given twice, the first counts",
                    roster(kHeader + players(kCount + playerXml(with(kOta, &Player::name, "Ota</name><name>Bo")))),
                    kAllLabels, {kOtaRow}, false},
        OutcomeCase{"empty name, white-space-only name and no name",
                    roster(kHeader + players(kCount + playerXml(with(kSarka, &Player::name, "")) +
                                             playerXml(with(kOta, &Player::name, " \n\t ")) +
                                             "    <player><level>42</level><race>11</race><class>11</class>"
                                             "<zone>Hvozd</zone><map>2</map><honor>4410</honor></player>\n")),
                    kAllLabels,
                    {Row{"", {"60", "Údolí", "0", "15200"}, 0, 0}, Row{"", {"58", "Bažiny", "1", "9870"}, 2, 1},
                     Row{"", {"42", "Hvozd", "2", "4410"}, 10, 10}},
                    false},
        OutcomeCase{"field texts shown as written",
                    roster(kHeader +
                           players(kCount + playerXml(with(with(kOta, &Player::name, "<![CDATA[<Ota & Bo>]]>"),
                                                           &Player::zone, " Baž&#x69;ny &amp; les ")))),
                    kAllLabels, {Row{"<Ota & Bo>", {"58", " Bažiny & les ", "1", "9870"}, 2, 1}}, false},
        OutcomeCase{"default namespace",
                    roster(kHeader + players(kCount + kThree), R"(vardello xmlns="urn:vardello:roster")"),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"prefixed root with prefixed children",
                    prefixed(roster(kHeader + players(kCount + kThree), R"(vardello xmlns:v="urn:vardello")"),
                             "v"),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"prefixed root whose children have no prefix",
                    roster(kHeader + players(kCount + kThree), R"(v:vardello xmlns:v="urn:vardello")"), kNoLabels,
                    {}, true},
        OutcomeCase{"players in another namespace than the root",
                    roster(kHeader + R"(  <players xmlns="urn:other">)" "\n" + kCount + kThree + "  </players>\n",
                           R"(vardello xmlns="urn:vardello")"),
                    firstLabels(3), {}, true},
        OutcomeCase{"players in a namespace under a root in none",
                    roster(kHeader + R"(  <players xmlns="urn:vardello">)" "\n" + kCount + kThree + "  </players>\n"),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"players written by an internal entity, referenced twice",
                    withDoctype(roster(kHeader + players(kCount + "&ota;" + playerXml(kSarka) + "&ota;"),
                                       R"(vardello xmlns="urn:vardello")"),
                                "<!DOCTYPE vardello [<!ENTITY ota \"" + playerXml(kOta) + "\">]>"),
                    kAllLabels, {kOtaRow, kSarkaRow, kOtaRow}, false},
        OutcomeCase{"not validated against its document type",
                    withDoctype(roster(kHeader + players(kCount + kThree)),
                                "<!DOCTYPE other [<!ELEMENT other EMPTY><!ATTLIST player id ID #REQUIRED>]>"),
                    kAllLabels, kThreeRows, false},
        OutcomeCase{"not well-formed", roster(kHeader + players(kCount + kThree)).substr(0, 300), kNoLabels, {},
                    true},
        OutcomeCase{"empty file", "", kNoLabels, {}, true},
        OutcomeCase{"white space only", "\n  \n", kNoLabels, {}, true}),
    nameOfRow);

// A load that the file names can't get going: the list is empty, the labels
// keep their texts, and the message is the only thing that happened.
struct FileNameCase {
    const char* name;
    // The macros must expand to string literals, since the cases join them with the literal beside
    // them. The sample's name with one space added must fail, so a load that trimmed the name
    // would be caught.
    std::string fileName;
    friend void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }
};

class LoadOfFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(LoadOfFileName, ShowsTheMessageAndAnEmptyList)
{
    RecordingView view = viewBeforeLoad(GetParam().fileName);
    loadInto(view);
    expectOutcome(view, kNoLabels, {}, true);
    // Compares the whole log, so even a label written with its old text, or a row added and taken
    // away again, would fail the test.
    EXPECT_EQ(view.log, (std::vector<std::string>{"clear", "failure"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadOfFileName,
    ::testing::Values(FileNameCase{"empty file name", ""},
                      FileNameCase{"missing file", ROSTER_TEST_DATA "/no-such-roster.xml"},
                      FileNameCase{"file in a missing folder", ROSTER_TEST_DATA "/no-such-folder/vardello.xml"},
                      FileNameCase{"folder", ROSTER_TEST_DATA},
                      FileNameCase{"name with a space after an existing file's",
                                   VARDELLO_SAMPLE " "}),
    nameOfRow);

// The window's preset name is a bare file name, so it must mean the file in
// the working folder.
TEST(LoadOfRelativeName, ReadsTheFileInTheWorkingFolder)
{
    const TempFile file(roster(kHeader + players(kCount + kThree)));
    const std::filesystem::path path(file.path());
    // Has to be set up before loadInto and last until it is done: the view gets the bare file
    // name, which leads to the file only from this folder.
    const testsupport::WorkingFolder inFolder(path.parent_path());

    RecordingView view(path.filename().string());
    loadInto(view);
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.rows, kThreeRows);
}

TEST(LoadOfSample, ReadsTheSampleThroughItsFolderName)
{
    // The same sample the last row above misses by one space, so that row
    // fails for the name alone.
    RecordingView view(VARDELLO_SAMPLE);
    loadInto(view);
    EXPECT_TRUE(view.failures.empty());
    // This text and the 12 rows below are those of the sample file, so a change to its server name
    // or number of players must be repeated here.
    EXPECT_EQ(view.labels[0], "Název Serveru: Stříbrný Průsmyk");
    EXPECT_EQ(view.rows.size(), 12U);
}

// A second load into the same window and document: the list is rebuilt, but a
// label the second load doesn't reach keeps what the first one wrote.
struct SecondLoadCase {
    const char* name;
    std::string secondXml;
    Labels labels; // none: the first file's text
    std::vector<Row> rows;
    friend void PrintTo(const SecondLoadCase& c, std::ostream* out) { *out << c.name; }
};

// Each of the second file's four values differs from the first file's, such as 8 against 64 for
// maxplayers, so a label that was kept can be told from one that was written again.
const std::string kSecondServer = "  <servername>Druhý</servername>\n";
const std::string kSecondOwner = "  <owner>Bo</owner>\n";
const std::string kSecondMax = "  <maxplayers>8</maxplayers>\n";
// One player against the first file's three, so rows left over from the first load would show.
const std::string kSecondPlayers = players("    <playerscount>1</playerscount>\n" + playerXml(kOta));
const Labels kSecondLabels{"Název Serveru: Druhý", "Vlastník Serveru: Bo", "Maximální počet hráčů: 8", "1"};

// The counterpart of firstLabels for the second file, but none means something else here: the
// label keeps the first file's text, not the earlier one. secondLabels(1) stands for the new
// server name above the first file's owner, limit and count.
Labels secondLabels(std::size_t count)
{
    Labels labels;
    for (std::size_t i = 0; i < count; ++i)
        labels[i] = kSecondLabels[i];
    return labels;
}

class SecondLoad : public ::testing::TestWithParam<SecondLoadCase> {};

TEST_P(SecondLoad, KeepsTheLabelsItDoesNotReach)
{
    const SecondLoadCase& c = GetParam();
    const TempFile first(roster(kHeader + players(kCount + kThree)));
    const TempFile second(c.secondXml);
    RecordingView view(first.path());
    loadInto(view);
    // The rest of the test means nothing unless the first load filled the window completely, so it
    // ends here if that went wrong.
    ASSERT_EQ(view.labels, kAllLabels);
    ASSERT_EQ(view.rows, kThreeRows);

    // The same view is used again with only its file name changed, so whatever the first load left
    // in it carries over.
    view.file = second.path();
    loadInto(view);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(view.labels[i], c.labels[i] ? c.labels[i] : kAllLabels[i]) << "Label" << i + 1;
    EXPECT_EQ(view.rows, c.rows);
}

// Labels and rows can end up from different files. Without a servername the second load writes no
// label at all, though its owner is there, and still replaces the rows. A second file that doesn't
// parse empties the list and leaves the first file's labels standing.
INSTANTIATE_TEST_SUITE_P(
    Table, SecondLoad,
    ::testing::Values(
        SecondLoadCase{"complete second file",
                       roster(kSecondServer + kSecondOwner + kSecondMax + kSecondPlayers), kSecondLabels, {kOtaRow}},
        SecondLoadCase{"second file without servername", roster(kSecondOwner + kSecondMax + kSecondPlayers),
                       Labels{}, {kOtaRow}},
        SecondLoadCase{"second file without owner", roster(kSecondServer + kSecondMax + kSecondPlayers),
                       secondLabels(1), {kOtaRow}},
        SecondLoadCase{"second file without maxplayers", roster(kSecondServer + kSecondOwner + kSecondPlayers),
                       secondLabels(2), {kOtaRow}},
        SecondLoadCase{"second file without playerscount",
                       roster(kSecondServer + kSecondOwner + kSecondMax + players(playerXml(kOta))),
                       secondLabels(3), {kOtaRow}},
        SecondLoadCase{"second file not well-formed", "<vardello><servername>Druhý</servername>", Labels{}, {}}),
    nameOfRow);

TEST(FailedLoad, ClearsTheListAndShowsTheMessageWithItsCause)
{
    RecordingView view = viewBeforeLoad("");
    // Builds a failed result straight from an error, without reading a roster, as for a fetch that
    // ended before there were any bytes.
    const LoadResult load = RosterReader::failed(LoadError("HTTP status 404 Not Found", LoadFailure::NotFound));
    // Showing a ready-made failure must leave the same log as a load that fails on its file name:
    // the list is cleared before the message comes up.
    view.show(load);
    expectOutcome(view, {}, {}, true);
    EXPECT_EQ(load.failureKind(), LoadFailure::NotFound);
    EXPECT_EQ(load.failureCause(), "HTTP status 404 Not Found");
    EXPECT_EQ(view.log, (std::vector<std::string>{"clear", "failure"}));
}

TEST(LoadRosterList, IsClearedAtTheStartOfEveryLoad)
{
    const TempFile file(roster(kHeader + players(kCount + kThree)));
    RecordingView view(file.path());
    loadInto(view);
    // Loading the same file again would give six rows if the list weren't cleared first.
    loadInto(view);
    EXPECT_EQ(view.rows, kThreeRows) << "the second load of the same file added to the first one's rows";

    // The view still holds three rows at this point, so the empty list below shows that a load
    // clears it even when there is nothing to read.
    view.file = ROSTER_TEST_DATA "/no-such-roster.xml";
    loadInto(view);
    EXPECT_TRUE(view.rows.empty());
}

// The order in which a load drives the window: the list cleared first, every
// label before the first row, each row filled caption, sub-items, class, race,
// and nothing after the message.
struct OrderCase {
    const char* name;
    std::string xml;
    std::vector<std::string> log;
    friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

// Lets the expected logs be written as a chain: clear, four labels and two filled rows come to 1 +
// 4 + 8 + 8 = 21 entries. The left side is taken by value, so the shared constants aren't changed.
// A braced list can't be an operand, which is why the cases name the vector type. Both operands
// belong to std, so the operator is found only by ordinary lookup from inside this namespace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four sub-items are level, zone, map and honor. Class and race come last because they are the
// two that can fail once the row is there.
const std::vector<std::string> kFilledRow{"row", "caption", "subitem", "subitem", "subitem", "subitem", "class",
                                          "race"};
const std::vector<std::string> kFourLabels{"label1", "label2", "label3", "label4"};

class LoadOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LoadOrder, DrivesTheWindowInOrder)
{
    const TempFile file(GetParam().xml);
    // Starts without the earlier labels and rows, since only the log is compared here.
    RecordingView view(file.path());
    loadInto(view);
    EXPECT_EQ(view.log, GetParam().log);
}

// A field that holds markup fails before its row is added, even honor, the last one, so the log
// goes from the labels straight to the failure. A bad number fails only after the row and its
// texts are in. Header elements placed after the players still give their labels first, so the
// order of the calls doesn't follow the order in the document.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadOrder,
    ::testing::Values(
        OrderCase{"two good players", roster(kHeader + players(kCount + playerXml(kSarka) + playerXml(kOta))),
                  std::vector<std::string>{"clear"} + kFourLabels + kFilledRow + kFilledRow},
        OrderCase{"header ends at a missing owner",
                  roster(kServerName + kMaxPlayers + players(kCount + playerXml(kSarka))),
                  std::vector<std::string>{"clear", "label1"} + kFilledRow},
        OrderCase{"header elements after the players",
                  roster(players(kCount + playerXml(kSarka)) + kHeader),
                  std::vector<std::string>{"clear"} + kFourLabels + kFilledRow},
        OrderCase{"class that fails stops before the class picture",
                  roster(kHeader + players(kCount + playerXml(kSarka) + playerXml(with(kOta, &Player::klass, "")))),
                  std::vector<std::string>{"clear"} + kFourLabels + kFilledRow +
                      std::vector<std::string>{"row", "caption", "subitem", "subitem", "subitem", "subitem",
                                               "failure"}},
        OrderCase{"race that fails stops after the class picture",
                  roster(kHeader + players(kCount + playerXml(with(kOta, &Player::race, "x"))) ),
                  std::vector<std::string>{"clear"} + kFourLabels +
                      std::vector<std::string>{"row", "caption", "subitem", "subitem", "subitem", "subitem", "class",
                                               "failure"}},
        OrderCase{"field that fails adds no row",
                  roster(kHeader + players(kCount + playerXml(with(kOta, &Player::honor, "<b/>")))),
                  std::vector<std::string>{"clear"} + kFourLabels + std::vector<std::string>{"failure"}},
        OrderCase{"no player", roster(kHeader), std::vector<std::string>{"clear", "label1", "label2", "label3",
                                                                          "failure"}}),
    nameOfRow);

} // namespace
} // namespace roster::testing
