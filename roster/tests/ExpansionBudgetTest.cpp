// The tree's memory is held to the file's size: documents that cost far more
// in memory than on disk fail as too large, their modest forms load. The
// limits here are small, so that small documents show what large files do
// against the real ones.

#include "ExpansionBudget.h"
#include "LoadError.h"
#include "LoadResult.h"
#include "MemorySource.h"
#include "RosterCollector.h"
#include "RowName.h"
#include "TreeParser.h"
#include "XmlParser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <string>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// Two MiB for the tree (its first text block takes one) and a quarter of one
// for its text; three times the file's bytes for the tree, half for the text,
// as the real limits have it.
constexpr BudgetLimits kSmall{2 * kMiB, 3.0, 256 * kKiB, 0.5};

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string numbered(std::string_view before, std::string_view after, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.append(before).append(std::to_string(i)).append(after);
    return out;
}

std::string withEntity(std::string_view value, std::string_view body)
{
    return "<!DOCTYPE r [<!ENTITY e \"" + std::string(value) + "\">]>\n<r>" + std::string(body) + "</r>";
}

struct BudgetCase {
    const char* name;
    std::function<std::string()> document;
    BudgetLimits limits;
    bool loads;
    friend void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }
};

class TreeBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TreeBudget, DocumentsFarLargerInMemoryThanOnDiskFail)
{
    const BudgetCase& c = GetParam();
    const std::string document = c.document();
    if (c.loads) {
        EXPECT_NO_THROW(static_cast<void>(parseXmlBytes(document, c.limits)));
        return;
    }
    try {
        static_cast<void>(parseXmlBytes(document, c.limits));
        ADD_FAILURE() << "a document of " << document.size() << " bytes loaded";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.kind(), LoadFailure::TooLarge) << e.what();
    }
}

// The tree keeps a table of the element names it meets, which the one-pass read has no need of:
// thousands of distinct names make a document too large for the tree alone.
bool onlyTheTreeKeepsItsNames(std::string_view row)
{
    return row == "elements_of_distinct_names";
}

// The one-pass read counts each event as the node the tree would make of it, and checks the
// account only once it has grown by enough; its short ways for the most frequent events leave
// that check to the whole handler. Either way it must fail where the tree does.
TEST_P(TreeBudget, HoldsTheOnePassReadToTheSameAccount)
{
    const BudgetCase& c = GetParam();
    const bool loads = c.loads || onlyTheTreeKeepsItsNames(c.name);
    const std::string document = c.document();
    LoadResult result;
    RosterCollector collector(result, c.limits);
    MemorySource source(document);
    std::optional<LoadFailure> failure;
    try {
        parseXml(source, collector, hotHandlersFor<RosterCollector>());
    } catch (const LoadError& e) {
        failure = e.kind();
    }
    if (loads)
        EXPECT_EQ(failure, std::nullopt) << "a document of " << document.size() << " bytes failed";
    else
        EXPECT_EQ(failure, LoadFailure::TooLarge) << "a document of " << document.size() << " bytes";
}

const std::string kFortyFive(45, 'x');

INSTANTIATE_TEST_SUITE_P(
    Documents, TreeBudget,
    ::testing::Values(
        // Each three-byte reference stands for fifteen bytes of text.
        BudgetCase{"references_to_a_short_entity_in_text",
                   [] { return withEntity(kFortyFive, repeated("&e;", 20000)); }, kSmall, false},
        BudgetCase{"a_few_references_to_a_short_entity",
                   [] { return withEntity(kFortyFive, repeated("&e;", 1000)); }, kSmall, true},
        // Ten elements for every reference: nodes, not text, fill the tree.
        BudgetCase{"references_to_an_entity_of_elements",
                   [] { return withEntity(repeated("<a/>", 10), repeated("&e;", 20000)); }, kSmall, false},
        BudgetCase{"a_few_references_to_an_entity_of_elements",
                   [] { return withEntity(repeated("<a/>", 10), repeated("&e;", 1000)); }, kSmall, true},
        // Every new name costs a record far larger than its few bytes in the file.
        BudgetCase{"elements_of_distinct_names", [] { return "<r>" + numbered("<n", "/>", 20000) + "</r>"; },
                   kSmall, false},
        BudgetCase{"elements_of_a_few_distinct_names", [] { return "<r>" + numbered("<n", "/>", 100) + "</r>"; },
                   kSmall, true},
        BudgetCase{"entity_declarations",
                   [] { return "<!DOCTYPE r [" + numbered("<!ENTITY e", " ''>", 20000) + "]><r/>"; }, kSmall, false},
        BudgetCase{"a_few_entity_declarations",
                   [] { return "<!DOCTYPE r [" + numbered("<!ENTITY e", " ''>", 100) + "]><r/>"; }, kSmall, true},
        // A long text grows its block by half again, not by doubling into a
        // trail of blocks: four MiB of text fit twice their size and two MiB.
        BudgetCase{"a_long_text_in_many_pieces",
                   [] { return "<r>" + std::string(4 * kMiB, 'x') + "</r>"; },
                   BudgetLimits{2 * kMiB, 2.0, 256 * kKiB, 1.0}, true},
        // Blank text is dropped, and the block it grew gives its room back for the next.
        BudgetCase{"long_blank_texts_one_after_another",
                   [] { return "<r>" + repeated("<a>" + std::string(2 * kMiB, ' ') + "</a>", 4) + "</r>"; },
                   BudgetLimits{2 * kMiB, 1.0, 256 * kKiB, 1.0}, true},
        // Text of more than half the file is no roster's: a value of hundreds of megabytes.
        BudgetCase{"a_file_mostly_one_text", [] { return "<r>" + std::string(2 * kMiB, 'x') + "</r>"; }, kSmall,
                   false},
        BudgetCase{"a_file_with_text_between_its_tags",
                   [] { return "<r>" + repeated("<name>Vojtěch</name>\n", 50000) + "</r>"; }, kSmall, true},
        // Rosters, whose players' fields and indentation take the one-pass read's short ways.
        BudgetCase{"players_of_short_fields",
                   [] {
                       return "<r><players>" +
                              repeated("\n  <player>\n    <name>Ota</name>\n    <race>1</race>\n    "
                                       "<class>2</class>\n  </player>",
                                       20000) +
                              "</players></r>";
                   },
                   kSmall, true},
        BudgetCase{"a_player_field_of_many_references_to_a_short_entity",
                   [] {
                       return "<!DOCTYPE r [<!ENTITY e \"Vojt\">]>\n<r><players><player><name>" +
                              repeated("&e;", 200000) + "</name></player></players></r>";
                   },
                   kSmall, false},
        BudgetCase{"a_few_references_to_a_short_entity_in_player_fields",
                   [] {
                       return "<!DOCTYPE r [<!ENTITY e \"Vojt\">]>\n<r><players>" +
                              repeated("<player><name>&e;&e;</name><race>&e;</race></player>\n", 5000) +
                              "</players></r>";
                   },
                   kSmall, true}),
    nameOfRow);

} // namespace
} // namespace roster::testing
