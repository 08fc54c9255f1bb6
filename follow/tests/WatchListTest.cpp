/*
 * Checks how a list of watched names turns the players who joined and left in one reload into a
 * notice of two lines, or into none. Each row of a table gives the watched names, both lists and
 * the notice expected, and one test builds a new WatchList from the row and compares the whole
 * result. Two tests outside the table bound the size of a notice for huge names and follow a name
 * as it is added and removed.
 */
#include "RowName.h"
#include "WatchList.h"

#include <gtest/gtest.h>

#include <ostream>

namespace follow {
namespace {

// `notice` is nullopt where nothing is to be told. Otherwise its first text is the joined line, or
// the left line when no watched player joined; the second is filled only when there are both.
struct NoticeCase {
    const char* name;
    QStringList watched;
    QStringList joined;
    QStringList left;
    std::optional<WatchList::Notice> notice;
    // Keeps a failing row readable: GoogleTest prints its name, not its lists.
    friend void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }
};

class WatchListNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(WatchListNotice, NamesTheWatchedPlayersWhoCameAndWent)
{
    const NoticeCase& c = GetParam();
    // Both sides are optionals, so a notice with two empty texts would not pass for no notice.
    EXPECT_EQ(WatchList(c.watched).noticeFor(c.joined, c.left), c.notice);
}

// Names follow the order of the joined or left list, not of the watched one: "H, G" stays so. Six
// who joined give five names and " a 1 dalších". The clef takes two UTF-16 units but counts as one
// character, so 63 letters and two clefs are 65 characters: the cut keeps the first clef whole and
// puts the ellipsis for the second. Each break or tab becomes its own space, hence two between
// "na" and "X" for the return and the tab.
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
        NoticeCase{"case counts, as in the roster", {"alena"}, {"Alena"}, {}, std::nullopt},
        NoticeCase{"five watched who joined are all named", {"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E"}, {},
                   WatchList::Notice{"Připojil se: A, B, C, D, E", ""}},
        NoticeCase{"past five the rest are counted, in each line", {"A", "B", "C", "D", "E", "F", "G", "H"},
                   {"A", "B", "C", "D", "E", "F"}, {"H", "G"},
                   WatchList::Notice{"Připojil se: A, B, C, D, E a 1 dalších", "Odpojil se: H, G"}},
        NoticeCase{"a name of 64 characters stays whole", {QString(64, u'x')}, {QString(64, u'x')}, {},
                   WatchList::Notice{"Připojil se: " + QString(64, u'x'), ""}},
        NoticeCase{"a longer name is cut to 64 characters and an ellipsis",
                   {QString(65, u'x')}, {QString(65, u'x')}, {},
                   WatchList::Notice{"Připojil se: " + QString(64, u'x') + u'…', ""}},
        NoticeCase{"the cut never splits a character beyond the basic plane",
                   {QString(63, u'x') + QStringLiteral("𝄞𝄞")}, {QString(63, u'x') + QStringLiteral("𝄞𝄞")}, {},
                   WatchList::Notice{"Připojil se: " + QString(63, u'x') + QStringLiteral("𝄞…"), ""}},
        NoticeCase{"line breaks, tabs and separators in a name read as spaces",
                   {"Ale\nna\r\tX\u2028Y"}, {"Ale\nna\r\tX\u2028Y"}, {"Ale\nna\r\tX\u2028Y"},
                   WatchList::Notice{"Připojil se: Ale na  X Y", "Odpojil se: Ale na  X Y"}},
        NoticeCase{"markup stays as written: the notice is plain text", {"<b>Ota</b> & <a href=\"x\">"},
                   {"<b>Ota</b> & <a href=\"x\">"}, {},
                   WatchList::Notice{"Připojil se: <b>Ota</b> & <a href=\"x\">", ""}}),
    testsupport::nameOfRow);

// A roster can hold thousands of watched players with names of megabytes: the notice of one
// reload stays a few hundred characters.
TEST(WatchList, ANoticeStaysSmallWhateverTheNames)
{
    QStringList names;
    // The name of 15 Mi letters is the fourth, among the five that are spelled out, so it has to
    // be cut and can't hide in the count of the rest. The number at the end keeps the names
    // distinct, as the letters repeat after 26.
    for (int i = 0; i < 506; ++i)
        names.push_back(QString(i == 3 ? 15 * 1024 * 1024 : 20, QChar(u'a' + i % 26)) + QString::number(i));
    // The same names join and leave, so both lines are filled to their limit.
    const std::optional<WatchList::Notice> notice = WatchList(names).noticeFor(names, names);
    ASSERT_TRUE(notice);
    // 13 is the length of "Připojil se: ", the longer of the two openings. Then come five cut
    // names with an ellipsis each, four separators of two characters, and the count of the rest,
    // 506 - 5 = 501. With names cut at 64 that is 13 + 325 + 8 + 14 = 360.
    const qsizetype longest = 13 + 5 * (WatchList::kNameLength + 1) + 4 * 2 + QStringLiteral(" a 501 dalších").size();
    EXPECT_LE(notice->summary.size(), longest);
    EXPECT_LE(notice->body.size(), longest);
    EXPECT_TRUE(notice->summary.endsWith(QStringLiteral(" a 501 dalších"))) << notice->summary.toStdString();
}

TEST(WatchList, AddsAndRemovesNames)
{
    WatchList list;
    EXPECT_TRUE(list.empty());
    list.add("Alena");
    // Added twice on purpose: the single remove() below must still leave the list empty, so a name
    // is held once and not counted.
    list.add("Alena");
    EXPECT_TRUE(list.contains("Alena"));
    list.remove("Alena");
    EXPECT_FALSE(list.contains("Alena"));
    EXPECT_TRUE(list.empty());
}

} // namespace
} // namespace follow
