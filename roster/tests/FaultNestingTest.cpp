// Elements nested far deeper than any roster. A million levels must fail
// quickly and without running out of stack; a depth a real file might have
// (a couple of hundred levels in an element the load never looks at) loads.

#include "FaultTestSupport.h"
#include "SmallRoster.h"

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

std::string nested(std::size_t depth, bool closed)
{
    std::string text;
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        text += "<a>";
    if (closed)
        for (std::size_t i = 0; i < depth; ++i)
            text += "</a>";
    return text;
}

struct NestingCase {
    const char* name;
    std::size_t depth;
    bool closed;
    bool inPlayerName; // else in an element beside the header
    bool loads;
    friend void PrintTo(const NestingCase& c, std::ostream* out) { *out << c.name; }
};

class FaultNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(FaultNesting, DeepNestingFailsWholeAndShallowNestingLoads)
{
    const NestingCase& c = GetParam();
    const std::string deep = nested(c.depth, c.closed);
    std::string text = "<roster><servername>Řeka</servername>";
    if (c.inPlayerName) {
        text += "<players><player><name>" + deep + "</name></player></players></roster>";
    } else {
        text += "<extra>" + deep + "</extra>" + kOnePlayer + "</roster>";
    }
    ScratchDir dir;
    writeBytes(dir / "vardello.xml", text);
    const std::string name = (dir / "vardello.xml").string();
    if (!c.loads) {
        expectInChild([&] { return failedWithNothing(loadFresh(name)); });
        return;
    }
    const RecordingView view = loadFresh(name);
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.labels[0], "Název Serveru: Řeka");
    EXPECT_EQ(view.rows.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, FaultNesting,
    ::testing::Values(NestingCase{"two_hundred_levels_beside_the_header", 200, true, false, true},
                      NestingCase{"a_million_levels_beside_the_header", 1000000, true, false, false},
                      NestingCase{"a_million_levels_never_closed", 1000000, false, false, false},
                      NestingCase{"a_million_levels_in_a_player_name", 1000000, true, true, false}),
    nameOfRow);

} // namespace
} // namespace roster::testing
