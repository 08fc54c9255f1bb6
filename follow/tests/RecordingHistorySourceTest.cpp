#include "RecordingFixture.h"
#include "RecordingHistorySource.h"
#include "SessionHistory.h"
#include "SessionHistorySource.h"

#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using follow::HistorySource;
using follow::RecordingHistorySource;
using follow::testing::at;

qint64 ms(double second)
{
    return at(second).time_since_epoch().count();
}

struct Load {
    double second;
    int count; // -1: the load failed
    std::string roster = "a.xml";
};

// Players p0, p1, ... so that a load's count is the names it holds.
const std::vector<std::string>& playerNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < 200; ++i)
            all.push_back(std::string(1, 'p').append(std::to_string(i)));
        return all;
    }();
    return names;
}

void record(follow::RecordingStore& store, const Load& load)
{
    if (load.count < 0) {
        ASSERT_FALSE(store.record(follow::testing::failedLoad(load.roster, load.second, "cannot read")));
        return;
    }
    std::vector<std::string_view> names(playerNames().begin(), playerNames().begin() + load.count);
    ASSERT_FALSE(store.record(follow::testing::goodLoad(load.roster, load.second, names)));
}

class Recorded : public ::testing::Test {
protected:
    void write(const std::vector<Load>& loads)
    {
        auto store = follow::testing::openStore(path());
        for (const Load& load : loads)
            record(store, load);
    }
    [[nodiscard]] std::string path() const { return (dir_ / "rec.sqlite").string(); }
    [[nodiscard]] RecordingHistorySource source() const { return RecordingHistorySource(follow::testing::openReader(path())); }
    testsupport::ScratchDir dir_;
};

struct SameCase {
    const char* name;
    std::vector<Load> loads;
    double from;
    double to;
    int buckets;
    friend void PrintTo(const SameCase& c, std::ostream* out) { *out << c.name; }
};

class NarrowColumns : public Recorded, public ::testing::WithParamInterface<SameCase> {};

// Where loads come less than two minutes apart, a recording's narrow columns read as the live
// session's do from the same loads.
TEST_P(NarrowColumns, ReadAsTheLiveSessionsBuckets)
{
    const SameCase& c = GetParam();
    write(c.loads);
    follow::SessionHistory live;
    for (const Load& load : c.loads) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms(load.second));
        if (load.count < 0)
            live.recordFailure(time);
        else
            live.recordLoad(time, load.count, {}, {});
    }
    const follow::SessionHistorySource expected(live);
    const RecordingHistorySource recording = source();
    const auto want = expected.counts(ms(c.from), ms(c.to), c.buckets);
    const auto got = recording.counts(ms(c.from), ms(c.to), c.buckets);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t b = 0; b < got.size(); ++b) {
        EXPECT_EQ(got[b].lowest, want[b].lowest) << "bucket " << b;
        EXPECT_EQ(got[b].highest, want[b].highest) << "bucket " << b;
        EXPECT_DOUBLE_EQ(got[b].mean, want[b].mean) << "bucket " << b;
        EXPECT_EQ(got[b].last, want[b].last) << "bucket " << b;
        EXPECT_EQ(got[b].loads, want[b].loads) << "bucket " << b;
        EXPECT_EQ(got[b].failures, want[b].failures) << "bucket " << b;
        EXPECT_EQ(got[b].failedOnly, want[b].failedOnly) << "bucket " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NarrowColumns,
    ::testing::Values(
        SameCase{"a count holds until the next load", {{0, 5}, {30, 7}}, 0, 40, 4},
        SameCase{"the mean weighs how long each count held", {{0, 10}, {5, 30}, {15, 20}, {20, 20}}, 0, 20, 1},
        SameCase{"a failure leaves the count unknown until the next good load", {{0, 4}, {10, -1}, {30, 6}}, 0, 40, 4},
        SameCase{"nothing is known before the first load or after the last", {{10, 3}, {20, 3}}, 0, 40, 4},
        SameCase{"a load before the range holds into it", {{0, 9}, {50, 2}}, 20, 60, 8},
        SameCase{"a failure within a bucket", {{0, 8}, {5, -1}, {10, 8}}, 0, 10, 1},
        SameCase{"a load at the range's end falls in the last bucket", {{0, 1}, {10, 2}}, 0, 10, 2},
        SameCase{"many columns per load", {{0, 1}, {7, 2}, {9, -1}, {14, 3}}, 0, 15, 600}),
    testsupport::nameOfRow);

TEST_F(Recorded, ATimeWithoutLoadsIsAGapNotAFailureNorAHeldCount)
{
    // The recorder stopped for ten minutes after the load at 60 s.
    write({{0, 4}, {60, 4}, {660, 6}, {720, 6}});
    const RecordingHistorySource recording = source();
    // 12 columns of a minute: the loads' counts hold two minutes past the last one before the gap.
    const auto buckets = recording.counts(ms(0), ms(720), 12);
    ASSERT_EQ(buckets.size(), 12u);
    for (std::size_t b = 0; b < 3; ++b)
        EXPECT_EQ(buckets[b].highest, 4) << "bucket " << b;
    for (std::size_t b = 3; b < 11; ++b) {
        EXPECT_FALSE(buckets[b].lowest) << "bucket " << b;
        EXPECT_FALSE(buckets[b].failedOnly) << "bucket " << b;
    }
    EXPECT_EQ(buckets[11].lowest, 6);
    EXPECT_EQ(buckets[11].loads, 2);
}

TEST_F(Recorded, WideColumnsComeFromTheCountsOfTheirLoads)
{
    // Two hours of loads every 10 s, the count going 0..9 and again, a failure every ten minutes.
    std::vector<Load> loads;
    for (int s = 0; s < 7200; s += 10)
        loads.push_back({double(s), s % 600 == 300 ? -1 : (s / 10) % 10});
    write(loads);
    const RecordingHistorySource recording = source();
    const auto buckets = recording.counts(ms(0), ms(7200) - 1, 4); // 30 minutes a column
    ASSERT_EQ(buckets.size(), 4u);
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        EXPECT_EQ(buckets[b].lowest, 0) << "bucket " << b;
        EXPECT_EQ(buckets[b].highest, 9) << "bucket " << b;
        EXPECT_EQ(buckets[b].loads + buckets[b].failures, 180) << "bucket " << b;
        EXPECT_EQ(buckets[b].failures, 3) << "bucket " << b;
        EXPECT_FALSE(buckets[b].failedOnly) << "bucket " << b;
        // Each failure stood where the count was 0: the mean of the good loads is a little above 4.5.
        EXPECT_NEAR(buckets[b].mean, (4.5 * 180) / 177, 1e-9) << "bucket " << b;
    }
}

TEST_F(Recorded, ShowsOneRosterAtATimeWithItsOwnRangeAndSummary)
{
    write({{0, 3}, {10, 5, "b"}, {20, 1}, {30, -1}, {40, 9, "b"}, {50, 7, "b"}});
    RecordingHistorySource recording = source();
    EXPECT_EQ(recording.rosters(), (std::vector<std::string>{"a.xml", "b"}));
    EXPECT_EQ(recording.roster(), "a.xml");
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(30)}));
    EXPECT_EQ(recording.summary().lowest, 1);
    EXPECT_EQ(recording.summary().highest, 3);
    EXPECT_EQ(recording.summary().current, 1) << "the last good load's, the failure after it aside";
    recording.setRoster("b");
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(10), ms(50)}));
    EXPECT_EQ(recording.summary().lowest, 5);
    EXPECT_EQ(recording.summary().highest, 9);
    EXPECT_EQ(recording.summary().current, 7);
    EXPECT_EQ(recording.nearestLoad(ms(44))->count, 9);
    EXPECT_EQ(recording.nearestLoad(ms(47))->count, 7);
    EXPECT_EQ(recording.names(), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}));
    EXPECT_FALSE(recording.error());
}

TEST_F(Recorded, FollowsARecorderThatGoesOnWriting)
{
    auto store = follow::testing::openStore(path());
    record(store, {0, 2});
    RecordingHistorySource recording = source();
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(0)}));
    EXPECT_FALSE(recording.refresh()) << "nothing new";
    record(store, {5, 4});
    record(store, {7, 1, "later"});
    EXPECT_TRUE(recording.refresh());
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(5)}));
    EXPECT_EQ(recording.summary().current, 4);
    EXPECT_EQ(recording.summary().highest, 4);
    EXPECT_EQ(recording.rosters(), (std::vector<std::string>{"a.xml", "later"}));
    EXPECT_EQ(recording.names(), (QStringList{"p0", "p1", "p2", "p3"}));
}

TEST_F(Recorded, ReadsAPlayersSessionsAndTheEventsByAPartOfTheName)
{
    auto store = follow::testing::openStore(path());
    ASSERT_FALSE(store.record(follow::testing::goodLoad("a.xml", 0, {"Alena", "Bohdan"})));
    ASSERT_FALSE(store.record(follow::testing::goodLoad("a.xml", 10, {"Bohdan"})));
    ASSERT_FALSE(store.record(follow::testing::failedLoad("a.xml", 15, "gone")));
    ASSERT_FALSE(store.record(follow::testing::goodLoad("a.xml", 20, {"Bohdan", "Alena"})));
    const RecordingHistorySource recording = source();
    const auto alena = recording.sessions("Alena", ms(0), ms(30));
    ASSERT_EQ(alena.size(), 2u);
    EXPECT_EQ(alena[0], (HistorySource::Session{ms(0), ms(10), false, false}));
    EXPECT_EQ(alena[1], (HistorySource::Session{ms(20), ms(20), false, true})) << "still on: to the last load";
    EXPECT_EQ(recording.sessions("Alena", ms(11), ms(19)).size(), 0u);
    EXPECT_EQ(recording.sessions("alena", ms(0), ms(30)).size(), 0u) << "a session is the name's, as recorded";

    const auto names = [](const std::vector<HistorySource::Event>& events) {
        QStringList all;
        for (const auto& event : events)
            all.push_back(event.name.isEmpty() ? QStringLiteral("(failed)") : event.name);
        return all;
    };
    EXPECT_EQ(names(recording.events(ms(0), ms(30), {})),
              (QStringList{"Alena", "Bohdan", "Alena", "(failed)", "Alena"}));
    EXPECT_EQ(names(recording.events(ms(0), ms(30), "LEN")), (QStringList{"Alena", "Alena", "Alena"}));
    EXPECT_EQ(names(recording.events(ms(0), ms(30), "Bohdan")), (QStringList{"Bohdan"}));
    EXPECT_EQ(names(recording.events(ms(10), ms(20), {})), (QStringList{"Alena", "(failed)"}));
}

TEST_F(Recorded, AnEmptyRecordingShowsNothing)
{
    write({});
    const RecordingHistorySource recording = source();
    EXPECT_TRUE(recording.rosters().empty());
    EXPECT_FALSE(recording.timeRange());
    EXPECT_TRUE(recording.counts(ms(0), ms(10), 4).empty());
    EXPECT_FALSE(recording.nearestLoad(ms(0)));
    EXPECT_TRUE(recording.names().isEmpty());
}

} // namespace
