/*
 * Checks how a live session compares each load of a roster with the last good one. An attempt is
 * first judged; what counts as loaded is then taken, which reports who joined and who left and
 * makes that load the next base, while a failed attempt is not taken and leaves the base alone.
 * Joined players are given as rows of the new load and those who left as rows of the old one, with
 * their names beside them. Loads are handed over either directly or as a shared pointer, and the
 * tests expect the same comparison both ways.
 */
#include "LiveSession.h"
#include "LoadResult.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace follow {
namespace {

// Row i holds names[i], so the row numbers expected in the tests are positions in this list. A
// repeated name gets a row for each time it appears.
roster::LoadResult loadOf(const std::vector<std::string>& names)
{
    roster::LoadResult load;
    for (const std::string& name : names)
        load.addRow({name, {}, {}, {}, {}}, 1, 1);
    return load;
}

// The names of those who left, as strings, to compare with a list.
std::vector<std::string> namesIn(const LoadedNames& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

roster::LoadResult failedWith(roster::LoadFailure kind)
{
    roster::LoadResult load;
    // Set before the failure, so that the judge test can see the header survive both.
    load.setHeader(roster::HeaderField::PlayersCount, "0");
    load.fail(roster::LoadError("why", kind));
    return load;
}

// Which failures a live session takes for a roster.
struct JudgeCase {
    const char* name;
    roster::LoadFailure kind;
    Attempt expected;
    friend void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }
};

class LiveSessionJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(LiveSessionJudge, OnlyAnEmptyServerCountsAsLoaded)
{
    // Not const, because judge may change the load: for NoPlayer it clears the failure, which is
    // why failed() is read after the call.
    roster::LoadResult load = failedWith(GetParam().kind);
    EXPECT_EQ(LiveSession::judge(load), GetParam().expected);
    EXPECT_EQ(load.failed(), GetParam().expected == Attempt::Failed);
    EXPECT_EQ(load.header(roster::HeaderField::PlayersCount), "0") << "the header as read stays";
}

INSTANTIATE_TEST_SUITE_P(Table, LiveSessionJudge,
                         ::testing::Values(JudgeCase{"no player in players", roster::LoadFailure::NoPlayer,
                                                     Attempt::Loaded},
                                           JudgeCase{"no players element at all", roster::LoadFailure::NoPlayers,
                                                     Attempt::Failed},
                                           JudgeCase{"not well-formed", roster::LoadFailure::NotWellFormed,
                                                     Attempt::Failed},
                                           JudgeCase{"changed while read", roster::LoadFailure::ChangedWhileRead,
                                                     Attempt::Failed},
                                           JudgeCase{"not found", roster::LoadFailure::NotFound, Attempt::Failed}),
                         testsupport::nameOfRow);

TEST(LiveSession, FirstLoadIsComparedWithNothing)
{
    LiveSession session;
    // Row 0 is passed as marked, but with no earlier load there is nothing to carry the mark over
    // from, so it is dropped.
    const LiveSession::Reload first = session.take(loadOf({"Alena"}), {0});
    EXPECT_FALSE(first.compared);
    EXPECT_TRUE(first.marks.empty());
    EXPECT_TRUE(session.hasGood());
}

TEST(LiveSession, AFailedAttemptLeavesTheBaseAtTheLastGoodLoad)
{
    LiveSession session;
    static_cast<void>(session.take(loadOf({"Alena", "Bohdan"})));
    // A failed attempt is judged, never taken: its rows don't become the base.
    roster::LoadResult failed = loadOf({"Cyril"});
    failed.fail(roster::LoadError("bad class", roster::LoadFailure::NotAnInteger));
    ASSERT_EQ(LiveSession::judge(failed), Attempt::Failed);

    // The base is still Alena and Bohdan, so Cyril in row 1 has joined and Alena has left. Had the
    // failed load become the base, Bohdan would have joined in row 0 and nobody would have left.
    const LiveSession::Reload next = session.take(loadOf({"Bohdan", "Cyril"}));
    EXPECT_TRUE(next.compared);
    EXPECT_EQ(next.changes.joined, (std::vector<std::size_t>{1}));
    EXPECT_EQ(namesIn(next.leftNames), (std::vector<std::string>{"Alena"}));
    // Once somebody joins or leaves, the marks are the rows that joined.
    EXPECT_EQ(next.marks, next.changes.joined);
}

TEST(LiveSession, AnEmptyServerHasEverybodyLeftAndIsTheNextBase)
{
    LiveSession session;
    static_cast<void>(session.take(loadOf({"Alena", "Bohdan"})));
    roster::LoadResult empty = failedWith(roster::LoadFailure::NoPlayer);
    ASSERT_EQ(LiveSession::judge(empty), Attempt::Loaded);
    const LiveSession::Reload gone = session.take(empty);
    EXPECT_EQ(namesIn(gone.leftNames), (std::vector<std::string>{"Alena", "Bohdan"}));
    EXPECT_TRUE(gone.changes.joined.empty());

    // The base is now a load with no rows, so Alena counts as joined again although she was there
    // two loads ago.
    const LiveSession::Reload back = session.take(loadOf({"Alena"}));
    EXPECT_EQ(back.changes.joined, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(back.leftNames.empty());
}

TEST(LiveSession, WithNobodyComingOrGoingTheMarksMoveWithTheirPlayers)
{
    LiveSession session;
    static_cast<void>(session.take(loadOf({"Alena", "Bohdan", "Alena", "Cyril"})));
    // The second Alena and Cyril were marked; in the new order they stand in rows 2 and 0.
    const LiveSession::Reload reordered = session.take(loadOf({"Cyril", "Alena", "Alena", "Bohdan"}), {2, 3});
    // Marks go in as rows of the previous load and come out as rows of the new one, in ascending
    // order. Row 2, the second Alena, goes to the second Alena in row 2, and row 3, Cyril, goes to
    // row 0, which gives 0 and 2. A changed order alone is no change of players.
    EXPECT_TRUE(reordered.changes.empty());
    EXPECT_EQ(reordered.marks, (std::vector<std::size_t>{0, 2}));
    // The same rows again keep the marks as they are.
    const LiveSession::Reload same = session.take(loadOf({"Cyril", "Alena", "Alena", "Bohdan"}), {0, 2});
    EXPECT_EQ(same.marks, (std::vector<std::size_t>{0, 2}));
}

LiveSession::SharedLoad sharedLoadOf(const std::vector<std::string>& names)
{
    return std::make_shared<const roster::LoadResult>(loadOf(names));
}

TEST(LiveSession, ASharedLoadIsComparedWithAsTheLastGoodLoad)
{
    LiveSession session;
    static_cast<void>(session.take(sharedLoadOf({"Alena", "Bohdan", "Alena"})));
    const LiveSession::Reload next = session.take(sharedLoadOf({"Alena", "Cyril"}));
    EXPECT_TRUE(next.compared);
    // Equal names are paired from the top: the one Alena left is paired with old row 0, so old row
    // 2 counts as gone along with Bohdan in row 1. Row 1 of the new load is Cyril.
    EXPECT_EQ(next.changes.joined, (std::vector<std::size_t>{1}));
    EXPECT_EQ(next.changes.left, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(namesIn(next.leftNames), (std::vector<std::string>{"Bohdan", "Alena"}));
}

TEST(LiveSession, KeepsTheSharedLoadItselfAndLetsItGoForTheNext)
{
    LiveSession session;
    LiveSession::SharedLoad first = sharedLoadOf({"Alena"});
    const std::weak_ptr<const roster::LoadResult> held = first;
    // Moved in, so that the test keeps no share of its own; with a copy, the load would still be
    // alive at the later check that it has expired.
    static_cast<void>(session.take(std::move(first)));
    // No copy: the session's share is what keeps the rows.
    EXPECT_FALSE(held.expired());
    const LiveSession::Reload next = session.take(sharedLoadOf({"Alena", "Bohdan"}));
    // The result of the second take is still in scope here, so it does not hold on to the earlier
    // load either.
    EXPECT_TRUE(held.expired()) << "the load before the last good one is let go";
    EXPECT_EQ(next.changes.joined, (std::vector<std::size_t>{1}));
    session.reset();
    EXPECT_FALSE(session.hasGood());
}

// A session may be handed a load to copy the names of, or a share, from one load to the next;
// the third load is handed the other way from the second.
struct HandedCase {
    const char* name;
    bool firstShared;
    bool secondShared;
    friend void PrintTo(const HandedCase& c, std::ostream* out) { *out << c.name; }
};

class LiveSessionHanded : public ::testing::TestWithParam<HandedCase> {};

TEST_P(LiveSessionHanded, ComparesWithTheLastGoodLoadEitherWay)
{
    LiveSession session;
    const auto take = [&](bool shared, const std::vector<std::string>& names) {
        return shared ? session.take(sharedLoadOf(names)) : session.take(loadOf(names));
    };
    static_cast<void>(take(GetParam().firstShared, {"Alena", "Bohdan"}));
    static_cast<void>(take(GetParam().secondShared, {"Bohdan", "Cyril"}));
    // The base is the second load, so Bohdan left and Dana in row 1 joined. Against the first
    // load, Alena would be among those who left and Cyril among those who joined.
    const LiveSession::Reload third = take(!GetParam().secondShared, {"Cyril", "Dana"});
    EXPECT_EQ(namesIn(third.leftNames), (std::vector<std::string>{"Bohdan"}));
    EXPECT_EQ(third.changes.joined, (std::vector<std::size_t>{1}));
}

INSTANTIATE_TEST_SUITE_P(Table, LiveSessionHanded,
                         ::testing::Values(HandedCase{"copied, shared, copied", false, true},
                                           HandedCase{"shared, copied, shared", true, false},
                                           HandedCase{"shared, shared, copied", true, true},
                                           HandedCase{"copied, copied, shared", false, false}),
                         testsupport::nameOfRow);

// Who left, and in which order, across a session's loads; a load marked failed is an attempt
// that failed in between, judged and never taken. The names are those of the last load taken.
struct LeftCase {
    const char* name;
    std::vector<std::vector<std::string>> loads;
    // Goes by the index of the load and may be shorter than loads; a load past its end is one that
    // is taken.
    std::vector<bool> failing;
    std::vector<std::string> left;
    friend void PrintTo(const LeftCase& c, std::ostream* out) { *out << c.name; }
};

class LiveSessionLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LiveSessionLeft, NamesThoseWhoLeftInTheOrderOfTheLoadTheyLeft)
{
    const LeftCase& c = GetParam();
    LiveSession session;
    std::optional<LiveSession::Reload> last;
    for (std::size_t i = 0; i < c.loads.size(); ++i) {
        roster::LoadResult load = loadOf(c.loads[i]);
        if (i < c.failing.size() && c.failing[i]) {
            load.fail(roster::LoadError("bad class", roster::LoadFailure::NotAnInteger));
            ASSERT_EQ(LiveSession::judge(load), Attempt::Failed);
            continue;
        }
        // Shared, as the live loop hands its loads: the last one's names are read after the load
        // they left is gone.
        last = session.take(std::make_shared<const roster::LoadResult>(std::move(load)));
    }
    ASSERT_TRUE(last);
    // One more take replaces the load that the result came from. The names in the result must stay
    // readable without it.
    static_cast<void>(session.take(loadOf({"nobody of these"})));
    EXPECT_EQ(namesIn(last->leftNames), c.left);
    EXPECT_EQ(last->leftNames.size(), last->changes.left.size());
}

const std::string kLongName(300, 'x');
// The last two bytes are one character in UTF-8, so a name cut or counted by characters would not
// match.
const std::string kOtherLongName = std::string(40, 'y') + "\xC5\xA1";

// A failed load is skipped as a base: after Alena, Bohdan and Cyril, a failed load of Alena alone
// and then Alena and Dana, both Bohdan and Cyril have left. Each taken load replaces the one
// before it: in the case that ends with Cyril, Alena had gone by the second load, so the last
// comparison names Bohdan alone. A load with no rows is taken here without being judged, since
// loadOf does not mark it as failed.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveSessionLeft,
    ::testing::Values(
        LeftCase{"nobody left", {{"Alena", "Bohdan"}, {"Alena", "Bohdan", "Cyril"}}, {}, {}},
        LeftCase{"left in the order of the rows they stood in",
                 {{"Dana", "Alena", "Cyril", "Bohdan"}, {"Alena"}},
                 {},
                 {"Dana", "Cyril", "Bohdan"}},
        LeftCase{"of two of a name, the later row left", {{"Alena", "Bohdan", "Alena"}, {"Alena"}}, {}, {"Bohdan", "Alena"}},
        LeftCase{"everybody left: a server with nobody online", {{"Alena", "Bohdan"}, {}}, {}, {"Alena", "Bohdan"}},
        LeftCase{"a failed reload in between is no base",
                 {{"Alena", "Bohdan", "Cyril"}, {"Alena"}, {"Alena", "Dana"}},
                 {false, true, false},
                 {"Bohdan", "Cyril"}},
        LeftCase{"two failures in between, then the same players", {{"Alena", "Bohdan"}, {}, {"Cyril"}, {"Bohdan", "Alena"}},
                 {false, true, true, false},
                 {}},
        LeftCase{"compared with the load after the failure's base",
                 {{"Alena", "Bohdan"}, {"Bohdan"}, {"Eva"}, {"Cyril"}},
                 {false, false, true, false},
                 {"Bohdan"}},
        LeftCase{"long names and an empty one keep their bytes",
                 {{kLongName, "", "Alena", kOtherLongName}, {"Alena"}},
                 {},
                 {kLongName, "", kOtherLongName}}),
    testsupport::nameOfRow);

TEST(LiveSession, ResetMakesTheNextLoadAFirstOne)
{
    LiveSession session;
    static_cast<void>(session.take(loadOf({"Alena"})));
    session.reset();
    EXPECT_FALSE(session.hasGood());
    // Without the reset this would be compared with Alena's load.
    EXPECT_FALSE(session.take(loadOf({"Bohdan"})).compared);
}

} // namespace
} // namespace follow
