// The follower on a real temporary folder, with an attempt that counts how often it ran and
// answers from a script.

#include "RosterFollower.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

namespace follow {
namespace {

using namespace std::chrono_literals;
using testsupport::renameOver;
using testsupport::writeFile;

// Far longer than any wait should take, so that a slow machine doesn't fail a good follower.
constexpr int kPatience = 10000;

[[nodiscard]] bool eventually(const std::function<bool()>& condition, int timeout = kPatience)
{
    return QTest::qWaitFor(condition, timeout);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The attempt of a follower under test: runs the script's next answer (Loaded once it runs
// out) and records what the roster held each time.
struct CountingAttempt {
    QString path;
    std::deque<Attempt> script;
    int runs = 0;
    std::vector<QByteArray> seen;
    std::function<void()> during;

    Attempt operator()()
    {
        ++runs;
        seen.push_back(readFile(path));
        if (during)
            during();
        if (script.empty())
            return Attempt::Loaded;
        const Attempt next = script.front();
        script.pop_front();
        return next;
    }
};

class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        roster = folder.filePath("roster.xml");
        attempt.path = roster;
    }

    // A follower whose attempt is `attempt`, with short timings unless given others.
    std::unique_ptr<RosterFollower> makeFollower(RosterFollower::Timing timing = {50ms, 50ms, 3})
    {
        auto follower = std::make_unique<RosterFollower>([this] { return attempt(); });
        follower->setTiming(timing);
        return follower;
    }

    // Lets the event loop run until the folder's notifications so far have surely been handled:
    // a second follower, on a file of its own in the same folder and with a longer quiet period
    // than the one under test, must have run its attempt for a change made now.
    void settle()
    {
        const QString marker = folder.filePath("marker");
        int runs = 0;
        RosterFollower witness([&] {
            ++runs;
            return Attempt::Loaded;
        });
        witness.setTiming({300ms, 50ms, 0});
        witness.start(marker);
        writeFile(marker, QByteArray::number(++markers_));
        ASSERT_TRUE(eventually([&] { return runs == 2; }));
    }

    QTemporaryDir folder;
    QString roster;
    CountingAttempt attempt;

private:
    int markers_ = 0;
};

TEST_F(FollowerTest, StartRunsOneAttemptAtOnceAndResolvesARelativeName)
{
    writeFile(roster, "first");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start("roster.xml");
    QDir::setCurrent(previous);

    EXPECT_EQ(attempt.runs, 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(follower->isFollowing());
    EXPECT_EQ(follower->path(), QDir(folder.path()).absoluteFilePath("roster.xml"));

    // Still the same file after the working folder moved on.
    writeFile(roster, "second");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    EXPECT_EQ(attempt.seen.back(), "second");
}

// One way a server may put a new version of the roster in place.
struct ChangeCase {
    const char* name;
    std::function<void(const QString& roster, const QByteArray& bytes)> change;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class FollowerChange : public FollowerTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FollowerChange, LeadsToOneAttemptEachTime)
{
    writeFile(roster, "version 0");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    ASSERT_EQ(attempt.runs, 1);

    // More than once: the watches have to survive each way of replacing the file.
    for (int version = 1; version <= 3; ++version) {
        const QByteArray bytes = "version " + QByteArray::number(version);
        GetParam().change(roster, bytes);
        ASSERT_TRUE(eventually([&] { return attempt.runs == version + 1; })) << "version " << version;
        EXPECT_EQ(attempt.seen.back(), bytes);
        EXPECT_EQ(loaded.count(), version + 1);
    }
    settle();
    EXPECT_EQ(attempt.runs, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowerChange,
    ::testing::Values(
        ChangeCase{"rewrite in place", [](const QString& roster, const QByteArray& bytes) { writeFile(roster, bytes); }},
        ChangeCase{"rewrite in place opened for read and write",
                   [](const QString& roster, const QByteArray& bytes) {
                       writeFile(roster, bytes, QIODevice::ReadWrite);
                   }},
        ChangeCase{"rename of a new file over it", renameOver},
        ChangeCase{"delete and create anew",
                   // Gone and back before the follower's event loop runs again.
                   [](const QString& roster, const QByteArray& bytes) {
                       ASSERT_TRUE(QFile::remove(roster));
                       writeFile(roster, bytes);
                   }}),
    testsupport::nameOfRow);

TEST_F(FollowerTest, ARewriteInPlaceAfterARenameOverIsSeen)
{
    writeFile(roster, "first");
    auto follower = makeFollower();
    follower->start(roster);
    renameOver(roster, "renamed over");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    // Only the watch on the file itself reports a rewrite; it must now be on the new file.
    writeFile(roster, "rewritten");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 3; }));
    EXPECT_EQ(attempt.seen.back(), "rewritten");
}

TEST_F(FollowerTest, DeleteAndCreateAMomentLaterIsOneAttemptForTheNewFile)
{
    writeFile(roster, "old");
    auto follower = makeFollower();
    follower->start(roster);
    ASSERT_TRUE(QFile::remove(roster));
    settle();
    EXPECT_EQ(attempt.runs, 1) << "a roster that is gone is waited for";
    writeFile(roster, "new");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    EXPECT_EQ(attempt.seen.back(), "new");
}

TEST_F(FollowerTest, AFileThatAppearsLaterIsLoaded)
{
    // No file yet: every attempt fails until it is there.
    auto follower = makeFollower();
    attempt.script = {Attempt::Failed, Attempt::Failed, Attempt::Failed, Attempt::Failed};
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }));
    EXPECT_EQ(attempt.runs, 4);

    writeFile(roster, "at last");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.runs, 5);
    EXPECT_EQ(attempt.seen.back(), "at last");
}

TEST_F(FollowerTest, AFolderThatAppearsLaterIsWatchedOnceItIsThere)
{
    const QString sub = folder.filePath("later");
    attempt.path = sub + "/roster.xml";
    auto follower = makeFollower({50ms, 50ms, 0});
    attempt.script = {Attempt::Failed};
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(attempt.path);
    EXPECT_EQ(attempt.runs, 1);

    ASSERT_TRUE(QDir(folder.path()).mkdir("later"));
    writeFile(attempt.path, "in the new folder");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.seen.back(), "in the new folder");

    // And the file's own watch is in place too.
    writeFile(attempt.path, "rewritten");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "rewritten");
}

TEST_F(FollowerTest, AFolderRemovedAndMadeAgainIsFollowedAgain)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("server"));
    attempt.path = folder.filePath("server/roster.xml");
    writeFile(attempt.path, "first");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(attempt.path);
    ASSERT_EQ(loaded.count(), 1);

    ASSERT_TRUE(QDir(folder.filePath("server")).removeRecursively());
    settle();
    ASSERT_TRUE(QDir(folder.path()).mkdir("server"));
    writeFile(attempt.path, "second");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "second");
    writeFile(attempt.path, "third");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 3; }));
    EXPECT_EQ(attempt.seen.back(), "third");
}

TEST_F(FollowerTest, ABurstOfWritesGivesOneAttemptOnceTheFileIsQuiet)
{
    writeFile(roster, "start");
    auto follower = makeFollower({400ms, 50ms, 3});
    follower->start(roster);
    ASSERT_EQ(attempt.runs, 1);

    // Thirty writes 20 ms apart: together longer than the quiet period, each gap far shorter.
    int writes = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        writeFile(roster, "write " + QByteArray::number(++writes));
        if (writes == 30)
            writer.stop();
    });
    writer.start(20ms);
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    EXPECT_EQ(writes, 30) << "an attempt ran in the middle of the burst";
    EXPECT_EQ(attempt.seen.back(), "write 30");
}

TEST_F(FollowerTest, WritesInOneGoGiveOneAttempt)
{
    writeFile(roster, "start");
    auto follower = makeFollower();
    follower->start(roster);
    for (int i = 1; i <= 20; ++i)
        writeFile(roster, "write " + QByteArray::number(i));
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    settle();
    EXPECT_EQ(attempt.runs, 2);
    EXPECT_EQ(attempt.seen.back(), "write 20");
}

TEST_F(FollowerTest, ChangesToOtherFilesInTheFolderStartNoAttempt)
{
    writeFile(roster, "mine");
    auto follower = makeFollower();
    follower->start(roster);
    writeFile(folder.filePath("other.xml"), "someone else's");
    ASSERT_TRUE(QFile::rename(folder.filePath("other.xml"), folder.filePath("other-renamed.xml")));
    ASSERT_TRUE(QFile::remove(folder.filePath("other-renamed.xml")));
    settle();
    EXPECT_EQ(attempt.runs, 1);
}

TEST_F(FollowerTest, AtTheDefaultTimingARenameOverIsOneAttempt)
{
    writeFile(roster, "before");
    auto follower = makeFollower(RosterFollower::Timing{});
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    renameOver(roster, "after");
    ASSERT_TRUE(loaded.wait(kPatience));
    EXPECT_EQ(attempt.runs, 2);
    EXPECT_EQ(attempt.seen.back(), "after");
}

TEST_F(FollowerTest, AnAttemptFailingTwiceAndThenLoadingIsOneLoad)
{
    writeFile(roster, "half");
    auto follower = makeFollower();
    attempt.script = {Attempt::Failed, Attempt::Failed};
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    follower->start(roster);
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.runs, 3);
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(FollowerTest, AnAttemptThatAlwaysFailsIsTriedFourTimesThenFails)
{
    writeFile(roster, "broken");
    auto follower = makeFollower();
    attempt.script.assign(8, Attempt::Failed);
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    follower->start(roster);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }));
    EXPECT_EQ(attempt.runs, 4);
    EXPECT_EQ(loaded.count(), 0);

    // The next change starts a new round with retries of its own.
    writeFile(roster, "still broken");
    ASSERT_TRUE(eventually([&] { return failed.count() == 2; }));
    EXPECT_EQ(attempt.runs, 8);
    EXPECT_EQ(loaded.count(), 0);
}

TEST_F(FollowerTest, AChangeDuringTheRetryWaitRestartsTheQuietPeriod)
{
    writeFile(roster, "cut off");
    // A retry far later than the patience of the waits below: only the change can bring the load.
    auto follower = makeFollower({50ms, std::chrono::milliseconds(kPatience * 3), 3});
    attempt.script = {Attempt::Failed};
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    ASSERT_EQ(attempt.runs, 1);
    writeFile(roster, "complete");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.runs, 2);
    EXPECT_EQ(attempt.seen.back(), "complete");
}

TEST_F(FollowerTest, ADeferredAttemptWaitsForResumeAndRunsOnce)
{
    writeFile(roster, "first");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    attempt.script = {Attempt::Deferred};
    writeFile(roster, "second");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    EXPECT_EQ(loaded.count(), 1);

    // Changes meanwhile keep the one attempt pending.
    writeFile(roster, "third");
    renameOver(roster, "fourth");
    settle();
    EXPECT_EQ(attempt.runs, 2);

    // Resumed, it runs at once, with its retries.
    attempt.script = {Attempt::Failed};
    follower->resume();
    EXPECT_EQ(attempt.runs, 3);
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.runs, 4);
    EXPECT_EQ(attempt.seen.back(), "fourth");

    // Nothing is pending any more; a resume without a deferred attempt does nothing.
    follower->resume();
    EXPECT_EQ(attempt.runs, 4);
    writeFile(roster, "fifth");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 3; }));
    EXPECT_EQ(attempt.runs, 5);
}

TEST_F(FollowerTest, StopEndsAttemptsAndRetries)
{
    writeFile(roster, "first");
    auto follower = makeFollower();
    attempt.script = {Attempt::Failed};
    follower->start(roster);
    ASSERT_EQ(attempt.runs, 1);
    follower->stop();
    EXPECT_FALSE(follower->isFollowing());

    writeFile(roster, "second");
    settle();
    EXPECT_EQ(attempt.runs, 1) << "neither the retry nor the change ran an attempt";

    // Started again, it follows as before.
    follower->start(roster);
    EXPECT_EQ(attempt.runs, 2);
    writeFile(roster, "third");
    ASSERT_TRUE(eventually([&] { return attempt.runs == 3; }));
}

TEST_F(FollowerTest, AnAttemptThatStopsTheFollowerIsNotRetried)
{
    writeFile(roster, "first");
    auto follower = makeFollower();
    attempt.script = {Attempt::Failed};
    attempt.during = [&] { follower->stop(); };
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    follower->start(roster);
    attempt.during = nullptr;
    writeFile(roster, "second");
    settle();
    EXPECT_EQ(attempt.runs, 1);
    EXPECT_EQ(failed.count(), 0);
}

} // namespace
} // namespace follow
