// The collector knows the names it watches by the parser's own copies, but a name that reaches
// it from anywhere else must read the same: the parser may hand over names that its dictionary
// does not hold, and a sink may never be told the dictionary at all.

#include "LoadResult.h"
#include "RosterCollector.h"
#include "RowName.h"

#include <libxml/dict.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

struct DictFree {
    void operator()(xmlDictPtr dict) const { xmlDictFree(dict); }
};
using Dict = std::unique_ptr<xmlDict, DictFree>;

enum class NameSource {
    TheToldDictionary, // the parser's case: names from the dictionary the collector was told of
    Copies,            // the same bytes at other addresses, the dictionary told
    NoDictionaryTold,  // the collector never told of one
    AnotherDictionary, // names from a dictionary other than the one told
};

struct NamesCase {
    const char* name;
    NameSource source;
    friend void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }
};

class CollectorNames : public ::testing::TestWithParam<NamesCase> {};

// One event of a parse: an element's start (its name), an end (no name) or text.
struct Event {
    enum Kind { Start, End, Text } kind;
    const char* value = "";
};

std::vector<Event> field(const char* name, const char* text)
{
    return {{Event::Start, name}, {Event::Text, text}, {Event::End}};
}

// A roster whose watched names stand beside near misses of them, which count for nothing.
std::vector<Event> roster()
{
    std::vector<Event> events{{Event::Start, "vardello"}};
    const auto add = [&](const std::vector<Event>& more) { events.insert(events.end(), more.begin(), more.end()); };
    add(field("servernam", "no"));
    add(field("servername", "Hora"));
    add(field("Owner", "no"));
    add(field("owner", "Řehoř"));
    add(field("maxplayers", "8"));
    events.push_back({Event::Start, "players"});
    add(field("playerscount", "1"));
    events.push_back({Event::Start, "player"});
    add(field("names", "no"));
    add(field("Name", "no"));
    add(field("nam", "no"));
    add(field("name", "Ota"));
    add(field("level", "7"));
    add(field("race", "3"));
    add(field("clas", "9"));
    add(field("class", "10"));
    add(field("zone", "Luh"));
    add(field("maps", "9"));
    add(field("map", "2"));
    add(field("honor", "150"));
    for (int i = 0; i < 3; ++i)
        events.push_back({Event::End});
    return events;
}

TEST_P(CollectorNames, AWatchedNameReadsTheSameFromAnyAddress)
{
    const Dict told(xmlDictCreate());
    const Dict other(xmlDictCreate());
    ASSERT_TRUE(told && other);
    std::deque<std::string> copies; // stable addresses for the copied names
    const auto nameOf = [&](const char* name) -> const xmlChar* {
        const auto* bytes = reinterpret_cast<const xmlChar*>(name);
        switch (GetParam().source) {
        case NameSource::TheToldDictionary:
            return xmlDictLookup(told.get(), bytes, -1);
        case NameSource::AnotherDictionary:
            return xmlDictLookup(other.get(), bytes, -1);
        case NameSource::Copies:
        case NameSource::NoDictionaryTold:
            break;
        }
        return reinterpret_cast<const xmlChar*>(copies.emplace_back(name).c_str());
    };

    LoadResult result;
    RosterCollector collector(result);
    if (GetParam().source != NameSource::NoDictionaryTold)
        collector.useDictionary(told.get());
    for (const Event& event : roster()) {
        switch (event.kind) {
        case Event::Start:
            collector.startElement(nameOf(event.value), nullptr, nullptr);
            break;
        case Event::End:
            collector.endElement();
            break;
        case Event::Text:
            collector.characters(event.value);
            break;
        }
    }
    collector.finish();

    ASSERT_FALSE(result.failed()) << result.failureCause();
    EXPECT_EQ(result.header(HeaderField::ServerName), "Hora");
    EXPECT_EQ(result.header(HeaderField::Owner), "Řehoř");
    EXPECT_EQ(result.header(HeaderField::MaxPlayers), "8");
    EXPECT_EQ(result.header(HeaderField::PlayersCount), "1");
    ASSERT_EQ(result.rowCount(), 1U);
    EXPECT_EQ(result.caption(0), "Ota");
    EXPECT_EQ(result.subItem(0, 0), "7");
    EXPECT_EQ(result.subItem(0, 1), "Luh");
    EXPECT_EQ(result.subItem(0, 2), "2");
    EXPECT_EQ(result.subItem(0, 3), "150");
    EXPECT_EQ(result.classNumber(0), 10);
    EXPECT_EQ(result.raceNumber(0), 3);
}

INSTANTIATE_TEST_SUITE_P(Sources, CollectorNames,
                         ::testing::Values(NamesCase{"names from the dictionary told", NameSource::TheToldDictionary},
                                           NamesCase{"copies of the names", NameSource::Copies},
                                           NamesCase{"no dictionary told", NameSource::NoDictionaryTold},
                                           NamesCase{"names from another dictionary", NameSource::AnotherDictionary}),
                         nameOfRow);

} // namespace
} // namespace roster::testing
