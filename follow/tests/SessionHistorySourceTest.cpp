/*
 * Checks what a history source answers about a recorded session: the counts per bucket of time,
 * the nearest good load, the spells during which one name was on, and the events with their names.
 * Each test scripts its loads in seconds after kStart, records them in order into a history, and
 * builds the source over that history. Some tests record more after the source is built and ask it
 * again, so its answers must come from the history as it stands now. timeOnline is checked apart,
 * on plain numbers.
 */
#include "SessionHistory.h"
#include "SessionHistorySource.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A fixed instant, so that a failure prints the same times on each run; the tables give only
// seconds counted from it.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);
const qint64 kStartMs = kStart.toMSecsSinceEpoch();

qint64 ms(int second)
{
    // Widened before the multiplication: as a plain int, second * 1000 would overflow past about
    // 2.1 million seconds. A negative second gives a time before the start.
    return kStartMs + qint64(second) * 1000;
}

// The count and the names are given apart, and nothing here checks one against the other: {0, 5}
// is a count of five with nobody named as having joined.
struct Load {
    int second;
    int count; // -1: the reload failed
    QStringList joined = {};
    QStringList left = {};
};

// Records the loads in the order given, not sorted by time, so a table can make time go back, as
// {20, 3} followed by {10, 2} does. A caller that keeps a source must keep the returned history
// alive beside it.
follow::SessionHistory historyOf(const std::vector<Load>& loads, std::size_t kept = follow::SessionHistory::kKept)
{
    follow::SessionHistory history(kept);
    for (const Load& load : loads) {
        // Zero is a real count, an empty roster; only a negative one means a failure, and its
        // names are then ignored.
        if (load.count < 0)
            history.recordFailure(kStart.addSecs(load.second));
        else
            history.recordLoad(kStart.addSecs(load.second), load.count, load.joined, load.left);
    }
    return history;
}

// -1 for none.
struct ExpectedBucket {
    // Left at its defaults, a bucket is one in which nothing is known, neither a count nor a
    // failure; the tables write it as {}.
    int lowest = -1;
    int highest = -1;
    // Weighed over the time in which a count was known, not over the whole bucket: 8 for five
    // seconds and then unknown for five is a mean of 8, not 4. It is 0 where no count was known.
    double mean = 0;
    // The count still holding at the bucket's end, so none when a failure follows the bucket's
    // last good load, though lowest and highest are known.
    int last = -1;
    int loads = 0;
    int failures = 0;
    // True when a failed reload is the reason that no count is known. It can be true with no
    // failures counted: after a failure at 10, the bucket from 20 to 30 has no reload in it and is
    // still failedOnly.
    bool failedOnly = false;
};

follow::HistorySource::Bucket bucketOf(const ExpectedBucket& e)
{
    // The spelled-out std::optional<int> gives both branches a common type; a bare int beside
    // std::nullopt would not compile.
    const auto maybe = [](int value) { return value < 0 ? std::nullopt : std::optional<int>(value); };
    return {maybe(e.lowest), maybe(e.highest), e.mean, maybe(e.last), e.loads, e.failures, e.failedOnly};
}

struct CountsCase {
    const char* name;
    std::vector<Load> loads;
    int from;
    int to;
    // Its size is also the number of buckets asked for: four over 0 to 40 are ten seconds each.
    std::vector<ExpectedBucket> expected;
    // The clock of a session being followed, and when it stopped being followed; none: not given.
    std::optional<int> now = std::nullopt;
    std::optional<int> ended = std::nullopt;
    friend void PrintTo(const CountsCase& c, std::ostream* out) { *out << c.name; }
};

class SessionHistorySourceCounts : public ::testing::TestWithParam<CountsCase> {};

TEST_P(SessionHistorySourceCounts, GivesEachBucketTheCountsThatHeldInIt)
{
    const CountsCase& c = GetParam();
    follow::SessionHistory history = historyOf(c.loads);
    // Ended only once the loads are recorded, so that the end comes after the last count and
    // limits how long it holds.
    if (c.ended)
        history.end(kStart.addSecs(*c.ended));
    // Without a now the clock stays default constructed, and the last count then holds for no time
    // past its load.
    follow::SessionHistorySource::Clock clock;
    if (c.now)
        clock = [now = ms(*c.now)] { return now; };
    const follow::SessionHistorySource source(history, clock);
    const auto buckets = source.counts(ms(c.from), ms(c.to), static_cast<int>(c.expected.size()));
    // Fatal, because the loop below indexes the expected buckets by the positions of those
    // returned.
    ASSERT_EQ(buckets.size(), c.expected.size());
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const follow::HistorySource::Bucket want = bucketOf(c.expected[b]);
        EXPECT_EQ(buckets[b].lowest, want.lowest) << "bucket " << b;
        EXPECT_EQ(buckets[b].highest, want.highest) << "bucket " << b;
        EXPECT_DOUBLE_EQ(buckets[b].mean, want.mean) << "bucket " << b;
        EXPECT_EQ(buckets[b].last, want.last) << "bucket " << b;
        EXPECT_EQ(buckets[b].loads, want.loads) << "bucket " << b;
        EXPECT_EQ(buckets[b].failures, want.failures) << "bucket " << b;
        EXPECT_EQ(buckets[b].failedOnly, want.failedOnly) << "bucket " << b;
    }
}

// The mean of 22.5 is 10 for 5 s, 30 for 10 s and 20 for 5 s: (50 + 300 + 100) / 20. That bucket
// has four loads because a load at the very end of the range belongs to the last bucket; one on an
// edge between two buckets belongs to the later. A count carried into a bucket shows there with 0
// loads. With now at 25 the bucket from 20 to 30 still has its 7 and the next is empty; with an
// end at 15 the buckets from 20 on are empty, though the clock says 40.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionHistorySourceCounts,
    ::testing::Values(
        CountsCase{"a count holds until the next load",
                   {{0, 5}, {30, 7}},
                   0,
                   40,
                   {{5, 5, 5, 5, 1}, {5, 5, 5, 5}, {5, 5, 5, 5}, {7, 7, 7, 7, 1}}},
        CountsCase{"the band spans the counts and the mean weighs how long each held",
                   {{0, 10}, {5, 30}, {15, 20}, {20, 20}},
                   0,
                   20,
                   {{10, 30, 22.5, 20, 4}}},
        CountsCase{"a failed reload leaves the count unknown until the next good load",
                   {{0, 4}, {10, -1}, {30, 6}},
                   0,
                   40,
                   {{4, 4, 4, 4, 1},
                    {-1, -1, 0, -1, 0, 1, true},
                    {-1, -1, 0, -1, 0, 0, true},
                    {6, 6, 6, 6, 1}}},
        CountsCase{"nothing is known before the first load or after the last",
                   {{10, 3}, {20, 3}},
                   0,
                   40,
                   {{}, {3, 3, 3, 3, 1}, {3, 3, 3, 3, 1}, {}}},
        CountsCase{"a roster's time going back is put in its place",
                   {{0, 1}, {20, 3}, {10, 2}},
                   0,
                   30,
                   {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 1}, {3, 3, 3, 3, 1}}},
        CountsCase{"a failure within a bucket leaves the counts around it",
                   {{0, 8}, {5, -1}, {10, 8}},
                   0,
                   10,
                   {{8, 8, 8, 8, 2, 1, false}}},
        CountsCase{"a bucket after a failure ends it with no count",
                   {{0, 2}, {15, -1}, {30, 2}},
                   0,
                   40,
                   {{2, 2, 2, -1, 1, 1, false}, {2, 2, 2, 2, 1}}},
        CountsCase{"while followed, the last count holds until now",
                   {{0, 5}, {10, 7}},
                   0,
                   40,
                   {{5, 5, 5, 5, 1}, {7, 7, 7, 7, 1}, {7, 7, 7, 7, 0}, {}},
                   25},
        CountsCase{"ten minutes without a load are held up to now, not a gap",
                   {{0, 4}},
                   0,
                   600,
                   {{4, 4, 4, 4, 1}, {4, 4, 4, 4, 0}},
                   600},
        CountsCase{"an ended session holds its last count until its end, not until now",
                   {{0, 5}},
                   0,
                   40,
                   {{5, 5, 5, 5, 1}, {5, 5, 5, 5, 0}, {}, {}},
                   40,
                   15},
        CountsCase{"a failed reload last leaves the count unknown up to now",
                   {{0, 3}, {10, -1}},
                   0,
                   40,
                   {{3, 3, 3, 3, 1},
                    {-1, -1, 0, -1, 0, 1, true},
                    {-1, -1, 0, -1, 0, 0, true},
                    {-1, -1, 0, -1, 0, 0, true}},
                   40},
        CountsCase{"a clock behind the last load holds nothing past it",
                   {{0, 2}, {10, 3}},
                   0,
                   20,
                   {{2, 2, 2, 2, 1}, {3, 3, 3, 3, 1}},
                   5}),
    testsupport::nameOfRow);

// A range that runs backward, one of no length and a request for zero buckets each give an empty
// list, not an error. A history with no loads has no time range at all.
TEST(SessionHistorySource, EmptyOrBackwardRangesHaveNoBuckets)
{
    const follow::SessionHistory history = historyOf({{0, 1}, {10, 2}});
    const follow::SessionHistorySource source(history);
    EXPECT_TRUE(source.counts(ms(10), ms(0), 4).empty());
    EXPECT_TRUE(source.counts(ms(0), ms(0), 4).empty());
    EXPECT_TRUE(source.counts(ms(0), ms(10), 0).empty());
    const follow::SessionHistory none;
    EXPECT_EQ(follow::SessionHistorySource(none).timeRange(), std::nullopt);
}

TEST(SessionHistorySource, FollowsTheHistoryAsItGrowsPastItsBound)
{
    // Bounded to two points, so the load recorded below pushes out the one at 0.
    follow::SessionHistory history = historyOf({{0, 1}, {10, 2}}, 2);
    const follow::SessionHistorySource source(history);
    EXPECT_EQ(source.timeRange(), std::pair(ms(0), ms(10)));
    // The same number of points kept, other points: the time-ordered copy must not be reused.
    history.recordLoad(kStart.addSecs(20), 3, {}, {});
    EXPECT_EQ(source.timeRange(), std::pair(ms(10), ms(20)));
    // The load at 20 sits on the range's end and has held for no time yet, but it still counts
    // towards the highest.
    EXPECT_EQ(source.counts(ms(10), ms(20), 1).front().highest, 3);
    EXPECT_EQ(source.nearestLoad(ms(0)), (follow::HistorySource::Load{ms(10), 2}));
}

// At 11 the failures at 10 and 12 are nearest, but the answer is the good load at 0, 11 s away,
// over the one at 30, 19 s away. At 15 both are equally far and the later wins.
TEST(SessionHistorySource, TheNearestLoadSkipsFailures)
{
    const follow::SessionHistory history = historyOf({{0, 1}, {10, -1}, {12, -1}, {30, 4}});
    const follow::SessionHistorySource source(history);
    EXPECT_EQ(source.nearestLoad(ms(11)), (follow::HistorySource::Load{ms(0), 1}));
    EXPECT_EQ(source.nearestLoad(ms(20)), (follow::HistorySource::Load{ms(30), 4}));
    EXPECT_EQ(source.nearestLoad(ms(15)), (follow::HistorySource::Load{ms(30), 4})) << "the later of two as near";
    EXPECT_EQ(source.nearestLoad(ms(-100)), (follow::HistorySource::Load{ms(0), 1}));
    // With only a failure recorded there is no load to give. The temporary history lives until the
    // end of the full expression, so it outlasts the call.
    EXPECT_EQ(follow::SessionHistorySource(historyOf({{0, -1}})).nearestLoad(ms(0)), std::nullopt);
}

using Session = follow::HistorySource::Session;

struct SessionsCase {
    const char* name;
    std::vector<Load> loads;
    // The two flags after the times say that the session was already on at the first load, and
    // that it was still on at the last.
    std::vector<Session> expected; // in seconds; turned into times below
    // The default range reaches past the loads on both sides, so a case that leaves it out tests
    // the pairing alone.
    int from = -1000;
    int to = 1000;
    friend void PrintTo(const SessionsCase& c, std::ostream* out) { *out << c.name; }
};

class SessionHistorySourceSessions : public ::testing::TestWithParam<SessionsCase> {};

TEST_P(SessionHistorySourceSessions, ReadsAlenasSessionsFromHerComingAndGoing)
{
    const SessionsCase& c = GetParam();
    const follow::SessionHistory history = historyOf(c.loads);
    const follow::SessionHistorySource source(history);
    // A copy, since the parameter is const; only the times are converted, and the flags stay as
    // the table gives them.
    std::vector<Session> expected = c.expected;
    for (Session& session : expected) {
        session.from = ms(int(session.from));
        session.to = ms(int(session.to));
    }
    EXPECT_EQ(source.sessions("Alena", ms(c.from), ms(c.to)), expected);
}

// A leave with no join before it means on since the first load, hence {0, 30, true, false}. Joins
// at 10 and 20 with leaves at 30 and 50 pair in order, giving 10 to 30 and 20 to 50, not one
// nested in the other. The range selects sessions but never cuts them: 15 to 45 touches both 10 to
// 20 and 40 to 50, and each comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionHistorySourceSessions,
    ::testing::Values(
        SessionsCase{"came and went", {{0, 0}, {10, 1, {"Alena"}}, {40, 0, {}, {"Alena"}}, {60, 0}}, {{10, 40}}},
        SessionsCase{"on at the first load, then gone",
                     {{0, 1}, {30, 0, {}, {"Alena"}}, {60, 0}},
                     {{0, 30, true, false}}},
        SessionsCase{"still on at the last load", {{0, 0}, {10, 1, {"Alena"}}, {60, 1}}, {{10, 60, false, true}}},
        SessionsCase{"twice on at once: the first to come is the first to go",
                     {{0, 0},
                      {10, 1, {"Alena"}},
                      {20, 2, {"Alena"}},
                      {30, 1, {}, {"Alena"}},
                      {50, 0, {}, {"Alena"}},
                      {60, 0}},
                     {{10, 30}, {20, 50}}},
        SessionsCase{"a failed reload does not end a session",
                     {{0, 0}, {10, 1, {"Alena"}}, {20, -1}, {30, 1}, {40, 0, {}, {"Alena"}}},
                     {{10, 40}}},
        SessionsCase{"another name, or hers in another case, is not hers",
                     {{0, 0}, {10, 2, {"alena", "Alenka"}}, {20, 0, {}, {"alena", "Alenka"}}},
                     {}},
        SessionsCase{"sessions outside the range are left out",
                     {{0, 0}, {10, 1, {"Alena"}}, {20, 0, {}, {"Alena"}}, {40, 1, {"Alena"}}, {50, 0, {}, {"Alena"}}},
                     {},
                     25,
                     35},
        SessionsCase{"a session reaching into the range is given whole",
                     {{0, 0}, {10, 1, {"Alena"}}, {20, 0, {}, {"Alena"}}, {40, 1, {"Alena"}}, {50, 0, {}, {"Alena"}}},
                     {{10, 20}, {40, 50}},
                     15,
                     45}),
    testsupport::nameOfRow);

struct OnlineCase {
    const char* name;
    std::vector<Session> sessions;
    qint64 from;
    qint64 to;
    qint64 expected;
    friend void PrintTo(const OnlineCase& c, std::ostream* out) { *out << c.name; }
};

class TimeOnline : public ::testing::TestWithParam<OnlineCase> {};

// Unlike the sessions above, these are cut to the range before they are added up, and time covered
// twice counts once.
TEST_P(TimeOnline, CountsTheTimeCoveredWithinTheRangeOnce)
{
    const OnlineCase& c = GetParam();
    EXPECT_EQ(follow::timeOnline(c.sessions, c.from, c.to), c.expected);
}

// Cut to 5 to 100, the sessions 0 to 10 and 90 to 200 leave 5 + 10 = 15. 0 to 20 with 10 to 30
// covers 30, not 40, and a session inside another adds nothing.
INSTANTIATE_TEST_SUITE_P(Table, TimeOnline,
                         ::testing::Values(OnlineCase{"none", {}, 0, 100, 0},
                                           OnlineCase{"two apart", {{0, 10}, {20, 30}}, 0, 100, 20},
                                           OnlineCase{"cut to the range", {{0, 10}, {90, 200}}, 5, 100, 15},
                                           OnlineCase{"overlapping counted once", {{0, 20}, {10, 30}}, 0, 100, 30},
                                           OnlineCase{"one inside another", {{0, 30}, {10, 20}}, 0, 100, 30},
                                           OnlineCase{"wholly outside", {{200, 300}}, 0, 100, 0}),
                         testsupport::nameOfRow);

TEST(SessionHistorySource, FiltersEventsByAPartOfTheNameInAnyCaseAndListsTheNamesOnce)
{
    const follow::SessionHistory history = historyOf({{0, 0},
                                                      {10, 2, {"Alena", "Aleš"}},
                                                      {15, -1},
                                                      {20, 1, {}, {"Aleš"}},
                                                      {30, 2, {"Bohdan"}},
                                                      {40, 0, {}, {"Alena", "Bohdan"}}});
    const follow::SessionHistorySource source(history);
    using Kind = follow::HistorySource::Event::Kind;
    // A failure has no name of its own, so it gets a stand-out label to show where it falls among
    // the named events.
    const auto names = [](const std::vector<follow::HistorySource::Event>& events) {
        QStringList found;
        for (const auto& event : events)
            found.push_back(event.kind == Kind::Failed ? QStringLiteral("(failed)") : event.name);
        return found;
    };
    EXPECT_EQ(names(source.events(ms(0), ms(100), "ALE")), QStringList({"Aleš", "Alena", "Aleš", "Alena"}))
        << "no failures under a filter; within one load read backwards";
    // The start is in the range and the end is not, so the failure at 15 is listed and the leaves
    // at 40 are not. An empty filter lets failures through.
    EXPECT_EQ(names(source.events(ms(15), ms(40), "")), QStringList({"(failed)", "Aleš", "Bohdan"}))
        << "the range's end is not in it";
    EXPECT_EQ(source.names(), QStringList({"Alena", "Aleš", "Bohdan"}));
}

} // namespace

namespace {

TEST(SessionHistorySource, TheNamesFollowTheEventsTheBoundKeeps)
{
    // Room for three events. The fourth, a leave, drops the first join, while the second name
    // keeps both its join and its leave.
    follow::SessionHistory history(3);
    const follow::SessionHistorySource source(history);
    history.recordLoad(kStart, 1, {"Alena"}, {});
    history.recordLoad(kStart.addSecs(1), 2, {"Bohdan"}, {});
    // Read between the changes on purpose: the later reads must then drop names that this one has
    // already given.
    EXPECT_EQ(source.names(), QStringList({"Alena", "Bohdan"}));
    history.recordFailure(kStart.addSecs(2));
    history.recordLoad(kStart.addSecs(3), 1, {}, {"Bohdan"});
    EXPECT_EQ(source.names(), QStringList({"Bohdan"})) << "Alena's only event was dropped";
    // Six events against a bound of three, so nothing that the source read before is left in the
    // history.
    for (int second = 4; second < 10; ++second)
        history.recordLoad(kStart.addSecs(second), 1, {"Cyril"}, {});
    EXPECT_EQ(source.names(), QStringList({"Cyril"})) << "more new events than the bound keeps";
}

} // namespace
