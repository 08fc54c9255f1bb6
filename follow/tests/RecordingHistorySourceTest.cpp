/*
 * Checks that a recording file, read through RecordingHistorySource, answers the questions a live
 * session's history answers: counts per column, events, sessions, names and the summary. A test
 * writes loads through the real store into a scratch file, opens a source on that file and
 * compares its answers with a live history, hand-worked values or column texts such as "4 4 .".
 * The parameterized suites keep their cases in tables, with times as seconds that at() and ms()
 * turn into the recording's own times. The later suites also drive the store's clock, because how
 * long a count holds depends on when the recorder's run was opened, last gave a sign of life and
 * ended.
 */
#include "RecordingFixture.h"
#include "RecordingHistorySource.h"
#include "SessionHistory.h"
#include "SessionHistorySource.h"

#include "ChildProcess.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "SqliteFile.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>

#include <unistd.h>

namespace {

using follow::HistorySource;
using follow::RecordingHistorySource;
using follow::testing::at;

// Goes through at(), so a second in a query and the same second in a written load are the same
// millisecond. The source's ranges are compared exactly and need this.
qint64 ms(double second)
{
    return at(second).time_since_epoch().count();
}

// Hides nothing of the fixture's own Load, since only at() is brought in from follow::testing. The
// default roster lets most tables write a load as two numbers, {30, 7}.
struct Load {
    double second;
    int count; // -1: the load failed
    std::string roster = "a.xml";
};

// Players p0, p1, ... so that a load's count is the names it holds.
const std::vector<std::string>& playerNames()
{
    // Static, because record() hands the store views into these strings: they must outlive each
    // call. The 200 names are also the limit for a load's count.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < 200; ++i)
            all.push_back(std::string(1, 'p').append(std::to_string(i)));
        return all;
    }();
    return names;
}

// An ASSERT here ends this helper and not the test that called it, so a caller that must know has
// to ask HasFailure(), as live() does for a child process.
void record(follow::RecordingStore& store, const Load& load)
{
    if (load.count < 0) {
        ASSERT_FALSE(store.record(follow::testing::failedLoad(load.roster, load.second, "cannot read")));
        return;
    }
    // Takes the first count names, so loads nest: going from 5 to 3 means p3 and p4 left, and
    // going back to 5 brings the same two again. A count above 200 would run past the end of the
    // list.
    std::vector<std::string_view> names(playerNames().begin(), playerNames().begin() + load.count);
    ASSERT_FALSE(store.record(follow::testing::goodLoad(load.roster, load.second, names)));
}

// Each test gets a fixture object of its own and with it its own dir_, so recordings never mix
// between tests.
class Recorded : public ::testing::Test {
protected:
    // The store is a local and is closed on return, so a source opened afterwards reads a finished
    // recording. It runs with default options; tests that need a chosen clock open the store
    // themselves or use live().
    void write(const std::vector<Load>& loads)
    {
        auto store = follow::testing::openStore(path());
        for (const Load& load : loads)
            record(store, load);
    }
    [[nodiscard]] std::string path() const { return (dir_ / "rec.sqlite").string(); }
    // Opens the file anew at each call. A test that wants to see refresh() at work has to keep one
    // source and not call this again.
    [[nodiscard]] RecordingHistorySource source() const { return RecordingHistorySource(follow::testing::openReader(path())); }
    testsupport::ScratchDir dir_;
};

// Holds no expected values: they come from the live history fed the same loads. The range is in
// seconds and is cut into the given number of buckets.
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
    // Feeds the live history the same loads in the same order, a failure by its time alone, since
    // it has no count to give.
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
    // Has to stop the test on a mismatch, because the loop below indexes both vectors by the size
    // of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t b = 0; b < got.size(); ++b) {
        EXPECT_EQ(got[b].lowest, want[b].lowest) << "bucket " << b;
        EXPECT_EQ(got[b].highest, want[b].highest) << "bucket " << b;
        // The mean is the one value that comes from divisions, so it is compared with a few units
        // of rounding allowed; the rest must match exactly.
        EXPECT_DOUBLE_EQ(got[b].mean, want[b].mean) << "bucket " << b;
        EXPECT_EQ(got[b].last, want[b].last) << "bucket " << b;
        EXPECT_EQ(got[b].loads, want[b].loads) << "bucket " << b;
        EXPECT_EQ(got[b].failures, want[b].failures) << "bucket " << b;
        EXPECT_EQ(got[b].failedOnly, want[b].failedOnly) << "bucket " << b;
    }
}

// In the second row 10 stands for 5 s, 30 for 10 s and 20 for 5 s, so weighing by time gives (50 +
// 300 + 100) / 20 = 22.5, where the plain mean of the four loads is 20. The last row cuts 15 s
// into 600 columns of 25 ms, so nearly all of them hold no load and must take their count from an
// earlier one.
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
    // The load at 60 s holds until 180 s, which is the end of the third column.
    for (std::size_t b = 0; b < 3; ++b)
        EXPECT_EQ(buckets[b].highest, 4) << "bucket " << b;
    // From 180 s to the load at 660 s nothing is known. No lowest and no failedOnly together is
    // what marks a gap, as against a failed load.
    for (std::size_t b = 3; b < 11; ++b) {
        EXPECT_FALSE(buckets[b].lowest) << "bucket " << b;
        EXPECT_FALSE(buckets[b].failedOnly) << "bucket " << b;
    }
    EXPECT_EQ(buckets[11].lowest, 6);
    // The column starts with the load at 660 s. The one at 720 s lies on the range's end and is
    // counted here too, not dropped.
    EXPECT_EQ(buckets[11].loads, 2);
}

TEST_F(Recorded, WideColumnsComeFromTheCountsOfTheirLoads)
{
    // Two hours of loads every 10 s, the count going 0..9 and again, a failure every ten minutes.
    std::vector<Load> loads;
    // The failures fall on seconds 300, 900, 1500 and so on, where s / 10 is a multiple of 10, so
    // each one replaces a load whose count would have been 0.
    for (int s = 0; s < 7200; s += 10)
        loads.push_back({double(s), s % 600 == 300 ? -1 : (s / 10) % 10});
    write(loads);
    const RecordingHistorySource recording = source();
    const auto buckets = recording.counts(ms(0), ms(7200) - 1, 4); // 30 minutes a column
    ASSERT_EQ(buckets.size(), 4u);
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        EXPECT_EQ(buckets[b].lowest, 0) << "bucket " << b;
        EXPECT_EQ(buckets[b].highest, 9) << "bucket " << b;
        // 1800 s with a load every 10 s make 180. Three of these are failures, which leaves 177
        // good loads with a sum of 18 * 45 = 810, and a mean of about 4.576.
        EXPECT_EQ(buckets[b].loads + buckets[b].failures, 180) << "bucket " << b;
        EXPECT_EQ(buckets[b].failures, 3) << "bucket " << b;
        EXPECT_FALSE(buckets[b].failedOnly) << "bucket " << b;
        // Each failure stood where the count was 0: the mean of the good loads is a little above 4.5.
        EXPECT_NEAR(buckets[b].mean, (4.5 * 180) / 177, 1e-9) << "bucket " << b;
    }
}

TEST_F(Recorded, ShowsOneRosterAtATimeWithItsOwnRangeAndSummary)
{
    // The two rosters' loads are interleaved in time, so a query that forgot to filter by roster
    // would show in the range, the lowest or the highest.
    write({{0, 3}, {10, 5, "b"}, {20, 1}, {30, -1}, {40, 9, "b"}, {50, 7, "b"}});
    RecordingHistorySource recording = source();
    EXPECT_EQ(recording.rosters(), (std::vector<std::string>{"a.xml", "b"}));
    // A source starts on a roster without setRoster() being called, here the first of the list.
    EXPECT_EQ(recording.roster(), "a.xml");
    // The range ends at the failed load at 30 s, not at the last good one at 20 s: failures count
    // as loads for the range.
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(30)}));
    EXPECT_EQ(recording.summary().lowest, 1);
    EXPECT_EQ(recording.summary().highest, 3);
    EXPECT_EQ(recording.summary().current, 1) << "the last good load's, the failure after it aside";
    recording.setRoster("b");
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(10), ms(50)}));
    EXPECT_EQ(recording.summary().lowest, 5);
    EXPECT_EQ(recording.summary().highest, 9);
    EXPECT_EQ(recording.summary().current, 7);
    // 44 s is 4 s from the load at 40 and 6 s from the one at 50; 47 s is 7 s and 3 s away. The
    // two queries thus pick different sides of the middle at 45 s.
    EXPECT_EQ(recording.nearestLoad(ms(44))->count, 9);
    EXPECT_EQ(recording.nearestLoad(ms(47))->count, 7);
    // The names of all loads of b, not just the last: that one held p0 to p6, while p7 and p8 were
    // on at 40 s.
    EXPECT_EQ(recording.names(), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}));
    EXPECT_FALSE(recording.error());
}

TEST_F(Recorded, FollowsARecorderThatGoesOnWriting)
{
    // The store stays open for the whole test, so the source reads a file that another connection
    // is still writing.
    auto store = follow::testing::openStore(path());
    record(store, {0, 2});
    RecordingHistorySource recording = source();
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(0)}));
    EXPECT_FALSE(recording.refresh()) << "nothing new";
    record(store, {5, 4});
    record(store, {7, 1, "later"});
    EXPECT_TRUE(recording.refresh());
    // The load at 7 s belongs to the other roster and does not stretch this one's range, though
    // the same refresh() makes that roster appear in the list.
    EXPECT_EQ(recording.timeRange(), (std::pair{ms(0), ms(5)}));
    EXPECT_EQ(recording.summary().current, 4);
    EXPECT_EQ(recording.summary().highest, 4);
    EXPECT_EQ(recording.rosters(), (std::vector<std::string>{"a.xml", "later"}));
    EXPECT_EQ(recording.names(), (QStringList{"p0", "p1", "p2", "p3"}));
}

// A step's expected names are all those the recording still holds, not just the players on at that
// load.
struct NamesStep {
    const char* name;
    double second;
    std::vector<std::string> players; // on at the load
    QStringList names;                // offered for completion after it
};

// An empty prefix matches each name and the limit is far above what the test writes, so this is
// the whole list. It is sorted here because names() is compared in order.
QStringList everyNameOf(follow::RecordingReader& reader, const std::string& roster)
{
    QStringList names;
    for (const std::string& name : reader.namesStartingWith(roster, "", 1'000'000).value)
        names.push_back(QString::fromStdString(name));
    names.sort();
    return names;
}

// The names offered follow a recorder that goes on writing, a load at a time, through crowds
// (three joining together make one) and old loads dropped: the same names as read whole again.
TEST_F(Recorded, TheNamesFollowTheRecorderThroughCrowdsAndDroppedLoads)
{
    follow::StoreOptions options;
    // Three joining in one load are a crowd: Cyril, Dana and Emil at 10 s, then Dana, Gita and
    // Hana at 30 s. Alena with Bohdan, and Filip alone, stay below the limit and go into rows, so
    // the steps mix both forms.
    options.crowdFrom = 3;
    // At the last step an hour back is second 3700. The others left at 3000, before that, so their
    // names go; Hana has been on since 30 s and still is, so her name must survive although she
    // joined long before the limit.
    options.keep = std::chrono::hours(1);
    auto store = follow::testing::openStore(path(), options);
    const std::vector<NamesStep> steps = {
        {"two players in rows", 0, {"Alena", "Bohdan"}, {"Alena", "Bohdan"}},
        {"a crowd of three joins", 10, {"Alena", "Bohdan", "Cyril", "Dana", "Emil"},
         {"Alena", "Bohdan", "Cyril", "Dana", "Emil"}},
        {"one leaves the crowd, one joins in a row", 20, {"Alena", "Bohdan", "Cyril", "Emil", "Filip"},
         {"Alena", "Bohdan", "Cyril", "Dana", "Emil", "Filip"}},
        {"a crowd brings back a name it had", 30, {"Alena", "Bohdan", "Cyril", "Emil", "Filip", "Dana", "Gita", "Hana"},
         {"Alena", "Bohdan", "Cyril", "Dana", "Emil", "Filip", "Gita", "Hana"}},
        {"a load with nobody new", 40, {"Alena", "Bohdan", "Cyril", "Emil", "Filip", "Dana", "Gita", "Hana"},
         {"Alena", "Bohdan", "Cyril", "Dana", "Emil", "Filip", "Gita", "Hana"}},
        {"all but one leave", 3000, {"Hana"}, {"Alena", "Bohdan", "Cyril", "Dana", "Emil", "Filip", "Gita", "Hana"}},
        {"the loads of an hour before dropped, with the names only they held", 7300, {"Hana", "Ivan"},
         {"Hana", "Ivan"}},
    };
    // Opened after the first load and then kept, so every later step reaches it through refresh().
    // A source opened afresh each time would not test the names being brought up to date.
    std::optional<RecordingHistorySource> followed;
    for (const NamesStep& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<std::string_view> names(step.players.begin(), step.players.end());
        ASSERT_FALSE(store.record(follow::testing::goodLoad("a.xml", step.second, names)));
        if (!followed)
            followed.emplace(follow::testing::openReader(path()));
        else
            EXPECT_TRUE(followed->refresh());
        // The same list is asked for in three ways: from the source that followed along, from a
        // plain reader and from a source opened now. If the first differs from the others,
        // refresh() missed a change.
        EXPECT_EQ(followed->names(), step.names);
        follow::RecordingReader reader = follow::testing::openReader(path());
        EXPECT_EQ(followed->names(), everyNameOf(reader, "a.xml")) << "as the reader finds them";
        EXPECT_EQ(followed->names(), source().names()) << "as a recording opened now";
        EXPECT_FALSE(followed->error());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Starts at -1 so that a query that fails and never calls back is caught by the check for more
    // than 0 below.
    int crowds = -1;
    sqlite3_exec(
        db, "SELECT count(*) FROM crowd", [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            // Anything but 0 would make sqlite3_exec stop and report an abort.
            return 0;
        },
        &crowds, nullptr);
    sqlite3_close(db);
    // Guards the test itself: if the store had written the joins as plain rows, the name checks
    // above could pass without a crowd ever being read.
    EXPECT_GT(crowds, 0) << "the crowd still on is a crowd row";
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
    // She came back at the last load, so the session has no length yet: it starts and ends at 20 s
    // and is marked as still going on.
    EXPECT_EQ(alena[1], (HistorySource::Session{ms(20), ms(20), false, true})) << "still on: to the last load";
    EXPECT_EQ(recording.sessions("Alena", ms(11), ms(19)).size(), 0u);
    EXPECT_EQ(recording.sessions("alena", ms(0), ms(30)).size(), 0u) << "a session is the name's, as recorded";

    // A failed load is an event without a name; the lambda gives it a text so the order of events
    // can be compared as one list.
    const auto names = [](const std::vector<HistorySource::Event>& events) {
        QStringList all;
        for (const auto& event : events)
            all.push_back(event.name.isEmpty() ? QStringLiteral("(failed)") : event.name);
        return all;
    };
    // Alena and Bohdan join at 0, Alena leaves at 10, the load at 15 fails and Alena joins again
    // at 20. Bohdan appears once, so the failure did not end his session.
    EXPECT_EQ(names(recording.events(ms(0), ms(30), {})),
              (QStringList{"Alena", "Bohdan", "Alena", "(failed)", "Alena"}));
    // The events' filter finds a part of the name in either case, unlike sessions() above, which
    // wants the exact name. With a filter set, failures are left out.
    EXPECT_EQ(names(recording.events(ms(0), ms(30), "LEN")), (QStringList{"Alena", "Alena", "Alena"}));
    EXPECT_EQ(names(recording.events(ms(0), ms(30), "Bohdan")), (QStringList{"Bohdan"}));
    // The range includes its start and excludes its end: the leave at 10 s is in, the join at 20 s
    // is not.
    EXPECT_EQ(names(recording.events(ms(10), ms(20), {})), (QStringList{"Alena", "(failed)"}));
}

TEST_F(Recorded, AnEmptyRecordingShowsNothing)
{
    // Still opens and closes a store, so there is a real recording to open, with no load in it.
    write({});
    const RecordingHistorySource recording = source();
    EXPECT_TRUE(recording.rosters().empty());
    EXPECT_FALSE(recording.timeRange());
    // Without a load there are no buckets at all, rather than four that read as gaps.
    EXPECT_TRUE(recording.counts(ms(0), ms(10), 4).empty());
    EXPECT_FALSE(recording.nearestLoad(ms(0)));
    EXPECT_TRUE(recording.names().isEmpty());
}

// One recorder's run: opened, loads and signs of life at their seconds (the store's clock
// standing there), and then stopped cleanly or killed.
struct Life {
    // The clock's second when the store is opened, which may come before the first load: one life
    // below opens at 86400 and loads first at 86500.
    double opened;
    std::vector<Load> loads;
    // Seconds at which keepAlive() is called, with no load written.
    std::vector<double> alive;
    // Where the clock stands when the store closes. A killed life never closes its store, so there
    // this second leaves no trace in the file.
    double ends;
    bool killed = false;
};

// What a column reads as: its count ("4"), a gap ("."), or a failure's unknown count ("x").
std::string columnsOf(const std::vector<HistorySource::Bucket>& buckets)
{
    std::string text;
    for (const HistorySource::Bucket& bucket : buckets) {
        if (!text.empty())
            text += ' ';
        // One number when the count did not change within the column, and lowest-highest when it
        // did, as in "4-5". A column with no count is told apart by failedOnly.
        if (bucket.lowest && bucket.lowest == bucket.highest)
            text += std::to_string(*bucket.lowest);
        else if (bucket.lowest)
            text.append(std::to_string(*bucket.lowest)).append("-").append(std::to_string(bucket.highest.value_or(-1)));
        else
            text += bucket.failedOnly ? "x" : ".";
    }
    return text;
}

// `count` columns reading `what`, for the expectations below.
std::string columns(int count, const char* what)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += what;
    }
    return text;
}

// Puts a space between the two texts unless one is empty, so the result matches the single spaces
// that columnsOf() writes.
std::string then(const std::string& a, const std::string& b)
{
    std::string text = a;
    if (!a.empty() && !b.empty())
        text += ' ';
    return text.append(b);
}

struct HoldCase {
    const char* name;
    std::vector<Life> lives;
    double from;
    double to;
    int buckets;
    std::string expected;
    friend void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }
};

// A recorder's runs, one after another, as the store writes them.
class Lives : public Recorded {
protected:
    // Runs the life with the store's clock at each step's second; a killed one runs in a child
    // that ends at once, its store never closed.
    void live(const Life& life)
    {
        const auto body = [&]() -> int {
            // Declared before the store, whose clock refers to it: locals are destroyed in reverse
            // order, so the clock can still be read while the store closes.
            double now = life.opened;
            follow::StoreOptions options;
            options.clock = [&now] { return at(now); };
            auto store = follow::testing::openStore(path(), options);
            std::vector<std::pair<double, const Load*>> steps;
            for (const Load& load : life.loads)
                steps.emplace_back(load.second, &load);
            for (double second : life.alive)
                steps.emplace_back(second, nullptr);
            // Merges loads and signs of life into one order of time. The sort is stable and loads
            // were added first, so at an equal second the load is written before the sign of life.
            std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [second, load] : steps) {
                now = second;
                if (load)
                    record(store, *load);
                else if (store.keepAlive())
                    return 3;
            }
            // Has to come before the return, since the store is closed on leaving the lambda and
            // its clock must show the end of the run by then.
            now = life.ends;
            // _exit runs no destructors, so the store is left as a killed process leaves it.
            // Failures noted in the child do not reach the parent's test, so they are passed on as
            // the exit code, which the parent wants to be 0.
            if (life.killed)
                ::_exit(::testing::Test::HasFailure() ? 2 : 0);
            return ::testing::Test::HasFailure() ? 2 : 0;
        };
        if (!life.killed) {
            body();
            return;
        }
        const auto result = testsupport::runInChild(body);
        ASSERT_TRUE(result.exited);
        ASSERT_EQ(result.exitCode, 0);
    }
};

class HeldCounts : public Lives, public ::testing::WithParamInterface<HoldCase> {};

// A count holds until the roster's next load or until its recorder's run ended: a roster left
// as it was is held, a time nobody recorded is a gap.
TEST_P(HeldCounts, HoldUntilTheNextLoadOrTheRunsEnd)
{
    const HoldCase& c = GetParam();
    // The lives run one after another on the same file, each with a store of its own, so each
    // becomes a separate run in the recording.
    for (const Life& life : c.lives)
        live(life);
    const RecordingHistorySource recording = source();
    EXPECT_EQ(columnsOf(recording.counts(ms(c.from), ms(c.to), c.buckets)), c.expected);
    EXPECT_FALSE(recording.error());
}

// In the first row 3600 s make 36 columns of 100 s, and the load on the range's end adds its 5 to
// the last one, hence "4-5". In the killed row the last written sign of life is at 180 s, which
// reaches into the second column, so two columns read 4. In the last row a column is an hour: two
// are held to the clean end at 7200, 22 are a gap, and the loads at 86500 and 88300 share the
// last.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldCounts,
    ::testing::Values(
        HoldCase{"a roster unchanged for an hour is held", {{0, {{0, 4}, {3600, 5}}, {}, 3650}}, 0, 3600, 36,
                 then(columns(35, "4"), "4-5")},
        HoldCase{"held to the run's clean end after the last load", {{0, {{0, 4}}, {}, 1000}}, 0, 1200, 12,
                 then(columns(10, "4"), columns(2, "."))},
        HoldCase{"a failure is unknown until the next good load",
                 {{0, {{0, 4}, {300, -1}, {900, 6}}, {}, 1200}}, 0, 1200, 12,
                 then(then(columns(3, "4"), columns(6, "x")), columns(3, "6"))},
        HoldCase{"a failure last is unknown to the run's end", {{0, {{0, 4}, {300, -1}}, {}, 500}}, 0, 600, 6,
                 then(then(columns(3, "4"), columns(2, "x")), ".")},
        HoldCase{"a recorder stopped for a day and started again leaves the day a gap",
                 {{0, {{0, 4}}, {}, 600}, {86400, {{86400, 6}}, {}, 87000}}, 86000, 87000, 10,
                 then(columns(4, "."), columns(6, "6"))},
        HoldCase{"a killed recorder's count holds up to its last sign of life",
                 {{0, {{0, 4}}, {60, 120, 180, 230}, 250, true}, {1000, {{1000, 6}}, {}, 1200}}, 0, 1200, 12,
                 // 230 came less than a minute after 180, so 180 is the last written.
                 then(then(columns(2, "4"), columns(8, ".")), columns(2, "6"))},
        HoldCase{"a killed recorder's next run starts afresh",
                 {{0, {{0, 4}}, {}, 100, true}, {300, {{300, 6}}, {}, 600}}, 0, 600, 6,
                 then(then("4", columns(2, ".")), columns(3, "6"))},
        HoldCase{"wide columns: an hour without loads is held, a day off is a gap",
                 {{0, {{0, 4}}, {}, 7200}, {86400, {{86500, 6}, {88300, 5}}, {}, 90000}}, 0, 90000, 25,
                 then(then(columns(2, "4"), columns(22, ".")), "5-6")}),
    testsupport::nameOfRow);

struct WideHoldCase {
    const char* name;
    std::vector<Life> lives;
    double from;
    double to;
    int buckets;
    // Counted from 0, so the 1 in the table is the second column.
    std::size_t column;
    int lowest;
    int highest;
    double mean;
    friend void PrintTo(const WideHoldCase& c, std::ostream* out) { *out << c.name; }
};

class HeldIntoWideColumns : public Lives, public ::testing::WithParamInterface<WideHoldCase> {};

// A column of minutes or hours with loads holds, before its first load, the count of the load
// before it, as far as that count holds: in its band, and in its mean for as long as it held.
TEST_P(HeldIntoWideColumns, CountTheLoadBeforeUntilTheColumnsFirstLoad)
{
    const WideHoldCase& c = GetParam();
    for (const Life& life : c.lives)
        live(life);
    const RecordingHistorySource recording = source();
    const auto buckets = recording.counts(ms(c.from), ms(c.to), c.buckets);
    // Stops the test before the index below could run past the end.
    ASSERT_GT(buckets.size(), c.column);
    const HistorySource::Bucket& bucket = buckets[c.column];
    EXPECT_EQ(bucket.lowest, c.lowest);
    EXPECT_EQ(bucket.highest, c.highest);
    // The held count weighs as much as the share of the column it held; the column's own loads
    // make up the rest. Held from 600 to 900 of [600, 1200), 4 and 8 give 6. When the run ended at
    // 700, 4 has 100 of 600 s and 8 has the other five sixths, the unrecorded time from 700 to 900
    // included, which gives about 7.33. In the row with two-hour columns, 4 holds from 7200 to
    // 10800, half of the column, and gives 6 again.
    EXPECT_NEAR(bucket.mean, c.mean, 1e-6);
    EXPECT_FALSE(bucket.failedOnly);
    EXPECT_FALSE(recording.error());
}

// Columns of ten minutes over the first hour; the second, [600, 1200), is the one looked at.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldIntoWideColumns,
    ::testing::Values(
        WideHoldCase{"held from before the column", {{0, {{0, 4}, {900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 4, 8, 6},
        WideHoldCase{"held from a load late in the column before",
                     {{0, {{0, 2}, {590, 4}, {900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 4, 8, 6},
        WideHoldCase{"no load before", {{0, {{900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 8, 8, 8},
        WideHoldCase{"a failed load before is no count",
                     {{0, {{0, 4}, {300, -1}, {900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 8, 8, 8},
        WideHoldCase{"the run ended before the column",
                     {{0, {{0, 4}}, {}, 500}, {800, {{900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 8, 8, 8},
        WideHoldCase{"the run ended within the column: held until then",
                     {{0, {{0, 4}}, {}, 700}, {800, {{900, 8}, {1500, 8}}, {}, 3600}}, 0, 3600, 6, 1, 4, 8,
                     8 * (5.0 / 6) + 4 * (1.0 / 6)},
        WideHoldCase{"a load at the column's start: nothing held",
                     {{0, {{0, 4}, {600, 8}, {700, 8}}, {}, 3600}}, 0, 3600, 6, 1, 8, 8, 8},
        WideHoldCase{"columns of two hours, held for half of one",
                     {{0, {{0, 4}, {10800, 8}, {20000, 8}}, {}, 86400}}, 0, 86400, 12, 1, 4, 8, 6}),
    testsupport::nameOfRow);

// A file from before the runs and crowds were kept (version 1): its loads hold for two minutes at most, and once a
// recorder has upgraded it, they still do, while its own loads hold through its run.
TEST_F(Recorded, AnOlderFilesLoadsHoldTwoMinutesAndItsUpgradeKeepsThem)
{
    write({{0, 4}, {600, 6}, {660, 6}});
    // Turns a file just written by the current store into one of version 1, by taking away the
    // tables that version lacks and setting its number back.
    ASSERT_EQ(testsupport::runSql(path(), "DROP TABLE run; DROP TABLE crowd_gone; DROP TABLE crowd; PRAGMA user_version = 1;"), "");
    // Columns of 100 s: the load at 0 holds to 120 s and so reaches into the second column, which
    // is enough for it to read 4. The next four are a gap until the load at 600.
    EXPECT_EQ(columnsOf(source().counts(ms(0), ms(700), 7)), then(then(columns(2, "4"), columns(4, ".")), "6"));

    double now = 1000;
    follow::StoreOptions options;
    options.clock = [&now] { return at(now); };
    {
        // The inner block closes the store while the clock stands at 1600, which becomes the end
        // of the run checked below.
        auto store = follow::testing::openStore(path(), options);
        record(store, {1000, 3});
        now = 1600;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(version, 0), 2);
    // Finalized before the close, because sqlite3_close refuses to close a connection that still
    // has a statement.
    sqlite3_finalize(version);
    sqlite3_close(db);

    const RecordingHistorySource upgraded = source();
    // The load at 660 still ends its hold at 780, so columns 6 and 7 read 6 and the next two are a
    // gap, although the file now keeps runs. The new load at 1000 is held for 600 s, through all
    // six columns to its run's end.
    EXPECT_EQ(columnsOf(upgraded.counts(ms(0), ms(1600), 16)),
              then(then(then(columns(2, "4"), columns(4, ".")), then(columns(2, "6"), columns(2, "."))),
                   columns(6, "3")));
    auto reader = follow::testing::openReader(path());
    const auto runs = reader.runs();
    ASSERT_FALSE(runs.error);
    // Just the upgrading recorder's run: the upgrade makes up none for the older loads, which is
    // why they keep to their two minutes.
    ASSERT_EQ(runs.value.size(), 1u);
    EXPECT_EQ(runs.value[0].started, at(1000));
    EXPECT_EQ(runs.value[0].end, at(1600));
    EXPECT_TRUE(runs.value[0].ended);
}

} // namespace
