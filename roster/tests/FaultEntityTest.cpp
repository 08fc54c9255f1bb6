// Entities that make a small roster stand for a huge or endless one. The load
// must end, and end as a failure: a roster that "succeeds" with gigabytes of
// text in a label has already taken the memory. Entities that stay small
// expand as usual, so the failures come from the size and not from entities.

#include "FaultTestSupport.h"
#include "SmallRoster.h"

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

struct FileCase {
    const char* name;
    const char* file;
    friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

class FaultEntityBomb : public ::testing::TestWithParam<FileCase> {};

TEST_P(FaultEntityBomb, FailsWithNothingButTheMessage)
{
    const std::string name = faultData(GetParam().file).string();
    expectInChild([&] { return failedWithNothing(loadFresh(name)); });
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, FaultEntityBomb,
    ::testing::Values(FileCase{"ten_levels_of_ten_in_a_header", "entity-bomb.xml"},
                      FileCase{"ten_levels_of_ten_in_a_player_name", "entity-bomb-in-player.xml"},
                      FileCase{"ten_levels_of_ten_in_an_attribute_never_read", "entity-bomb-attribute.xml"},
                      FileCase{"entities_referring_to_each_other", "entity-recursive.xml"}),
    nameOfRow);

TEST(FaultEntity, NestedEntitiesThatStaySmallExpand)
{
    const RecordingView view = loadFresh(faultData("entity-nested-small.xml").string());
    std::string lol100;
    for (int i = 0; i < 100; ++i)
        lol100 += "lol";
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.labels[0], "Název Serveru: " + lol100);
    EXPECT_EQ(view.rows.size(), 1U);
}

// One entity of `entityBytes` characters, used `uses` times in the server name.
std::string repeatedEntity(std::size_t entityBytes, std::size_t uses, std::string_view where)
{
    std::string text;
    text.reserve(entityBytes + uses * 4 + 300);
    text += "<!DOCTYPE roster [<!ENTITY big \"" + std::string(entityBytes, 'x') + "\">]>\n<roster>";
    std::string references;
    for (std::size_t i = 0; i < uses; ++i)
        references += "&big;";
    if (where == "text")
        text += "<servername>" + references + "</servername>";
    else
        text += "<servername note=\"" + references + "\">s</servername>";
    text += std::string(kOnePlayer) + "</roster>\n";
    return text;
}

struct RepeatCase {
    const char* name;
    std::size_t entityBytes;
    std::size_t uses;
    const char* where;
    bool loads;
    friend void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }
};

class FaultEntityRepeated : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(FaultEntityRepeated, OneLargeEntityUsedOftenFailsWhereAModestUseLoads)
{
    const RepeatCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir / "vardello.xml", repeatedEntity(c.entityBytes, c.uses, c.where));
    const std::string name = (dir / "vardello.xml").string();
    if (!c.loads) {
        expectInChild([&] { return failedWithNothing(loadFresh(name)); });
        return;
    }
    const RecordingView view = loadFresh(name);
    EXPECT_TRUE(view.failures.empty());
    ASSERT_TRUE(view.labels[0].has_value());
    if (std::string_view(c.where) == "text") {
        EXPECT_EQ(view.labels[0]->size(), std::string_view("Název Serveru: ").size() + c.entityBytes * c.uses);
    }
    EXPECT_EQ(view.rows.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, FaultEntityRepeated,
    ::testing::Values(
        // 100 KB used 20 000 times is 2 GB of text from a file of 200 KB.
        RepeatCase{"quadratic_blowup_in_text", 100000, 20000, "text", false},
        RepeatCase{"quadratic_blowup_in_an_attribute", 100000, 20000, "attribute", false},
        // Linear, not quadratic: each three-byte reference stands for 45 bytes,
        // 11 MB of text from a file of 1.3 MB, past what the file may hold.
        RepeatCase{"short_entity_referred_to_fifteen_times_its_size", 45, 250000, "text", false},
        RepeatCase{"modest_reuse_in_text", 1000, 100, "text", true},
        RepeatCase{"modest_reuse_in_an_attribute", 1000, 100, "attribute", true}),
    nameOfRow);

} // namespace
} // namespace roster::testing
