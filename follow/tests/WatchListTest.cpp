#include "RowName.h"
#include "WatchList.h"

#include <gtest/gtest.h>

#include <ostream>

namespace follow {
namespace {

struct NoticeCase {
    const char* name;
    QStringList watched;
    QStringList joined;
    QStringList left;
    std::optional<WatchList::Notice> notice;
    friend void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }
};

class WatchListNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(WatchListNotice, NamesTheWatchedPlayersWhoCameAndWent)
{
    const NoticeCase& c = GetParam();
    EXPECT_EQ(WatchList(c.watched).noticeFor(c.joined, c.left), c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchListNotice,
    ::testing::Values(
        NoticeCase{"nobody watched", {}, {"Alena"}, {"Ota"}, std::nullopt},
        NoticeCase{"only others came and went", {"Alena"}, {"Bohdan"}, {"Ota"}, std::nullopt},
        NoticeCase{"one watched player joined", {"Alena"}, {"Ota", "Alena"}, {}, WatchList::Notice{"Připojil se: Alena", ""}},
        NoticeCase{"all watched who joined in one line, in the roster's order",
                   {"Bohdan", "Alena"}, {"Alena", "Ivo", "Bohdan"}, {},
                   WatchList::Notice{"Připojil se: Alena, Bohdan", ""}},
        NoticeCase{"only leaving", {"Cyril"}, {}, {"Cyril"}, WatchList::Notice{"Odpojil se: Cyril", ""}},
        NoticeCase{"joining and leaving in one reload: joined is the summary, left the body",
                   {"Alena", "Cyril"}, {"Alena"}, {"Cyril"},
                   WatchList::Notice{"Připojil se: Alena", "Odpojil se: Cyril"}},
        NoticeCase{"a second player of a watched name is named once", {"Alena"}, {"Alena", "Alena"}, {},
                   WatchList::Notice{"Připojil se: Alena", ""}},
        NoticeCase{"case counts, as in the roster", {"alena"}, {"Alena"}, {}, std::nullopt}),
    testsupport::nameOfRow);

TEST(WatchList, AddsAndRemovesNames)
{
    WatchList list;
    EXPECT_TRUE(list.empty());
    list.add("Alena");
    list.add("Alena");
    EXPECT_TRUE(list.contains("Alena"));
    list.remove("Alena");
    EXPECT_FALSE(list.contains("Alena"));
    EXPECT_TRUE(list.empty());
}

} // namespace
} // namespace follow
