// The window asked to record its live session (--watch --record), run as a user runs it on the
// offscreen platform, with an empty home: the recording is the one file it writes.

#include "FilesUnder.h"
#include "RecordedRoster.h"
#include "RecordingReader.h"
#include "ServerWrites.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// Starts the window program as a child process on a temporary roster file and judges it from
// outside, by its exit code, its error output and the files it leaves. One test replaces the
// roster step by step, and after each step polls the recording until the new load shows up there,
// so that the next step can't overtake it. The other lets the dump program take the recording
// first and expects the window to give up. Both point the home at an empty folder and check that
// it stays empty. The patience is in milliseconds and holds for each wait on its own.
constexpr int kPatience = 20000;

std::string roster(const std::vector<std::string>& names)
{
    return testsupport::rosterOfNames(names);
}

// loads[i] and times[i] describe the same load. Sessions hold indexes into times instead of clock
// times, so that a test can write them as constants: {"Alena", 0, 1} joined at the first load and
// left at the second.
struct Recorded {
    std::vector<std::tuple<std::string, std::optional<std::int64_t>>> loads;
    std::vector<follow::RecordTime> times;
    std::vector<std::tuple<std::string, int, std::optional<int>>> sessions;
};

// What the recording holds so far; nothing while it can't be opened yet.
std::optional<Recorded> readRecording(const std::string& path)
{
    auto opened = follow::RecordingReader::open(path);
    auto* reader = std::get_if<follow::RecordingReader>(&opened);
    if (!reader)
        return std::nullopt;
    Recorded recorded;
    // A true result from either walk counts as a failure and drops the whole reading, so a caller
    // never gets loads without their sessions.
    if (reader->forEachLoad({}, [&](const follow::LoadRow& row) {
            recorded.loads.emplace_back(std::string(row.roster), row.count);
            recorded.times.push_back(row.at);
        }))
        return std::nullopt;
    // Needs times to be filled, so the loads are walked first. A time that matches no load gives
    // times.size(), for example 3 after three loads, and two loads at the same time would both
    // give the index of the earlier one.
    const auto place = [&](follow::RecordTime at) {
        return static_cast<int>(std::find(recorded.times.begin(), recorded.times.end(), at) - recorded.times.begin());
    };
    if (reader->forEachSession({}, [&](const follow::SessionRow& row) {
            recorded.sessions.emplace_back(std::string(row.name), place(row.joined),
                                           row.left ? std::optional<int>(place(*row.left)) : std::nullopt);
        }))
        return std::nullopt;
    // Tuples sort by name first, so the expected list doesn't depend on the order of the walk.
    std::sort(recorded.sessions.begin(), recorded.sessions.end());
    return recorded;
}

TEST(WindowRecording, RecordsItsLiveSessionAndWritesNothingElse)
{
    QTemporaryDir home, folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    const QString path = folder.filePath(QStringLiteral("roster.xml"));
    const std::string recording = folder.filePath(QStringLiteral("roster.sqlite")).toStdString();
    testsupport::writeFile(path, roster({"Alena", "Bohdan"}));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM),
                 {QStringLiteral("--watch"), QStringLiteral("--record"), QString::fromStdString(recording), path});
    ASSERT_TRUE(window.waitForStarted(kPatience));

    std::optional<Recorded> recorded;
    // Each poll opens the recording again and replaces recorded, so after a success it holds the
    // very state that met the count. A reading that fails just means another try.
    const auto loadsRecorded = [&](std::size_t count) {
        return QTest::qWaitFor(
            [&] {
                recorded = readRecording(recording);
                return recorded && recorded->loads.size() >= count;
            },
            kPatience);
    };
    ASSERT_TRUE(loadsRecorded(1)) << window.readAllStandardError().toStdString();
    // Each load at a time of its own, so that the sessions' places read plainly.
    const auto nextMoment = [&] {
        // Reads the loads of the last successful wait, so it must follow loadsRecorded.
        const auto seen = recorded->times.back();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return std::chrono::system_clock::now() > seen + std::chrono::milliseconds(1); }));
    };
    nextMoment();
    testsupport::renameOver(path, roster({"Bohdan", "Cyril"}));
    ASSERT_TRUE(loadsRecorded(2));
    nextMoment();
    // A failure is recorded before its box waits for the user.
    testsupport::renameOver(path, "<vardello><players><player><name>Al");
    ASSERT_TRUE(loadsRecorded(3));

    // The window holds the recording: a recorder beside it is refused.
    QProcess second;
    // This has to run while the window is still alive, as the refusal depends on its hold.
    second.start(QStringLiteral(VARDELLO_DUMP),
                 {QStringLiteral("--watch"), QStringLiteral("--record"), QString::fromStdString(recording), path});
    ASSERT_TRUE(second.waitForFinished(kPatience));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "vardello-dump: " + recording + ": another recorder is writing this recording\n");

    // Killed instead of closed, the window can't finish anything on its way out: what is read next
    // was already recorded.
    window.kill();
    window.waitForFinished(kPatience);
    recorded = readRecording(recording);
    ASSERT_TRUE(recorded);
    const std::string name = path.toStdString();
    using Load = std::tuple<std::string, std::optional<std::int64_t>>;
    EXPECT_EQ(recorded->loads, (std::vector<Load>{{name, 2}, {name, 2}, {name, std::nullopt}}));
    using Session = std::tuple<std::string, int, std::optional<int>>;
    // Alena is gone from the second roster, Bohdan is in both and Cyril starts at index 1. The
    // failed load at index 2 ends no session, so the last two stay open.
    EXPECT_EQ(recorded->sessions,
              (std::vector<Session>{{"Alena", 0, 1}, {"Bohdan", 0, std::nullopt}, {"Cyril", 1, std::nullopt}}));
    EXPECT_EQ(testsupport::filesUnder(home.path()), QStringList()) << "nothing in the home folder";
    // The -wal and -shm files are SQLite's own companions of the database, and a killed window
    // gets no chance to remove them.
    QStringList beside = testsupport::filesUnder(folder.path());
    beside.sort();
    EXPECT_EQ(beside, (QStringList{QStringLiteral("roster.sqlite"), QStringLiteral("roster.sqlite-shm"),
                                   QStringLiteral("roster.sqlite-wal"), QStringLiteral("roster.xml")}));
}

// A recording that a recorder holds is refused before any window opens, in one line.
TEST(WindowRecording, RefusesARecordingAnotherRecorderWrites)
{
    QTemporaryDir home, folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    const QString path = folder.filePath(QStringLiteral("roster.xml"));
    const std::string recording = folder.filePath(QStringLiteral("roster.sqlite")).toStdString();
    testsupport::writeFile(path, roster({"Alena"}));
    QProcess recorder;
    recorder.start(QStringLiteral(VARDELLO_DUMP),
                   {QStringLiteral("--watch"), QStringLiteral("--record"), QString::fromStdString(recording), path});
    ASSERT_TRUE(recorder.waitForStarted(kPatience));
    // Its first record is printed once the recording holds the load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.canReadLine(); }, kPatience));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM),
                 {QStringLiteral("--watch"), QStringLiteral("--record"), QString::fromStdString(recording), path});
    // The window has to exit by itself; one that stayed open would use up the patience here.
    ASSERT_TRUE(window.waitForFinished(kPatience));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 2);
    EXPECT_EQ(window.readAllStandardError().toStdString(),
              "vardello: " + recording + ": another recorder is writing this recording\n");
    EXPECT_EQ(testsupport::filesUnder(home.path()), QStringList());
    recorder.kill();
    recorder.waitForFinished(kPatience);
}

} // namespace
