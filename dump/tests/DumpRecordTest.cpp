// vardello-dump --watch --record as a user runs it: the test rewrites the rosters, reads the
// records as they come and then reads the recording back as a reader of it does.

#include "Captions.h"
#include "RecordedRoster.h"
#include "RecordingReader.h"
#include "RowName.h"
#include "ServerWrites.h"
#include "SqliteFile.h"
#include "WatchedDump.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace dumptests {
namespace {

using nlohmann::json;
using testsupport::renameOver;
using RecordTime = follow::RecordTime;
using testsupport::integrityOf;

std::string roster(const std::vector<std::string>& names)
{
    return testsupport::rosterOfNames(names);
}

// Cut short: the load fails, as a server caught in the middle of writing makes it.
const std::string kBroken = "<?xml version=\"1.0\"?>\n<vardello>\n  <players>\n    <player><name>Al";

RecordTime now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

follow::RecordingReader openReader(const std::string& path)
{
    auto opened = follow::RecordingReader::open(path);
    if (auto* error = std::get_if<follow::StoreError>(&opened)) {
        ADD_FAILURE() << error->message;
        std::abort();
    }
    return std::get<follow::RecordingReader>(std::move(opened));
}

struct RecordedLoad {
    std::string roster;
    RecordTime at;
    std::optional<std::int64_t> count;
    bool failed;
};

std::vector<RecordedLoad> loadsOf(const std::string& path)
{
    follow::RecordingReader reader = openReader(path);
    std::vector<RecordedLoad> loads;
    const auto error = reader.forEachLoad({}, [&](const follow::LoadRow& row) {
        loads.push_back({std::string(row.roster), row.at, row.count, !row.failure.empty()});
    });
    EXPECT_FALSE(error) << error->message;
    return loads;
}

// One step of a session: what the roster becomes, or the recorder started again.
struct Step {
    enum class Kind { Players, Broken, Restart };
    Kind kind;
    std::vector<std::string> names = {};
};

Step players(std::vector<std::string> names)
{
    return {Step::Kind::Players, std::move(names)};
}
const Step kBrokenStep{Step::Kind::Broken};
const Step kRestart{Step::Kind::Restart};

// A session as the loads' places in the recording: joined at load `joined`, left at `left`.
using Session = std::tuple<std::string, int, std::optional<int>>;

struct SessionCase {
    const char* name;
    std::vector<std::string> first;
    std::vector<Step> steps;
    // One per load recorded, in order: its count, nullopt for a failure.
    std::vector<std::optional<std::int64_t>> counts;
    std::vector<Session> sessions;
    friend void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }
};

class DumpRecordSession : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("roster.xml");
        recording = folder.filePath("roster.sqlite").toStdString();
    }

    // Starts a recorder and waits for its first record, the load of the roster as it stands.
    void startRecorder()
    {
        dump.emplace(QStringList{"--watch", "--json", "--record", QString::fromStdString(recording), path});
        ASSERT_TRUE(dump->waitForLines(1)) << "no first record";
        printed = 1;
        const RecordTime seen = now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return now() > seen; }));
    }

    // Waits for the next record, then for the clock to move on, so that each load has a time of its own.
    void nextRecord()
    {
        ASSERT_TRUE(dump->waitForLines(++printed)) << "no record " << printed;
        const RecordTime seen = now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return now() > seen; }));
    }

    QTemporaryDir folder;
    QString path;
    std::string recording;
    std::optional<WatchedDump> dump;
    std::size_t printed = 0;
};

TEST_P(DumpRecordSession, RecordsEachLoadAndThePlayersSessions)
{
    const SessionCase& c = GetParam();
    testsupport::writeFile(path, roster(c.first));
    startRecorder();
    for (const Step& step : c.steps) {
        switch (step.kind) {
        case Step::Kind::Players:
            renameOver(path, roster(step.names));
            nextRecord();
            break;
        case Step::Kind::Broken:
            renameOver(path, kBroken);
            nextRecord();
            break;
        case Step::Kind::Restart:
            ASSERT_EQ(dump->endWith(SIGTERM), 0);
            dump.reset();
            startRecorder();
            break;
        }
    }
    ASSERT_EQ(dump->endWith(SIGTERM), 0);

    const std::vector<RecordedLoad> loads = loadsOf(recording);
    std::vector<std::optional<std::int64_t>> counts;
    for (const RecordedLoad& load : loads) {
        counts.push_back(load.count);
        EXPECT_EQ(load.failed, !load.count);
        EXPECT_EQ(load.roster, path.toStdString());
    }
    EXPECT_EQ(counts, c.counts);

    // A session's times are its loads' times; their places make the table readable.
    const auto place = [&](RecordTime at) {
        const auto found = std::find_if(loads.begin(), loads.end(), [&](const RecordedLoad& l) { return l.at == at; });
        return found == loads.end() ? -1 : static_cast<int>(found - loads.begin());
    };
    std::vector<Session> sessions;
    follow::RecordingReader reader = openReader(recording);
    const auto error = reader.forEachSession({}, [&](const follow::SessionRow& row) {
        sessions.emplace_back(std::string(row.name), place(row.joined),
                              row.left ? std::optional<int>(place(*row.left)) : std::nullopt);
    });
    ASSERT_FALSE(error) << error->message;
    std::vector<Session> expected = c.sessions;
    std::sort(sessions.begin(), sessions.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sessions, expected);
}

const std::optional<int> kStillOn = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, DumpRecordSession,
    ::testing::Values(
        SessionCase{"joins and leaves",
                    {"Alena", "Bohdan"},
                    {players({"Alena", "Cyril"}), players({"Cyril"})},
                    {2, 2, 1},
                    {{"Alena", 0, 2}, {"Bohdan", 0, 1}, {"Cyril", 1, kStillOn}}},
        SessionCase{"a failure closes nothing",
                    {"Alena", "Bohdan"},
                    {kBrokenStep, players({"Alena"})},
                    {2, std::nullopt, 1},
                    {{"Alena", 0, kStillOn}, {"Bohdan", 0, 2}}},
        SessionCase{"an empty server closes every session",
                    {"Alena", "Bohdan"},
                    {players({}), players({"Bohdan"})},
                    {2, 0, 1},
                    {{"Alena", 0, 1}, {"Bohdan", 0, 1}, {"Bohdan", 2, kStillOn}}},
        SessionCase{"two players of one name are two sessions",
                    {"Alena", "Alena"},
                    {players({"Alena"}), players({"Alena", "Alena", "Bohdan"})},
                    {2, 1, 3},
                    {{"Alena", 0, kStillOn}, {"Alena", 0, 1}, {"Alena", 2, kStillOn}, {"Bohdan", 2, kStillOn}}},
        SessionCase{"a restart counts no time online while it was stopped",
                    {"Alena", "Bohdan"},
                    {players({"Alena", "Cyril"}), kRestart, players({"Cyril"})},
                    {2, 2, 2, 1},
                    {{"Alena", 0, 1}, {"Bohdan", 0, 1}, {"Cyril", 1, 1}, {"Alena", 2, 3}, {"Cyril", 2, kStillOn}}},
        SessionCase{"a restart on a failure closes at the last good load",
                    {"Alena"},
                    {kBrokenStep, kRestart, players({"Alena"})},
                    {1, std::nullopt, std::nullopt, 1},
                    {{"Alena", 0, 0}, {"Alena", 3, kStillOn}}},
        SessionCase{"a recorder started on a failure records it",
                    {},
                    {kBrokenStep, kRestart, players({"Bohdan"}), players({})},
                    {0, std::nullopt, std::nullopt, 1, 0},
                    {{"Bohdan", 3, 4}}}),
    testsupport::nameOfRow);

class DumpRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("roster.xml");
        recording = folder.filePath("roster.sqlite").toStdString();
    }

    QTemporaryDir folder;
    QString path;
    std::string recording;
};

// Killed at whatever moment, the recorder leaves a whole recording with every load it printed,
// and at most the one it was writing besides; a recorder started again goes on with the file.
TEST_F(DumpRecord, KilledWhileRecordingLeavesEveryLoadButTheLast)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back("Hráč " + std::to_string(i));
    testsupport::writeFile(path, roster(names));
    std::size_t recordedBefore = 0;
    // Each round kills the recorder after a different number of records, while the roster changes fast.
    for (const std::size_t killAfter : {3U, 8U, 15U}) {
        WatchedDump dump({"--watch", "--json", "--record", QString::fromStdString(recording), path});
        int version = 0;
        QTimer rewrite;
        QObject::connect(&rewrite, &QTimer::timeout, [&] {
            names[static_cast<std::size_t>(version) % names.size()] = "Nový " + std::to_string(version);
            ++version;
            renameOver(path, roster(names));
        });
        rewrite.start(2);
        ASSERT_TRUE(dump.waitForLines(killAfter));
        ASSERT_EQ(::kill(static_cast<pid_t>(dump.process().processId()), SIGKILL), 0);
        rewrite.stop();
        ASSERT_EQ(dump.waitForExit(), -1);
        // Whatever it printed before it died was recorded before it was printed.
        const std::size_t printed = dump.lines().size();

        EXPECT_EQ(integrityOf(recording), "ok");
        const std::size_t recorded = loadsOf(recording).size() - recordedBefore;
        EXPECT_GE(recorded, printed);
        EXPECT_LE(recorded, printed + 1);
        recordedBefore += recorded;
    }
    // Started again, it records on into the same file.
    WatchedDump again({"--watch", "--json", "--record", QString::fromStdString(recording), path});
    ASSERT_TRUE(again.waitForLines(1));
    ASSERT_EQ(again.endWith(SIGTERM), 0);
    EXPECT_EQ(loadsOf(recording).size(), recordedBefore + 1);
    EXPECT_EQ(integrityOf(recording), "ok");
}

TEST_F(DumpRecord, ASecondRecorderOnTheFileIsRefusedAndTheFirstGoesOn)
{
    testsupport::writeFile(path, roster({"Alena"}));
    WatchedDump first({"--watch", "--json", "--record", QString::fromStdString(recording), path});
    ASSERT_TRUE(first.waitForLines(1));

    WatchedDump second({"--watch", "--json", "--record", QString::fromStdString(recording), path});
    EXPECT_EQ(second.waitForExit(), 2);
    EXPECT_EQ(second.process().readAllStandardOutput(), "");
    EXPECT_EQ(second.errorLines(),
              std::vector<std::string>{"vardello-dump: " + recording + ": another recorder is writing this recording"});

    renameOver(path, roster({"Alena", "Bohdan"}));
    ASSERT_TRUE(first.waitForLines(2));
    ASSERT_EQ(first.endWith(SIGTERM), 0);
    EXPECT_EQ(first.errorLines(), std::vector<std::string>{});
    const std::vector<RecordedLoad> loads = loadsOf(recording);
    ASSERT_EQ(loads.size(), 2U);
    EXPECT_EQ(loads[1].count, 2);
}

TEST_F(DumpRecord, AFileThatIsNoRecordingIsRefusedUntouched)
{
    const QByteArray text = "a shopping list, not a recording\n";
    testsupport::writeFile(QString::fromStdString(recording), text);
    testsupport::writeFile(path, roster({"Alena"}));
    WatchedDump dump({"--watch", "--record", QString::fromStdString(recording), path});
    EXPECT_EQ(dump.waitForExit(), 1);
    EXPECT_EQ(dump.process().readAllStandardOutput(), "");
    const std::vector<std::string> errors = dump.errorLines();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("vardello-dump: " + recording + ": ")) << errors[0];
    QFile file(QString::fromStdString(recording));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

// A tmpfs of 1 MiB, mounted for the test and unmounted after it; needs root and a kernel that
// lets this process mount.
class SmallDisk {
public:
    SmallDisk()
    {
        mounted_ = folder_.isValid() && ::geteuid() == 0 &&
                   ::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0, "size=1m") == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

// Fills the disk of `path` to the last byte; true once a write found no room.
bool fillUp(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1024; ++i)
        if (filler.write(block) != block.size() || !filler.flush())
            return true;
    return false;
}

// A full disk costs the loads it could not take, said once, while the watch goes on printing;
// once there is room again the recording goes on, nothing recorded before lost.
TEST_F(DumpRecord, AFullDiskIsSaidOnceAndRecordingResumesWhenThereIsRoom)
{
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no small tmpfs: mounting one needs root and a kernel that allows it here";
    const std::string onDisk = disk.filePath(QStringLiteral("roster.sqlite")).toStdString();
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("Hráč " + std::to_string(i));
    testsupport::writeFile(path, roster(names));
    WatchedDump dump({"--watch", "--json", "--record", QString::fromStdString(onDisk), path});
    ASSERT_TRUE(dump.waitForLines(1));
    const QString filler = disk.filePath(QStringLiteral("filler"));
    ASSERT_TRUE(fillUp(filler)) << "the disk never filled";

    // New players each time, so that each load has sessions to write.
    std::size_t printed = 1;
    std::vector<std::string> errors;
    for (int round = 0; round < 20 && errors.empty(); ++round) {
        for (std::string& name : names)
            name += "+";
        renameOver(path, roster(names));
        ASSERT_TRUE(dump.waitForLines(++printed)) << "the watch stopped on a full disk";
        errors = dump.errorLines();
    }
    ASSERT_EQ(errors.size(), 1U) << "a full disk was never said";
    EXPECT_TRUE(errors[0].starts_with("vardello-dump: ")) << errors[0];
    // A second load that can't be written is not said again.
    for (std::string& name : names)
        name += "+";
    renameOver(path, roster(names));
    ASSERT_TRUE(dump.waitForLines(++printed));
    EXPECT_EQ(dump.errorLines().size(), 1U);

    ASSERT_TRUE(QFile::remove(filler));
    names.resize(3);
    renameOver(path, roster(names));
    ASSERT_TRUE(dump.waitForLines(++printed));
    ASSERT_EQ(dump.endWith(SIGTERM), 0);
    EXPECT_EQ(dump.errorLines().size(), 1U);

    const std::vector<RecordedLoad> loads = loadsOf(onDisk);
    ASSERT_GE(loads.size(), 2U);
    EXPECT_LT(loads.size(), printed) << "every load recorded on a full disk";
    EXPECT_EQ(loads.front().count, 100);
    EXPECT_EQ(loads.back().count, 3);
    EXPECT_EQ(integrityOf(onDisk), "ok");
}

// --keep reaches the store: a recorder started again with it drops what is older.
TEST_F(DumpRecord, KeepDropsWhatIsOlder)
{
    testsupport::writeFile(path, roster({"Alena"}));
    {
        WatchedDump first({"--watch", "--json", "--record", QString::fromStdString(recording), path});
        ASSERT_TRUE(first.waitForLines(1));
        ASSERT_EQ(first.endWith(SIGTERM), 0);
    }
    const std::vector<RecordedLoad> before = loadsOf(recording);
    ASSERT_EQ(before.size(), 1U);
    // The first load is two seconds old before the next recorder starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return now() > before.front().at + std::chrono::seconds(2); }, 5000));
    renameOver(path, roster({"Bohdan"}));
    WatchedDump again({"--watch", "--json", "--record", QString::fromStdString(recording), "--keep", "1s", path});
    ASSERT_TRUE(again.waitForLines(1));
    ASSERT_EQ(again.endWith(SIGTERM), 0);
    const std::vector<RecordedLoad> after = loadsOf(recording);
    ASSERT_EQ(after.size(), 1U);
    EXPECT_GT(after.front().at, before.front().at);
    EXPECT_EQ(after.front().count, 1);
}

// The header goes in as the file holds it, without the labels' prefixes, and again when it changes.
TEST_F(DumpRecord, RecordsTheHeadersTextsWhenTheyChange)
{
    testsupport::writeFile(path, roster({"Alena"}));
    WatchedDump dump({"--watch", "--json", "--record", QString::fromStdString(recording), path});
    ASSERT_TRUE(dump.waitForLines(1));
    renameOver(path, roster({"Alena", "Bohdan"}));
    ASSERT_TRUE(dump.waitForLines(2));
    renameOver(path, roster({"Bohdan", "Alena"}));
    ASSERT_TRUE(dump.waitForLines(3));
    ASSERT_EQ(dump.endWith(SIGTERM), 0);

    using Texts = std::array<std::optional<std::string>, 4>;
    std::vector<Texts> headers;
    follow::RecordingReader reader = openReader(recording);
    const auto error = reader.forEachHeader({}, [&](const follow::HeaderRow& row) {
        Texts texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (row.texts[i])
                texts[i] = std::string(*row.texts[i]);
        headers.push_back(texts);
    });
    ASSERT_FALSE(error) << error->message;
    // The third load's header is the second's: no row for it.
    EXPECT_EQ(headers, (std::vector<Texts>{{"Hvozd", "Ota", "64", "1"}, {"Hvozd", "Ota", "64", "2"}}));
}

// With several rosters each record names its own, and each is recorded by the name as given.
TEST_F(DumpRecord, SeveralRostersAreNamedInEachRecordAndRecordedApart)
{
    const QString second = folder.filePath("druhý.xml");
    testsupport::writeFile(path, roster({"Alena"}));
    testsupport::writeFile(second, roster({"Bohdan", "Cyril"}));
    WatchedDump dump({"--watch", "--json", "--record", QString::fromStdString(recording), path, second});
    ASSERT_TRUE(dump.waitForLines(2));
    renameOver(second, roster({"Cyril"}));
    ASSERT_TRUE(dump.waitForLines(3));
    renameOver(path, kBroken);
    ASSERT_TRUE(dump.waitForLines(4));
    ASSERT_EQ(dump.endWith(SIGTERM), 0);

    std::vector<std::pair<std::string, std::size_t>> printed;
    for (const std::string& line : dump.lines()) {
        const json record = json::parse(line);
        printed.emplace_back(record.value("roster", ""), record["rows"].size());
    }
    const std::string a = path.toStdString();
    const std::string b = second.toStdString();
    // The first loads may come in either order; what follows comes as the test made it.
    std::sort(printed.begin(), printed.begin() + 2);
    std::vector<std::pair<std::string, std::size_t>> expected{{a, 1}, {b, 2}, {b, 1}, {a, 1}};
    std::sort(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(json::parse(dump.lines().back())["failure"], json(std::string(present::kFailureMessage)));

    std::vector<std::tuple<std::string, std::optional<std::int64_t>>> recorded;
    for (const RecordedLoad& load : loadsOf(recording))
        recorded.emplace_back(load.roster, load.count);
    std::sort(recorded.begin(), recorded.begin() + 2);
    std::vector<std::tuple<std::string, std::optional<std::int64_t>>> recordedExpected{
        {a, 1}, {b, 2}, {b, 1}, {a, std::nullopt}};
    std::sort(recordedExpected.begin(), recordedExpected.begin() + 2);
    EXPECT_EQ(recorded, recordedExpected);
}

TEST_F(DumpRecord, SeveralRostersInTextEachRecordStartsWithItsRoster)
{
    const QString second = folder.filePath("b.xml");
    testsupport::writeFile(path, roster({"Alena"}));
    testsupport::writeFile(second, roster({"Bohdan"}));
    WatchedDump dump({"--watch", path, second});
    // Each first load prints its name line, four labels and one row.
    ASSERT_TRUE(dump.waitForLines(12));
    renameOver(second, roster({"Bohdan", "Cyril"}));
    ASSERT_TRUE(dump.waitForLines(14));
    ASSERT_EQ(dump.endWith(SIGTERM), 0);
    const std::vector<std::string>& lines = dump.lines();
    std::vector<std::string> firsts{lines[0], lines[6]};
    std::sort(firsts.begin(), firsts.end());
    std::vector<std::string> names{"Roster: " + path.toStdString(), "Roster: " + second.toStdString()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(firsts, names);
    EXPECT_EQ(lines[12], "Roster: " + second.toStdString());
    EXPECT_EQ(lines[13], "+ Cyril");
}

// One roster's records are what they were before there was a recording to write.
TEST_F(DumpRecord, OneRosterPrintsTheSameWithARecordingAsWithout)
{
    testsupport::writeFile(path, roster({"Alena", "Bohdan"}));
    for (const char* format : {"--json", "--watch"}) {
        WatchedDump plain({"--watch", format, path});
        WatchedDump recorded({"--watch", format, "--record", QString::fromStdString(recording), path});
        ASSERT_TRUE(plain.waitForLines(1));
        ASSERT_TRUE(recorded.waitForLines(1));
        renameOver(path, roster({"Bohdan", "Cyril"}));
        ASSERT_TRUE(plain.waitForLines(std::string(format) == "--json" ? 2 : 8));
        ASSERT_TRUE(recorded.waitForLines(plain.lines().size()));
        ASSERT_EQ(plain.endWith(SIGTERM), 0);
        ASSERT_EQ(recorded.endWith(SIGTERM), 0);
        EXPECT_EQ(recorded.lines(), plain.lines()) << format;
        renameOver(path, roster({"Alena", "Bohdan"}));
    }
}

} // namespace
} // namespace dumptests
