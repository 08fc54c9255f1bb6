// A field whose text is XML white space only reads as empty; one byte of anything else anywhere
// in the run keeps the whole run as the field's text. The read tells blank runs several bytes at
// a time, so every length around those steps, and bytes that differ from a white-space byte by a
// single bit, are tried at every place in the run, against the tree reader.

#include "ReferenceLoad.h"
#include "RosterReader.h"
#include "RowName.h"
#include "SameOutcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

// One piece of a run: how the file writes it, and the byte the parser hands over for it.
struct Piece {
    std::string written;
    char read;
};

const Piece kSpace{" ", ' '};
const Piece kLineFeed{"\n", '\n'};
const Piece kTab{"\t", '\t'};
// A carriage return written in the file becomes a line feed; by reference it stays itself.
const Piece kCarriageReturn{"&#13;", '\r'};

struct BlankCase {
    const char* name;
    std::vector<Piece> cycle; // the run repeats these up to its length
    friend void PrintTo(const BlankCase& c, std::ostream* out) { *out << c.name; }
};

class BlankRun : public ::testing::TestWithParam<BlankCase> {};

// Bytes that are no white space, each a single bit away from one (or just above the space).
const std::vector<Piece> kNotBlank{
    {"!", '!'},   {"(", '('},   {")", ')'},    {"*", '*'},    {"-", '-'},
    {"x", 'x'},   {"\xC2\xA0", '\xC2'}, // a no-break space: two bytes, the first with its high bit set
};

std::string rosterWithName(const std::string& written)
{
    return "<vardello><servername>s</servername><owner>o</owner><maxplayers>1</maxplayers><players>"
           "<player><name>" +
           written + "</name><race>1</race><class>1</class></player></players></vardello>";
}

TEST_P(BlankRun, ReadsEmptyUnlessAByteOfTheRunIsNoWhiteSpace)
{
    const BlankCase& c = GetParam();
    RosterReader reader;
    for (std::size_t length = 1; length <= 26; ++length) {
        std::vector<Piece> run;
        for (std::size_t i = 0; i < length; ++i)
            run.push_back(c.cycle[i % c.cycle.size()]);
        // place == length: the run as it is, blank; otherwise one byte replaced.
        for (std::size_t place = 0; place <= length; ++place) {
            for (const Piece& odd : kNotBlank) {
                std::string written;
                std::string read;
                for (std::size_t i = 0; i < length; ++i) {
                    const Piece& piece = i == place ? odd : run[i];
                    written += piece.written;
                    read += piece.written == "\xC2\xA0" ? std::string(piece.written) : std::string(1, piece.read);
                }
                SCOPED_TRACE("length " + std::to_string(length) + ", other byte at " + std::to_string(place) + ": " +
                             written);
                const std::string xml = rosterWithName(written);
                const LoadResult loaded = reader.loadBytes(xml);
                ASSERT_FALSE(loaded.failed()) << loaded.failureCause();
                ASSERT_EQ(loaded.rowCount(), 1U);
                EXPECT_EQ(loaded.caption(0), place == length ? std::string() : read);
                EXPECT_EQ(differenceBetween(loaded, reference::loadBytes(xml)), "");
                if (place == length)
                    break; // the blank run needs no second look for each odd byte
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BlankRun,
    ::testing::Values(BlankCase{"spaces", {kSpace}}, BlankCase{"line feeds", {kLineFeed}},
                      BlankCase{"tabs", {kTab}}, BlankCase{"carriage returns by reference", {kCarriageReturn}},
                      BlankCase{"line break and indentation", {kLineFeed, kSpace, kSpace, kSpace, kSpace}},
                      BlankCase{"all four mixed", {kSpace, kTab, kLineFeed, kCarriageReturn, kSpace, kSpace}}),
    nameOfRow);

} // namespace
} // namespace roster::testing
