// A document that can't be parsed says why: its kind survives the parser's
// callbacks, and a file that isn't well-formed names the line and column
// where the parser first found it so, with the parser's own complaint. The
// complaints are libxml2's and differ a little between releases; each row
// names a part that every release tested has.

#include "RosterReader.h"
#include "LoadError.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <string>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

std::string nested(std::size_t depth)
{
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

struct FailureCase {
    const char* name;
    std::string xml;
    LoadFailure kind;
    std::string textStart; // what the error's text begins with
    std::string complaint; // a part of the parser's complaint after it; empty: none asked for
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ParseFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParseFailure, KeepsItsKindAndSaysWhere)
{
    const FailureCase& c = GetParam();
    const LoadResult load = RosterReader().loadBytes(c.xml);
    ASSERT_TRUE(load.failed()) << "the document loaded";
    const std::string& text = load.failureCause();
    EXPECT_EQ(load.failureKind(), c.kind) << text;
    EXPECT_TRUE(text.starts_with(c.textStart)) << text;
    EXPECT_NE(text.find(c.complaint), std::string::npos) << text;
    EXPECT_EQ(load.rowCount(), 0U) << "a document that doesn't parse shows nothing of itself";
    EXPECT_EQ(load.headerReached(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ParseFailure,
    ::testing::Values(
        FailureCase{"mismatched_end_tag", "<r>\n  <servername>\n  <owner>x</servername>\n</r>\n",
                    LoadFailure::NotWellFormed, "not well-formed XML at line 3, column ",
                    ": Opening and ending tag mismatch: owner"},
        FailureCase{"undeclared_entity", "<r>\n<servername>&nic;</servername></r>", LoadFailure::NotWellFormed,
                    "not well-formed XML at line 2, column ", ": Entity 'nic' not defined"},
        FailureCase{"unbound_prefix", "<r><x:servername/></r>", LoadFailure::NotWellFormed,
                    "not well-formed XML at line 1, column ", "prefix x"},
        FailureCase{"empty_file", "", LoadFailure::NotWellFormed, "not well-formed XML", ""},
        FailureCase{"cut_inside_the_root", "<r>\n<servername>Ho", LoadFailure::NotWellFormed,
                    "not well-formed XML at line 2, column ", ""},
        FailureCase{"a_second_root", "<r/>\n<r/>", LoadFailure::NotWellFormed, "not well-formed XML at line 2, column ",
                    "Extra content at the end of the document"},
        // The tree's own failures, raised inside the parser's callbacks, come out as they went in.
        FailureCase{"nested_too_deeply", nested(300), LoadFailure::TooLarge, "elements nested too deeply", ""},
        FailureCase{"entities_ten_levels_of_ten",
                    "<!DOCTYPE r [<!ENTITY a \"" + std::string(10000, 'a') +
                        "\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;</r>",
                    LoadFailure::TooLarge, "", ""}),
    nameOfRow);

// A start tag longer than the parser looks ahead (ten MB): libxml2 2.12 stops
// there without calling the document ill-formed, 2.9 calls it an internal
// error, 2.15 a resource limit. Whatever the release, the part before it
// must not load as if it were the whole roster.
TEST(ParseFailureAtTheParsersLimit, NeverLoadsWhatCameBefore)
{
    const std::string xml = "<r><servername" + std::string(20'000'000, ' ') + ">S</servername></r>";
    const LoadResult load = RosterReader().loadBytes(xml);
    EXPECT_TRUE(load.failed());
    EXPECT_EQ(load.headerReached(), 0U);
}

} // namespace
} // namespace roster::testing
