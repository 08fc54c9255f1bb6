// Why a load failed, as its kind and its cause text: vardello-dump prints the
// text on standard error, so it must say which player and which field, and
// what stands where the value belongs. The window shows none of it.

#include "LoadError.h"
#include "RosterReader.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <string>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

struct CauseCase {
    const char* name;
    std::string xml;
    LoadFailure kind;
    // Compared as a whole, so the player number, the quotes and the ellipsis are all pinned.
    std::string cause;
    friend void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }
};

class LoadCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(LoadCause, NamesThePlayerTheFieldAndWhatIsThere)
{
    const CauseCase& c = GetParam();
    // Reads from memory, with neither a file nor a view involved.
    const LoadResult load = RosterReader().loadBytes(c.xml);
    // Ends the test if the load went through, since only a failed load has a kind and cause to
    // compare.
    ASSERT_TRUE(load.failed());
    EXPECT_EQ(load.failureKind(), c.kind);
    EXPECT_EQ(load.failureCause(), c.cause);
}

// The count says 2 whatever the content holds; no expected cause depends on it.
std::string inPlayers(const std::string& content)
{
    return "<r><servername>S</servername><players><playerscount>2</playerscount>" + content + "</players></r>";
}

// Has just enough to load without an error, so whatever follows it is reported as player 2.
const std::string kGood = "<player><name>A</name><race>1</race><class>1</class></player>";

// A missing class or race reads as empty text and so fails as a number. Class is read before race:
// the second player with class 7.0 has no race either, yet the cause names class. Markup inside a
// field is found earlier still, which is why the level case needs neither number. In the long
// value a cut after 40 bytes would split the two-byte ř, so the text ends after the 39 ones. A
// player element of another name has that name added to its cause.
INSTANTIATE_TEST_SUITE_P(
    Rosters, LoadCause,
    ::testing::Values(
        CauseCase{"no players element", "<r><servername>S</servername></r>", LoadFailure::NoPlayers,
                  "no players element under the root"},
        CauseCase{"players without a player", inPlayers(""), LoadFailure::NoPlayer, "players holds no player element"},
        CauseCase{"class of the second player", inPlayers(kGood + "<player><class>7.0</class></player>"),
                  LoadFailure::NotAnInteger, "player 2: class is not a number: \"7.0\""},
        CauseCase{"race after a good class", inPlayers("<player><race> 7 </race><class>1</class></player>"),
                  LoadFailure::NotAnInteger, "player 1: race is not a number: \" 7 \""},
        CauseCase{"a missing class is empty", inPlayers("<player><race>1</race></player>"), LoadFailure::NotAnInteger,
                  "player 1: class is not a number: \"\""},
        CauseCase{
            "a long value is cut at a whole character",
            inPlayers("<player><class>" + std::string(39, '1') + "ř" + std::string(20, '2') + "</class></player>"),
            LoadFailure::NotAnInteger, "player 1: class is not a number: \"" + std::string(39, '1') + "…\""},
        CauseCase{"an element in a field", inPlayers("<player><level>6<b>0</b></level></player>"), LoadFailure::NotText,
                  "player 1: level holds element <b>, not just text"},
        CauseCase{"a comment in a field", inPlayers(kGood + "<player><zone>Ú<!-- x -->dolí</zone></player>"),
                  LoadFailure::NotText, "player 2: zone holds a comment, not just text"},
        CauseCase{"a field in several pieces", inPlayers("<player><map>a<![CDATA[b]]></map></player>"),
                  LoadFailure::NotText, "player 1: map holds its text in several pieces, not just text"},
        CauseCase{"a comment where a player belongs", inPlayers(kGood + "<!-- gone -->" + kGood),
                  LoadFailure::NotAPlayer, "a comment where player 2 belongs"},
        CauseCase{"text where a player belongs", inPlayers(kGood + "stray"), LoadFailure::NotAPlayer,
                  "text where player 2 belongs"},
        CauseCase{"a processing instruction where a player belongs", inPlayers(kGood + "<?pi x?>"),
                  LoadFailure::NotAPlayer, "a processing instruction where player 2 belongs"},
        CauseCase{"another element read as a player", inPlayers(kGood + "<guest><name>G</name></guest>"),
                  LoadFailure::NotAnInteger, "player 2 (element <guest>): class is not a number: \"\""}),
    nameOfRow);

} // namespace
} // namespace roster::testing
