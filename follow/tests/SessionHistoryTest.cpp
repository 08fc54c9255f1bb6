#include "RowName.h"
#include "SessionHistory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace follow {
namespace {

using Kind = SessionHistory::Event::Kind;

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

// One counted load as the live session hands it over: its second into the session, and its
// count with who came and went, or none for a failed reload.
struct Load {
    int second;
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
    std::size_t kept;
    std::vector<Load> loads;
    std::vector<SessionHistory::Point> points; // as kept, oldest first
    std::vector<Shown> newestFirst;            // the events as the list reads them
    std::uint64_t eventsRecorded;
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

    EXPECT_EQ(std::vector(history.points().begin(), history.points().end()), c.points);
    std::vector<SessionHistory::Event> expected;
    for (const Shown& shown : c.newestFirst)
        expected.push_back({kStart.addSecs(shown.second), shown.kind, shown.name});
    EXPECT_EQ(std::vector(history.events().rbegin(), history.events().rend()), expected);
    EXPECT_EQ(history.eventsRecorded(), c.eventsRecorded);
    EXPECT_EQ(history.lowest(), c.lowest);
    EXPECT_EQ(history.highest(), c.highest);
    EXPECT_EQ(history.current(), c.current);
    EXPECT_EQ(history.empty(), c.points.empty());
}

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

} // namespace
} // namespace follow
