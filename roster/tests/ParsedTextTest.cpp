// Text as the parser hands it to the lookups: white space between elements
// gone, adjacent character data in one piece, internal entities expanded,
// CDATA kept apart, and every encoding arriving as UTF-8.

#include "Document.h"
#include "LoadError.h"
#include "RowName.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;
using testsupport::utf16be;
using testsupport::utf16le;

struct ParsedTextCase {
    const char* name;
    std::string xml;
    std::optional<std::string> text; // the root's text; none: reading it fails
    // GoogleTest calls this to print a parameter. Without it a failure would show the raw bytes of
    // the struct in place of the row's name.
    friend void PrintTo(const ParsedTextCase& c, std::ostream* out) { *out << c.name; }
};

class ParsedText : public ::testing::TestWithParam<ParsedTextCase> {};

// The document is opened outside the check for a throw, so a row without text still has to parse:
// it is the lookup of the root's text that must fail, not the opening.
TEST_P(ParsedText, ReachesTheLookupAsOnePieceOrFails)
{
    const ParsedTextCase& c = GetParam();
    Document document;
    document.openBytes(c.xml);
    if (!c.text) {
        EXPECT_THROW(static_cast<void>(document.text(document.root())), LoadError);
        // Leaves before the comparison below, which reads the optional and needs it to hold a
        // value.
        return;
    }
    EXPECT_EQ(document.text(document.root()), *c.text);
}

// Builds the long rows. The one with references is 14 bytes × 4000 in the document and 5 × 4000
// once they are resolved; the one without is 12 bytes × 20000.
std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The rows turn on what starts a new piece. References and entities of plain text join the text
// around them, while CDATA, a comment or an element ends a piece, and a root left with two pieces
// fails. White space alone next to CDATA is dropped, so the padded CDATA row gives one piece, yet
// blanks in the same run as a reference stay. The long rows matter because a parser may deliver
// one run of text over several callbacks, which must be put together again.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsedText,
    ::testing::Values(
        ParsedTextCase{"predefined entities join the text around them",
                       "<v>Ota &amp; Bo &lt;&gt;&quot;&apos;!</v>", "Ota & Bo <>\"'!"},
        ParsedTextCase{"hexadecimal character reference", "<v>&#x10C;ech</v>", "Čech"},
        ParsedTextCase{"decimal character reference", "<v>&#268;ech</v>", "Čech"},
        ParsedTextCase{"references at both ends", "<v>&amp;x&#x10C;</v>", "&xČ"},
        ParsedTextCase{"white space around a reference is kept", "<v> &amp; </v>", " & "},
        ParsedTextCase{"long value with many references stays one piece",
                       "<v>" + repeated("ab&amp;&#x10C;", 4000) + "</v>", repeated("ab&Č", 4000)},
        ParsedTextCase{"long value with no references stays one piece",
                       "<v>" + repeated("Stříbrný ", 20000) + "</v>", repeated("Stříbrný ", 20000)},
        ParsedTextCase{"internal entity expands into the text",
                       R"(<!DOCTYPE v [<!ENTITY srv "Stříbrný">]><v>&srv; Průsmyk</v>)", "Stříbrný Průsmyk"},
        ParsedTextCase{"internal entity as the whole value", R"(<!DOCTYPE v [<!ENTITY n "64">]><v>&n;</v>)",
                       "64"},
        ParsedTextCase{"entity that refers to another",
                       R"(<!DOCTYPE v [<!ENTITY b "y"><!ENTITY a "x&b;z">]><v>&a;&a;</v>)", "xyzxyz"},
        ParsedTextCase{"entity holding a character reference",
                       R"(<!DOCTYPE v [<!ENTITY c "&#x10C;ech">]><v>&c;y</v>)", "Čechy"},
        ParsedTextCase{"entity holding an element gives a child element",
                       R"(<!DOCTYPE v [<!ENTITY b "<b/>">]><v>x&b;</v>)", std::nullopt},
        ParsedTextCase{"entity holding a comment splits the text",
                       R"(<!DOCTYPE v [<!ENTITY c "a<!--x-->b">]><v>&c;</v>)", std::nullopt},
        ParsedTextCase{"CDATA between white space", "<v>\n  <![CDATA[ x ]]>\n</v>", " x "},
        ParsedTextCase{"CDATA of white space only is kept", "<v><![CDATA[  ]]></v>", "  "},
        ParsedTextCase{"CDATA keeps references as written", "<v><![CDATA[&amp;&#x10C;]]></v>", "&amp;&#x10C;"},
        ParsedTextCase{"text next to CDATA is two pieces", "<v>a<![CDATA[b]]></v>", std::nullopt},
        ParsedTextCase{"reference next to CDATA is two pieces", "<v><![CDATA[b]]>&amp;</v>", std::nullopt},
        ParsedTextCase{"entity next to CDATA is two pieces",
                       R"(<!DOCTYPE v [<!ENTITY n "64">]><v>&n;<![CDATA[b]]></v>)", std::nullopt}),
    nameOfRow);

// The sample has three runs of white space, before, between and after the two elements, with tabs
// and both kinds of line end. Were they kept, the walk would meet five children and not two.
TEST(ParsedWhiteSpace, BetweenElementsLeavesNoNode)
{
    Document document;
    document.openBytes("<r>\n\t<a>1</a>\r\n  <b>2</b>  \n</r>");
    const XmlTree& tree = document.tree();
    std::vector<NodeKind> kinds;
    std::vector<std::string> names;
    // Walks all the children of the root, whatever their kind, so a stray text node would show up
    // in the lists.
    for (NodeId child = tree.firstChild(document.root()); child != kNoNode; child = tree.nextSibling(child)) {
        kinds.push_back(tree.kind(child));
        names.push_back(tree.name(child).qualified);
    }
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Element, NodeKind::Element}));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// Six letters that sit at different bytes in the two Central European code
// pages, so reading one code page as the other shows.
constexpr std::string_view kLetters = "ŠťŽřŮľ";
// Written as escapes because this source is UTF-8, where the letters themselves would come out as
// two bytes each.
constexpr std::string_view kLettersWindows1250 = "\x8A\x9D\x8E\xF8\xD9\xBE";
// Š, ť, Ž and ľ have other bytes here than in windows-1250, and they are what shows a mix-up; ř
// and Ů are F8 and D9 in both.
constexpr std::string_view kLettersLatin2 = "\xA9\xBB\xAE\xF8\xD9\xB5";

// Only writes the encoding's name into the declaration and converts nothing: the letters must
// already be in that encoding. The markup is ASCII, which has the same bytes in UTF-8 and both
// code pages. For UTF-16 the whole result is converted afterwards, declaration included.
std::string declared(std::string_view encoding, std::string_view letters)
{
    return R"(<?xml version="1.0" encoding=")" + std::string(encoding) + R"("?><v>)" + std::string(letters) +
           "</v>";
}

// Holds no expected text, since every row must arrive as the same six letters.
struct EncodingCase {
    const char* name;
    std::string bytes;
    friend void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }
};

class ParsedEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ParsedEncoding, ReachesTheTreeAsUtf8)
{
    Document document;
    document.openBytes(GetParam().bytes);
    // The element's name is checked as well as its text, so the markup too must have been decoded,
    // which in UTF-16 takes two bytes a character.
    EXPECT_EQ(document.tree().name(document.root()).qualified, "v");
    EXPECT_EQ(document.text(document.root()), kLetters);
}

// The UTF-16 rows begin with a byte order mark because the name UTF-16 in a declaration doesn't
// tell which byte comes first. In the last row the references give Unicode numbers whatever the
// declared encoding: &#x160; is Š, though windows-1250 stores that letter as 8A.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsedEncoding,
    ::testing::Values(
        EncodingCase{"UTF-8 without BOM or declaration", "<v>" + std::string(kLetters) + "</v>"},
        EncodingCase{"UTF-8 declared", declared("UTF-8", kLetters)},
        EncodingCase{"UTF-8 with BOM", "\xEF\xBB\xBF" + declared("UTF-8", kLetters)},
        EncodingCase{"UTF-8 with BOM, no declaration", "\xEF\xBB\xBF<v>" + std::string(kLetters) + "</v>"},
        EncodingCase{"UTF-16 little-endian with BOM", "\xFF\xFE" + utf16le(declared("UTF-16", kLetters))},
        EncodingCase{"UTF-16 big-endian with BOM", "\xFE\xFF" + utf16be(declared("UTF-16", kLetters))},
        EncodingCase{"UTF-16 little-endian with BOM, no declaration",
                     "\xFF\xFE" + utf16le("<v>" + std::string(kLetters) + "</v>")},
        EncodingCase{"windows-1250 declared", declared("windows-1250", kLettersWindows1250)},
        EncodingCase{"windows-1250 declared in capitals", declared("WINDOWS-1250", kLettersWindows1250)},
        EncodingCase{"ISO-8859-2 declared", declared("ISO-8859-2", kLettersLatin2)},
        EncodingCase{"ISO-8859-2 declared in small letters", declared("iso-8859-2", kLettersLatin2)},
        EncodingCase{"windows-1250 in a character reference is still Unicode",
                     declared("windows-1250", "&#x160;&#x165;&#x17D;&#x159;&#x16E;&#x13E;")}),
    nameOfRow);

} // namespace
} // namespace roster::testing
