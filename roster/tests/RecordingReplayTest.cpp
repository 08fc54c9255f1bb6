// A recording does to a view what the load did: the same calls in the same
// order, pictures left unset where the load never set them, so that a view
// can tell a class that didn't convert from a class of 1.

#include "Document.h"
#include "LoadRoster.h"
#include "Recording.h"
#include "RecordingView.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

struct ReplayCase {
    const char* name;
    std::string xml;
    // Per row: whether the load set its class picture and its race picture.
    std::vector<std::pair<bool, bool>> pictures;
    friend void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }
};

class RecordingReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(RecordingReplay, DoesWhatTheLoadDid)
{
    const ReplayCase& c = GetParam();
    RecordingView direct;
    Document document;
    LoadRoster(direct, document, c.xml);
    const Recording load = recordLoad(document, "roster.xml", c.xml);
    RecordingView replayed;
    load.replay(replayed);

    EXPECT_EQ(replayed.log, direct.log);
    EXPECT_EQ(replayed.labels, direct.labels);
    EXPECT_EQ(replayed.rows, direct.rows);
    ASSERT_EQ(load.rowCount(), c.pictures.size());
    for (std::size_t row = 0; row < c.pictures.size(); ++row) {
        EXPECT_EQ(load.hasClassPicture(row), c.pictures[row].first) << "row " << row;
        EXPECT_EQ(load.hasRacePicture(row), c.pictures[row].second) << "row " << row;
    }
}

std::string roster(const std::string& players)
{
    return "<r><servername>S</servername><owner>O</owner><players><playerscount>1</playerscount>" + players +
           "</players></r>";
}

std::string player(const std::string& race, const std::string& klass)
{
    return "<player><name>N</name><level>1</level><race>" + race + "</race><class>" + klass +
           "</class><zone>Z</zone></player>";
}

INSTANTIATE_TEST_SUITE_P(
    Rosters, RecordingReplay,
    ::testing::Values(
        ReplayCase{"class and race of 1, as a new row has them", roster(player("1", "1")), {{true, true}}},
        ReplayCase{"class that does not convert", roster(player("2", "x") + player("1", "1")), {{false, false}}},
        ReplayCase{"race that does not convert after a good row",
                   roster(player("3", "3") + player("x", "4")),
                   {{true, true}, {true, false}}},
        ReplayCase{"numbers past the pictures", roster(player("-2147483648", "2147483647")), {{true, true}}},
        ReplayCase{"no player", roster(""), {}}),
    nameOfRow);

} // namespace
} // namespace roster::testing
