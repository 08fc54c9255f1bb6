/*
 * Checks the history itself: which points and events it keeps, in what order, and what its totals
 * say once old entries are dropped. Two tables replay scripted loads through recordLoad and
 * recordFailure and compare what is left, one against the bound in entries and one against the
 * bound in bytes. A last test fills a history with the default bounds. Events are read from the
 * back, so the tables list them newest first, while points are listed oldest first.
 */
#include "RowName.h"
#include "SessionHistory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace follow {
namespace {

using Kind = SessionHistory::Event::Kind;

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

// One counted load as the live session hands it over: its second into the session, and its
// count with who came and went, or none for a failed reload.
struct Load {
    int second;
    // Tested for presence, not value: a count of 0 is a good load of an empty roster.
    std::optional<int> count;
    QStringList joined;
    QStringList left;
};

struct Shown {
    int second;
    Kind kind;
    QString name;
};

struct HistoryCase {
    const char* name;
    // Applies to points and to events separately: a bound of 2 leaves two of each.
    std::size_t kept;
    std::vector<Load> loads;
    std::vector<SessionHistory::Point> points; // as kept, oldest first
    std::vector<Shown> newestFirst;            // the events as the list reads them
    // Counts the events ever recorded, including those dropped since, so it can exceed the size of
    // newestFirst.
    std::uint64_t eventsRecorded;
    // Lowest and highest cover the whole session, even counts whose points are gone; current is
    // the last good count, which a later failure does not clear.
    std::optional<int> lowest, highest, current;
    friend void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }
};

SessionHistory::Point at(int second, std::optional<int> count)
{
    return {kStart.addSecs(second), count};
}

class SessionHistoryTable : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(SessionHistoryTable, KeepsTheSessionsPointsAndEvents)
{
    const HistoryCase& c = GetParam();
    SessionHistory history(c.kept);
    for (const Load& load : c.loads) {
        if (load.count)
            history.recordLoad(kStart.addSecs(load.second), *load.count, load.joined, load.left);
        else
            history.recordFailure(kStart.addSecs(load.second));
    }

    // The round brackets matter: std::vector{begin, end} in braces would be a vector of two
    // iterators, not of the points between them.
    EXPECT_EQ(std::vector(history.points().begin(), history.points().end()), c.points);
    std::vector<SessionHistory::Event> expected;
    for (const Shown& shown : c.newestFirst)
        expected.push_back({kStart.addSecs(shown.second), shown.kind, shown.name});
    // Read from the back, a load gives who left and then who joined, each in the order given, so
    // within one load the history holds them the other way round.
    EXPECT_EQ(std::vector(history.events().rbegin(), history.events().rend()), expected);
    EXPECT_EQ(history.eventsRecorded(), c.eventsRecorded);
    EXPECT_EQ(history.lowest(), c.lowest);
    EXPECT_EQ(history.highest(), c.highest);
    EXPECT_EQ(history.current(), c.current);
    // Emptiness goes by the points: after a first load without names there is no event, yet the
    // history is not empty.
    EXPECT_EQ(history.empty(), c.points.empty());
}

// With a bound of 2, the loads record two leaves, a failure and three joins: 6 events. The joins
// C, D and E are stored as E, D, C, so that C reads first from the back, and it is E that the
// bound drops. The 9 and the 1 have lost their points but remain the highest and lowest. A bound
// of 0 acts as 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionHistoryTable,
    ::testing::Values(
        HistoryCase{"nothing loaded yet", SessionHistory::kKept, {}, {}, {}, 0, {}, {}, {}},
        HistoryCase{"the first load is a point and no event",
                    SessionHistory::kKept, {{0, 3, {}, {}}}, {at(0, 3)}, {}, 0, 3, 3, 3},
        HistoryCase{"joins and leaves read newest first, who left before who joined, in the order given",
                    SessionHistory::kKept,
                    {{0, 2, {}, {}}, {5, 3, {"Alena", "Bohdan"}, {"Ota"}}, {9, 2, {}, {"Alena"}}},
                    {at(0, 2), at(5, 3), at(9, 2)},
                    {{9, Kind::Left, "Alena"},
                     {5, Kind::Left, "Ota"},
                     {5, Kind::Joined, "Alena"},
                     {5, Kind::Joined, "Bohdan"}},
                    4, 2, 3, 2},
        HistoryCase{"a failure is a point without a count and an event; the current count stays the last good",
                    SessionHistory::kKept,
                    {{0, 4, {}, {}}, {3, std::nullopt, {}, {}}, {6, 5, {"Ivo"}, {}}, {8, std::nullopt, {}, {}}},
                    {at(0, 4), at(3, std::nullopt), at(6, 5), at(8, std::nullopt)},
                    {{8, Kind::Failed, ""}, {6, Kind::Joined, "Ivo"}, {3, Kind::Failed, ""}},
                    3, 4, 5, 5},
        HistoryCase{"a failed first load counts nothing", SessionHistory::kKept,
                    {{0, std::nullopt, {}, {}}}, {at(0, std::nullopt)}, {{0, Kind::Failed, ""}}, 1, {}, {}, {}},
        HistoryCase{"a reordered roster is one more point of the same count and no event",
                    SessionHistory::kKept,
                    {{0, 3, {}, {}}, {4, 3, {}, {}}},
                    {at(0, 3), at(4, 3)}, {}, 0, 3, 3, 3},
        HistoryCase{"an empty roster counts zero", SessionHistory::kKept,
                    {{0, 1, {}, {}}, {2, 0, {}, {"Ota"}}},
                    {at(0, 1), at(2, 0)}, {{2, Kind::Left, "Ota"}}, 1, 0, 1, 0},
        HistoryCase{"the bound drops the oldest points and events; lowest and highest stay the session's",
                    2,
                    {{0, 9, {}, {}}, {1, 1, {}, {"A", "B"}}, {2, std::nullopt, {}, {}}, {3, 4, {"C", "D", "E"}, {}}},
                    {at(2, std::nullopt), at(3, 4)},
                    {{3, Kind::Joined, "C"}, {3, Kind::Joined, "D"}},
                    6, 1, 9, 4},
        HistoryCase{"a bound of nothing still keeps the newest", 0,
                    {{0, 2, {}, {}}, {1, 3, {"Ivo"}, {}}}, {at(1, 3)}, {{1, Kind::Joined, "Ivo"}}, 1, 2, 3, 3}),
    testsupport::nameOfRow);

// The events' bound in bytes, beside the bound in entries: names of any length never make the
// history hold more than its bytes, and the oldest go first.
struct ByteBoundCase {
    const char* name;
    std::size_t keptBytes;
    std::vector<Load> loads;
    // A failure's event appears here as an empty name.
    std::vector<QString> newestFirst; // the names of the events kept
    std::uint64_t eventsRecorded;
    friend void PrintTo(const ByteBoundCase& c, std::ostream* out) { *out << c.name; }
};

class SessionHistoryBytes : public ::testing::TestWithParam<ByteBoundCase> {};

// Names as runs ("200 of 'y' x 20000, 1 of 'Ota'"), so that a failure prints a line, not megabytes.
std::string runsOf(const std::vector<QString>& names)
{
    std::ostringstream runs;
    // The header has no step: i moves on by a whole run at the end of the body, and since a run is
    // at least 1 long the loop ends.
    for (std::size_t i = 0; i < names.size();) {
        std::size_t same = 1;
        while (i + same < names.size() && names[i + same] == names[i])
            ++same;
        const QString& name = names[i];
        runs << (i == 0 ? "" : ", ") << same << " of ";
        // Only the first letter and the length are printed, which tells the long names here apart
        // because each repeats a single letter.
        if (name.size() > 8)
            runs << "'" << QString(name[0]).toStdString() << "' x " << name.size();
        else
            runs << "'" << name.toStdString() << "'";
        i += same;
    }
    return runs.str();
}

TEST_P(SessionHistoryBytes, DropsTheOldestEventsPastTheBound)
{
    const ByteBoundCase& c = GetParam();
    // The bound in entries stays at its default, which is roomy enough here that only the bytes
    // decide what goes.
    SessionHistory history(SessionHistory::kKept, c.keptBytes);
    for (const Load& load : c.loads) {
        if (load.count)
            history.recordLoad(kStart.addSecs(load.second), *load.count, load.joined, load.left);
        else
            history.recordFailure(kStart.addSecs(load.second));
        // Checked after each reload, not just at the end, so going over the bound for a while
        // would show. One event alone may exceed it, because the newest is kept whatever its size.
        ASSERT_TRUE(history.eventsBytes() <= c.keptBytes || history.events().size() == 1)
            << history.eventsBytes() << " bytes in " << history.events().size() << " events";
    }
    std::vector<QString> kept;
    std::size_t bytes = 0;
    // Adds up the size afresh from the events still held, to catch a running total that was not
    // lowered when events were dropped.
    for (auto event = history.events().rbegin(); event != history.events().rend(); ++event) {
        kept.push_back(event->name);
        bytes += SessionHistory::eventBytes(event->name);
    }
    EXPECT_EQ(runsOf(kept), runsOf(c.newestFirst));
    EXPECT_EQ(history.eventsBytes(), bytes) << "the count follows what is kept";
    EXPECT_EQ(history.eventsRecorded(), c.eventsRecorded);
    EXPECT_EQ(history.points().size(), c.loads.size()) << "points carry no names and stay";
}

// Of one length and different letters, so the two take the same room and a failure still shows
// which was kept.
const QString kLong = QString(20000, u'x');
const QString kOther = QString(20000, u'y');
const QString kShort = QStringLiteral("Ota");

// Room for exactly `count` events named `name`.
std::size_t roomFor(std::size_t count, const QString& name)
{
    return count * SessionHistory::eventBytes(name);
}

// Room for one long name and two short ones holds five short ones at first; the long one then
// pushes out three. An empty name still takes room, so space for two failures drops the third. In
// the last case ten reloads with 200 joins and 200 leaves each record 4000 events.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionHistoryBytes,
    ::testing::Values(
        ByteBoundCase{"events that fit all stay", roomFor(3, kLong),
                      {{0, 0, {}, {}}, {1, 2, {kLong, kOther}, {}}, {2, 1, {}, {kLong}}},
                      {kLong, kLong, kOther}, 3},
        ByteBoundCase{"one byte short drops the oldest", roomFor(3, kLong) - 1,
                      {{0, 0, {}, {}}, {1, 2, {kLong, kOther}, {}}, {2, 1, {}, {kLong}}},
                      {kLong, kLong}, 3},
        ByteBoundCase{"a long name pushes out as many short ones as it takes", roomFor(1, kLong) + roomFor(2, kShort),
                      {{0, 0, {}, {}}, {1, 5, {kShort, kShort, kShort, kShort, kShort}, {}}, {2, 6, {kLong}, {}}},
                      {kLong, kShort, kShort}, 6},
        ByteBoundCase{"a failure's event counts too", roomFor(2, QString()),
                      {{0, 0, {}, {}}, {1, std::nullopt, {}, {}}, {2, std::nullopt, {}, {}}, {3, std::nullopt, {}, {}}},
                      {QString(), QString()}, 3},
        ByteBoundCase{"an event larger than the whole bound is kept alone", roomFor(1, kShort),
                      {{0, 0, {}, {}}, {1, 1, {kShort}, {}}, {2, 2, {kLong}, {}}},
                      {kLong}, 2},
        ByteBoundCase{"200 long names changing at every reload keep only the newest that fit",
                      roomFor(500, kLong),
                      [] {
                          std::vector<Load> loads{{0, 200, {}, {}}};
                          // The two names swap places at each reload: at odd seconds kOther joins
                          // and kLong leaves, at even ones the reverse. Second 10 is therefore the
                          // one the expected list starts from.
                          for (int second = 1; second <= 10; ++second)
                              loads.push_back({second, 200, QStringList(200, second % 2 ? kOther : kLong),
                                               QStringList(200, second % 2 ? kLong : kOther)});
                          return loads;
                      }(),
                      [] {
                          // Newest first: the last reload's who left, who joined, then the reload before's.
                          std::vector<QString> names(200, kOther);
                          // Adds 300 of kLong: the 200 that joined at second 10 and the newest 100
                          // of the 200 that left at second 9.
                          names.resize(500, kLong);
                          return names;
                      }(),
                      4000}),
    testsupport::nameOfRow);

TEST(SessionHistory, TheDefaultBoundHoldsTensOfMebibytes)
{
    SessionHistory history;
    for (int second = 0; second < 150; ++second)
        history.recordLoad(kStart.addSecs(second), 200, QStringList(200, kLong), QStringList(200, kOther));
    EXPECT_LE(history.eventsBytes(), SessionHistory::kKeptBytes);
    // Less than one event's room is left free, so the history drops no more than it must.
    EXPECT_GE(history.eventsBytes(), SessionHistory::kKeptBytes - SessionHistory::eventBytes(kLong));
    // Fewer than the 60,000 recorded, which shows that the default bound really was reached.
    EXPECT_LT(history.events().size(), 150u * 400u);
}

} // namespace
} // namespace follow
