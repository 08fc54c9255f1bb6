// The follower on a real temporary folder, with an attempt that counts how often it ran and
// answers from a script.

#include "Eventually.h"
#include "RosterFollower.h"
#include "RowName.h"
#include "ServerWrites.h"
#include "WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace follow {
namespace {

using namespace std::chrono_literals;
using testsupport::renameOver;
using testsupport::writeFile;
using testsupport::writeFileNamed;

// Far longer than any wait should take, so that a slow machine doesn't fail a good follower.
constexpr int kPatience = 10000;

using testsupport::eventually;
using testsupport::WorkingFolder;

// What the file holds, nothing when it can't be read; the name is bytes, valid UTF-8 or not.
std::optional<QByteArray> readFile(const QByteArray& path)
{
    std::ifstream in(path.constData(), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(bytes);
}

// The attempt of a follower under test: loads the file the follower hands it, runs the script's
// next answer (once it runs out: Loaded, or Failed when the file can't be read, as a load does)
// and records what the roster held each time.
struct CountingAttempt {
    const RosterFollower* follower = nullptr;
    std::deque<Attempt> script;
    int runs = 0;
    std::vector<QByteArray> seen;
    std::function<void()> during;
    // Whether the bytes make a whole roster; without it, any file that can be read does.
    std::function<bool(const QByteArray&)> whole;

    Attempt operator()()
    {
        ++runs;
        const std::optional<QByteArray> bytes = readFile(follower->encodedPath());
        seen.push_back(bytes.value_or(QByteArray()));
        if (during)
            during();
        if (script.empty())
            return bytes && (!whole || whole(*bytes)) ? Attempt::Loaded : Attempt::Failed;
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
    }

    // A follower whose attempt is `attempt`, with short timings unless given others.
    std::unique_ptr<RosterFollower> makeFollower(RosterFollower::Timing timing = {50ms, 50ms, 3})
    {
        auto follower = std::make_unique<RosterFollower>([this] { return attempt(); });
        follower->setTiming(timing);
        attempt.follower = follower.get();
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

    // Lets the event loop run until the follower has surely looked at its path once more, as it
    // does about once a second where the kernel sends nothing: a second follower, on a file in a
    // folder made after it started, finds that file by that look alone.
    void settleThroughPathCheck()
    {
        const QString later = folder.filePath("later-" + QString::number(++markers_));
        int runs = 0;
        RosterFollower witness([&] {
            ++runs;
            return Attempt::Loaded;
        });
        witness.setTiming({50ms, 50ms, 0});
        witness.start(later + "/marker");
        ASSERT_TRUE(QDir().mkdir(later));
        writeFile(later + "/marker", "here");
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
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    {
        const WorkingFolder here(folder.path());
        follower->start(QStringLiteral("roster.xml"));
    }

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

TEST_F(FollowerTest, DeleteAndCreateAMomentLaterIsOneLoadOfTheNewFileAndNoFailure)
{
    writeFile(roster, "old");
    // A retry far later than the waits below: only the new file can bring the load.
    auto follower = makeFollower({50ms, std::chrono::milliseconds(kPatience * 3), 3});
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    follower->start(roster);
    ASSERT_TRUE(QFile::remove(roster));
    // The server is between the two: an attempt has found the roster missing.
    ASSERT_TRUE(eventually([&] { return attempt.runs == 2; }));
    writeFile(roster, "new");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "new");
    settle();
    EXPECT_EQ(attempt.runs, 3);
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(FollowerTest, AFileThatAppearsLaterIsLoaded)
{
    // No file yet: every attempt fails until it is there.
    auto follower = makeFollower();
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }));
    EXPECT_EQ(attempt.runs, 4);

    writeFile(roster, "at last");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    settle();
    EXPECT_EQ(attempt.runs, 5);
    EXPECT_EQ(attempt.seen.back(), "at last");
}

TEST_F(FollowerTest, AFolderThatAppearsLaterIsWatchedOnceItIsThere)
{
    const QString file = folder.filePath("appearing/roster.xml");
    auto follower = makeFollower({50ms, 50ms, 0});
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(file);
    EXPECT_EQ(attempt.runs, 1);

    ASSERT_TRUE(QDir(folder.path()).mkdir("appearing"));
    writeFile(file, "in the new folder");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.seen.back(), "in the new folder");

    // And the file's own watch is in place too.
    writeFile(file, "rewritten");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "rewritten");
}

TEST_F(FollowerTest, AFolderRemovedAndMadeAgainIsFollowedAgain)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("server"));
    const QString file = folder.filePath("server/roster.xml");
    writeFile(file, "first");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(file);
    ASSERT_EQ(loaded.count(), 1);

    ASSERT_TRUE(QDir(folder.filePath("server")).removeRecursively());
    settle();
    ASSERT_TRUE(QDir(folder.path()).mkdir("server"));
    writeFile(file, "second");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "second");
    writeFile(file, "third");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 3; }));
    EXPECT_EQ(attempt.seen.back(), "third");
}

TEST_F(FollowerTest, ABurstOfWritesGivesOneAttemptOnceTheFileIsQuiet)
{
    writeFile(roster, "start");
    // Never so long a burst that it reaches the longest wait.
    auto follower = makeFollower({400ms, 50ms, 3, std::chrono::milliseconds(kPatience)});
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
    // Any attempt that the rename's later notifications would bring has come by now.
    settle();
    EXPECT_EQ(loaded.count(), 2);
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
    settle();
    EXPECT_EQ(attempt.runs, 3);
    EXPECT_EQ(loaded.count(), 1);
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

// One way the followed roster can go away; it stays away until the test brings it back.
struct GoneCase {
    const char* name;
    std::function<void(const QString& roster, CountingAttempt& attempt)> goAway;
    friend void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }
};

class FollowerGone : public FollowerTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(FollowerGone, IsOneFailureAndItsReturnALoad)
{
    const QString server = folder.filePath("server");
    ASSERT_TRUE(QDir().mkdir(server));
    const QString file = server + "/roster.xml";
    writeFile(file, "first");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    QSignalSpy failed(follower.get(), &RosterFollower::failed);
    follower->start(file);
    ASSERT_EQ(loaded.count(), 1);

    GetParam().goAway(file, attempt);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }));
    // Once, not once per retry, nor again each time the path is looked at while it stays away.
    settleThroughPathCheck();
    settle();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(loaded.count(), 1);

    ASSERT_TRUE(QDir().mkpath(server));
    writeFile(file, "back");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "back");
    EXPECT_EQ(failed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowerGone,
    ::testing::Values(
        GoneCase{"deleted", [](const QString& roster, CountingAttempt&) { ASSERT_TRUE(QFile::remove(roster)); }},
        GoneCase{"renamed away",
                 [](const QString& roster, CountingAttempt&) {
                     ASSERT_TRUE(QFile::rename(roster, roster + ".old"));
                 }},
        GoneCase{"deleted while the quiet period runs",
                 [](const QString& roster, CountingAttempt&) {
                     writeFile(roster, "second");
                     // The follower has seen the write and waits for quiet.
                     QCoreApplication::processEvents();
                     ASSERT_TRUE(QFile::remove(roster));
                 }},
        GoneCase{"deleted while a retry waits",
                 [](const QString& roster, CountingAttempt& attempt) {
                     attempt.script = {Attempt::Failed};
                     const int before = attempt.runs;
                     writeFile(roster, "half written");
                     ASSERT_TRUE(eventually([&] { return attempt.runs == before + 1; }));
                     ASSERT_TRUE(QFile::remove(roster));
                 }},
        GoneCase{"its folder removed",
                 [](const QString& roster, CountingAttempt&) {
                     ASSERT_TRUE(QDir(QFileInfo(roster).path()).removeRecursively());
                 }}),
    testsupport::nameOfRow);

TEST_F(FollowerTest, AWriterThatNeverPausesIsStillLoadedWhileItWritesAndNeverHalfWritten)
{
    writeFile(roster, "start end");
    // The default timing: a quarter of a second of quiet that never comes, a second at most.
    auto follower = makeFollower(RosterFollower::Timing{});
    attempt.whole = [](const QByteArray& bytes) { return bytes.endsWith(" end"); };
    follower->start(roster);

    // A rewrite every 100 ms for 3.5 s, each in two parts 20 ms apart: to the clock, as a server
    // on a timer writes, so that an attempt timed by the clock alone would keep finding it cut
    // off. Where the writer was at each reload tells how long that waited.
    constexpr int kWrites = 35;
    int writes = 0;
    std::vector<int> writesAtLoad;
    QObject::connect(follower.get(), &RosterFollower::loaded, [&] { writesAtLoad.push_back(writes); });
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        writeFile(roster, "write " + QByteArray::number(++writes));
        QTimer::singleShot(20ms, Qt::PreciseTimer,
                           [&] { writeFile(roster, "write " + QByteArray::number(writes) + " end"); });
        if (writes == kWrites)
            writer.stop();
    });
    writer.start(100ms);
    ASSERT_TRUE(eventually([&] { return writes == kWrites; }));

    ASSERT_GE(writesAtLoad.size(), 2U) << "at least two reloads while the writer wrote";
    // The first within about a second of the first write: by its fifteenth at the latest.
    EXPECT_LE(writesAtLoad[0], 15);
}

TEST_F(FollowerTest, AWriterThatHoldsTheFileOpenAndNeverPausesIsNotReadAndIsSaidToKeepChanging)
{
    // A file of its own: a write left over from an earlier test must not count here.
    const QString held = folder.filePath("held.xml");
    writeFile(held, "start end");
    // The default timing: a second of quiet that never comes, three seconds at most.
    auto follower = makeFollower(RosterFollower::Timing{});
    follower->start(held);
    ASSERT_EQ(attempt.runs, 1);

    // A version written over the last in place every 100 ms for 4.5 s, in two pieces 20 ms apart,
    // through one descriptor that stays open: a read at any moment may find two versions mixed.
    constexpr int kWrites = 45;
    int writes = 0;
    std::vector<int> writesAtSaying;
    QObject::connect(follower.get(), &RosterFollower::keepsChanging, [&] { writesAtSaying.push_back(writes); });
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const QByteArray next = "write " + QByteArray::number(++writes).rightJustified(3, '0');
        file.seek(0);
        file.write(next.left(6));
        file.flush();
        QTimer::singleShot(20ms, Qt::PreciseTimer, [&file, next] {
            file.write(next.mid(6) + " end");
            file.flush();
        });
        if (writes == kWrites)
            writer.stop();
    });
    writer.start(100ms);
    ASSERT_TRUE(eventually([&] { return writes == kWrites; }));
    EXPECT_EQ(attempt.runs, 1) << "a file that never went quiet was read";
    ASSERT_FALSE(writesAtSaying.empty());
    // About three seconds after the first write: not before the longest wait, and not much after.
    EXPECT_GE(writesAtSaying[0], 25);
    EXPECT_LE(writesAtSaying[0], 36);

    // Quiet at last, it is read whole.
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    EXPECT_EQ(attempt.seen.back(), "write 045 end");
}

TEST_F(FollowerTest, RenamesFasterThanTheQuietPeriodAreEachReadWithoutWaitingForQuiet)
{
    writeFile(roster, "version 0");
    // A quiet period and a longest wait far beyond the patience: only renames can be read here.
    auto follower = makeFollower({std::chrono::milliseconds(kPatience), 50ms, 3, std::chrono::milliseconds(kPatience)});
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(roster);
    int renames = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] { renameOver(roster, "version " + QByteArray::number(++renames)); });
    writer.start(30ms);
    ASSERT_TRUE(eventually([&] { return loaded.count() >= 4; }));
    writer.stop();
    for (const QByteArray& seen : attempt.seen)
        EXPECT_TRUE(seen.startsWith("version ")) << seen.toStdString();
    EXPECT_NE(attempt.seen.back(), "version 0");
}

// The ways the followed name may lead somewhere else than it did, each with the file that a
// server writes the next version into once the path has changed.
struct PathCase {
    const char* name;
    // Lays out the first version under `root` and returns the name to follow.
    std::function<QString(const QString& root)> layOut;
    // Puts `version` in place as the row says, returns the file to write to in place after it.
    std::function<QString(const QString& root, int version, const QByteArray& bytes)> change;
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

// Points the symbolic link `link` at `target` in one step, as `ln -sfn` followed by a rename does.
void pointLink(const QString& link, const QString& target)
{
    const QByteArray next = QFile::encodeName(link + ".next");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), next.constData()), 0);
    ASSERT_EQ(std::rename(next.constData(), QFile::encodeName(link).constData()), 0);
}

class FollowerPath : public FollowerTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FollowerPath, KeepsFollowingWhereTheNameLeadsNow)
{
    const QString name = GetParam().layOut(folder.path());
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(name);
    ASSERT_EQ(loaded.count(), 1);
    ASSERT_EQ(attempt.seen.back(), "version 0");

    for (int version = 1; version <= 2; ++version) {
        const QByteArray bytes = "version " + QByteArray::number(version);
        const QString written = GetParam().change(folder.path(), version, bytes);
        ASSERT_TRUE(eventually([&] { return !attempt.seen.empty() && attempt.seen.back() == bytes; }))
            << "version " << version;
        // Not deaf after it: the next write in place is reloaded too.
        const int before = static_cast<int>(loaded.count());
        writeFile(written, bytes + " rewritten");
        ASSERT_TRUE(eventually([&] { return loaded.count() > before && attempt.seen.back() == bytes + " rewritten"; }))
            << "version " << version;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowerPath,
    ::testing::Values(
        PathCase{"symlinked roster, its target rewritten in place",
                 [](const QString& root) {
                     EXPECT_TRUE(QDir(root).mkdir("data"));
                     writeFile(root + "/data/roster.xml", "version 0");
                     EXPECT_TRUE(QFile::link("data/roster.xml", root + "/roster.xml"));
                     return root + "/roster.xml";
                 },
                 [](const QString& root, int, const QByteArray& bytes) {
                     writeFile(root + "/data/roster.xml", bytes);
                     return root + "/data/roster.xml";
                 }},
        PathCase{"symlinked roster, its target deleted and made again",
                 [](const QString& root) {
                     EXPECT_TRUE(QDir(root).mkdir("data"));
                     writeFile(root + "/data/roster.xml", "version 0");
                     EXPECT_TRUE(QFile::link("data/roster.xml", root + "/roster.xml"));
                     return root + "/roster.xml";
                 },
                 [](const QString& root, int, const QByteArray& bytes) {
                     EXPECT_TRUE(QFile::remove(root + "/data/roster.xml"));
                     QCoreApplication::processEvents();
                     writeFile(root + "/data/roster.xml", bytes);
                     return root + "/data/roster.xml";
                 }},
        PathCase{"symlinked roster, pointed at another file",
                 [](const QString& root) {
                     writeFile(root + "/roster-0.xml", "version 0");
                     EXPECT_TRUE(QFile::link("roster-0.xml", root + "/roster.xml"));
                     return root + "/roster.xml";
                 },
                 [](const QString& root, int version, const QByteArray& bytes) {
                     const QString target = root + "/roster-" + QString::number(version) + ".xml";
                     writeFile(target, bytes);
                     pointLink(root + "/roster.xml", "roster-" + QString::number(version) + ".xml");
                     return target;
                 }},
        PathCase{"folder renamed away and made again",
                 [](const QString& root) {
                     EXPECT_TRUE(QDir(root).mkdir("server"));
                     writeFile(root + "/server/roster.xml", "version 0");
                     return root + "/server/roster.xml";
                 },
                 [](const QString& root, int version, const QByteArray& bytes) {
                     EXPECT_TRUE(QDir(root).rename("server", "server." + QString::number(version)));
                     EXPECT_TRUE(QDir(root).mkdir("server"));
                     writeFile(root + "/server/roster.xml", bytes);
                     return root + "/server/roster.xml";
                 }},
        PathCase{"symlinked folder pointed elsewhere",
                 [](const QString& root) {
                     EXPECT_TRUE(QDir(root).mkdir("v0"));
                     writeFile(root + "/v0/roster.xml", "version 0");
                     EXPECT_TRUE(QFile::link("v0", root + "/current"));
                     return root + "/current/roster.xml";
                 },
                 [](const QString& root, int version, const QByteArray& bytes) {
                     const QString next = "v" + QString::number(version);
                     EXPECT_TRUE(QDir(root).mkdir(next));
                     writeFile(root + "/" + next + "/roster.xml", bytes);
                     pointLink(root + "/current", next);
                     return root + "/" + next + "/roster.xml";
                 }}),
    testsupport::nameOfRow);

TEST_F(FollowerTest, ANameThatIsNotUtf8IsFollowedAsItsOwnBytes)
{
    // Latin-2 "š" and a byte that no UTF-8 sequence starts with.
    const QByteArray name = QFile::encodeName(folder.path()) + "/hr¹ÿ.xml";
    const auto writeBytes = [&](const QByteArray& bytes) {
        std::ofstream out(name.constData(), std::ios::binary | std::ios::trunc);
        out << bytes.toStdString();
        ASSERT_TRUE(out.good());
    };
    writeBytes("first");
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(name);
    EXPECT_EQ(follower->encodedPath(), name);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(attempt.seen.back(), "first");

    writeFileNamed(name, "second");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(attempt.seen.back(), "second");
}

TEST_F(FollowerTest, ARelativeNameStaysWhereItPointedAtStartWhenTheWorkingFolderIsRenamed)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("work"));
    writeFile(folder.filePath("work/roster.xml"), "first");
    const WorkingFolder here(folder.filePath("work"));
    auto follower = makeFollower();
    QSignalSpy loaded(follower.get(), &RosterFollower::loaded);
    follower->start(QByteArray("roster.xml"));
    const QByteArray resolvedName = follower->encodedPath();
    EXPECT_EQ(resolvedName, QFile::encodeName(folder.filePath("work/roster.xml")));

    // The working folder goes elsewhere with the process still in it; a new one takes its name.
    ASSERT_TRUE(QDir(folder.path()).rename("work", "moved"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("work"));
    writeFile(folder.filePath("work/roster.xml"), "in the new folder");
    ASSERT_TRUE(eventually([&] { return loaded.count() == 2; }));
    EXPECT_EQ(follower->encodedPath(), resolvedName);
    EXPECT_EQ(attempt.seen.back(), "in the new folder");
}

} // namespace
} // namespace follow
