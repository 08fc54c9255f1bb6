/*
 * Checks how recordings come through when the file, its writer or its disk goes wrong. One group
 * hands RecordingStore and RecordingReader files they must refuse, and compares the bytes before
 * and after. Another forks a writer, kills it or keeps it waiting, and opens what it left from the
 * test process; pipes and waitpid set the order between the two. The last tests take away disk
 * space or the right to write, expect an error from record(), and go on with the same store once
 * the obstacle is gone.
 */
#include "ChildProcess.h"
#include "FileDescriptor.h"
#include "KilledRecorder.h"
#include "RecordingFixture.h"
#include "RecordingSchema.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace follow {
namespace {

using namespace follow::testing;
using testsupport::integrityOf;
namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a file with SQLite itself, as another program would.
void sql(const fs::path& path, const char* statements)
{
    ASSERT_EQ(testsupport::runSql(path, statements), "");
}

// Leaves a closed file behind, as the store ends with the function; the rows below can then change
// its bytes or run SQL on it. It holds one good and one failed load.
void makeRecording(const fs::path& path)
{
    RecordingStore store = openStore(path);
    ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena", "Bohdan"}, {"Hvozd", "Ota", "50", "2"})));
    ASSERT_FALSE(store.record(failedLoad("r", 20, "no such file")));
}

// The files a refusal must leave as they were: each one's size and a digest of its bytes, by
// name. A -shm file is SQLite's shared memory, which any reader writes; only that it is there counts.
std::map<std::string, std::pair<std::size_t, std::size_t>> folderBytes(const fs::path& folder)
{
    std::map<std::string, std::pair<std::size_t, std::size_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = name.ends_with("-shm") ? std::string() : bytesOf(entry.path());
        files[name] = {bytes.size(), std::hash<std::string>{}(bytes)};
    }
    return files;
}

// One file to refuse: make writes it at the path it is given, kind is the error expected from
// store and reader alike, and says is a part of the store's message.
struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    StoreError::Kind kind;
    std::string says;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, IsLeftAsItWas)
{
    const RefusedCase& c = GetParam();
    testsupport::ScratchDir dir;
    const fs::path path = dir / "rec.sqlite";
    c.make(path);
    const auto before = folderBytes(dir.path());
    ASSERT_FALSE(before.empty());

    auto store = RecordingStore::open(path);
    ASSERT_TRUE(std::holds_alternative<StoreError>(store)) << "the store took it";
    EXPECT_EQ(std::get<StoreError>(store).kind, c.kind);
    EXPECT_NE(std::get<StoreError>(store).message.find(c.says), std::string::npos) << std::get<StoreError>(store).message;
    EXPECT_EQ(std::get<StoreError>(store).message.find('\n'), std::string::npos);
    EXPECT_EQ(std::get<StoreError>(store).message.rfind(path.string(), 0), 0u);

    auto reader = RecordingReader::open(path);
    ASSERT_TRUE(std::holds_alternative<StoreError>(reader)) << "the reader took it";
    EXPECT_EQ(std::get<StoreError>(reader).kind, c.kind);
    // The map is keyed by file name, so a side file created or removed by either attempt fails
    // this as well as a changed byte.
    EXPECT_EQ(folderBytes(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    ::testing::Values(
        RefusedCase{"a text file", [](const fs::path& p) { writeBytes(p, "time,count\n1,2\n"); },
                    StoreError::Kind::NotARecording, "not an SQLite database"},
        RefusedCase{"a file of zeros", [](const fs::path& p) { writeBytes(p, std::string(8192, '\0')); },
                    StoreError::Kind::NotARecording, "not an SQLite database"},
        RefusedCase{"another program's database",
                    [](const fs::path& p) { sql(p, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
                    StoreError::Kind::NotARecording, "another kind"},
        RefusedCase{"an SQLite database without tables",
                    [](const fs::path& p) { sql(p, "CREATE TABLE t(x); DROP TABLE t;"); },
                    StoreError::Kind::NotARecording, "another kind"},
        RefusedCase{"another program's database in WAL mode",
                    [](const fs::path& p) { sql(p, "PRAGMA journal_mode = WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
                    StoreError::Kind::NotARecording, "another kind"},
        RefusedCase{"a recording of a newer schema",
                    [](const fs::path& p) {
                        makeRecording(p);
                        sql(p, ("PRAGMA user_version = " + std::to_string(recording::kSchemaVersion + 1)).c_str());
                    },
                    StoreError::Kind::Newer, "newer version (schema " + std::to_string(recording::kSchemaVersion + 1)},
        RefusedCase{"a recording whose first page is damaged",
                    [](const fs::path& p) {
                        makeRecording(p);
                        std::string bytes = bytesOf(p);
                        ASSERT_GT(bytes.size(), 4096u);
                        // The first 100 bytes are SQLite's file header and stay as they were, so
                        // the file still passes for a database. What follows on the page, where
                        // SQLite keeps the root of its schema table, is overwritten. That is why
                        // the row expects Damaged and not NotARecording; the size check above
                        // keeps the fill inside the string.
                        std::fill(bytes.begin() + 100, bytes.begin() + 4096, '\xA5');
                        writeBytes(p, bytes);
                    },
                    StoreError::Kind::Damaged, "damaged"},
        RefusedCase{"a recording missing a table",
                    [](const fs::path& p) {
                        makeRecording(p);
                        sql(p, "DROP TABLE count_hour");
                    },
                    StoreError::Kind::Damaged, "no table count_hour"}),
    testsupport::nameOfRow);

TEST(RecordingStore, RefusesAFileAnotherProgramHasOpenWithoutCheckpointingIt)
{
    testsupport::ScratchDir dir;
    const fs::path path = dir / "other.sqlite";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // With automatic checkpoints off, the table and its row stay in the WAL. The connection has to
    // remain open until the files are compared, because SQLite checkpoints and deletes the WAL
    // when the last connection closes.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x);"
                                  "INSERT INTO t VALUES(1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string before = bytesOf(path);
    const std::string walBefore = bytesOf(path.string() + "-wal");
    // bytesOf gives an empty string for a missing file, so without this the comparison below could
    // pass with no WAL at all.
    ASSERT_FALSE(walBefore.empty());
    {
        // The result ends with this block, so that anything closing it might do to the files has
        // happened before they are compared.
        auto store = RecordingStore::open(path);
        EXPECT_TRUE(std::holds_alternative<StoreError>(store));
    }
    EXPECT_TRUE(bytesOf(path) == before) << "the main file changed";
    EXPECT_TRUE(bytesOf(path.string() + "-wal") == walBefore) << "the WAL changed";
    sqlite3_close(other);
}

TEST(RecordingStore, CreatesAnEmptyFileAsARecording)
{
    testsupport::ScratchDir dir;
    const fs::path path = dir / "rec.sqlite";
    // SQLite takes a file of no bytes as a new database, so there is nothing here to lose. The
    // file of zeros in the table above has a length, and is refused.
    writeBytes(path, "");
    {
        RecordingStore store = openStore(path);
        ASSERT_FALSE(store.record(goodLoad("r", 10, {"Alena"})));
    }
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}}));
    EXPECT_EQ(integrityOf(path), "ok");
}

TEST(RecordingReader, RefusesAMissingFileWithoutCreatingIt)
{
    testsupport::ScratchDir dir;
    auto reader = RecordingReader::open(dir / "none.sqlite");
    ASSERT_TRUE(std::holds_alternative<StoreError>(reader));
    EXPECT_EQ(std::get<StoreError>(reader).kind, StoreError::Kind::Unavailable);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Reads one byte from `fd`, the child's sign that it has got so far.
bool awaitByte(int fd)
{
    char byte = 0;
    // Blocks until there is a byte or the last write end is closed. In the second case read
    // returns 0 and the result is false, so a child that dies early does not hang the test.
    return ::read(fd, &byte, 1) == 1;
}

TEST(RecordingStore, ASecondRecorderIsRefusedWhileReadersGoOn)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    // The child writes a byte to ready once its first load is committed. Nothing is written to
    // release: the child waits on it for the end of the stream, which comes when the test closes
    // its end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to close its own copy of release[1], or its read would wait for itself for
    // ever. It leaves through _exit, which skips destructors; otherwise it would remove the test's
    // scratch folder and carry on as a second test run. The store is still open at that point, so
    // its hold ends with the process.
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        auto opening = RecordingStore::open(path);
        if (!std::holds_alternative<RecordingStore>(opening))
            ::_exit(1);
        if (std::get<RecordingStore>(opening).record(goodLoad("r", 10, {"Alena"})))
            ::_exit(2);
        (void)!::write(ready[1], "x", 1);
        awaitByte(release[0]); // until the test closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    testsupport::FileDescriptor readyEnd(ready[0]);
    testsupport::FileDescriptor releaseEnd(release[1]);
    ASSERT_TRUE(awaitByte(readyEnd.get())) << "the first recorder did not start";

    auto second = RecordingStore::open(path);
    ASSERT_TRUE(std::holds_alternative<StoreError>(second));
    EXPECT_EQ(std::get<StoreError>(second).kind, StoreError::Kind::Busy);
    EXPECT_EQ(std::get<StoreError>(second).message, path + ": another recorder is writing this recording");
    {
        RecordingReader reader = openReader(path);
        EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}}));
    }

    releaseEnd.close();
    int status = 0;
    // The next open may come only after the child has ended, since until then the file is still
    // held.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Its hold went with it.
    RecordingStore store = openStore(path);
    EXPECT_FALSE(store.record(goodLoad("r", 20, {"Alena"})));
}

// The names of load i of the killed recorder: a changing crowd, some names twice.
std::vector<std::string_view> crowdAt(std::int64_t i)
{
    // Static, because the views returned point into these strings and have to stay valid after the
    // call.
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> names;
        for (int n = 0; n < 60; ++n)
            names.push_back("hráč " + std::to_string(n));
        return names;
    }();
    // The crowd depends on i alone, so the test can work out afterwards what the killed process
    // was writing. For i = 0 the names whose n * n % 5 is 0 or 1 pass, 36 of 60, and the line
    // below adds "hráč 1" a second time. For i = 4 none passes, which makes an empty crowd.
    std::vector<std::string_view> names;
    for (std::size_t n = 0; n < pool.size(); ++n)
        if ((static_cast<std::size_t>(i) * 7 + n * n) % 5 < 2)
            names.push_back(pool[n]);
    if (i % 3 == 0)
        names.push_back(pool[1]);
    return names;
}

TEST(RecordingStore, AKilledRecorderLosesOnlyTheLoadItWasWriting)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    std::mt19937 random(20261225);
    // Index of the next load, carried from round to round. A load's time is its index, so the file
    // as a whole must read 0, 1, 2 and so on, however often the recorder was killed.
    std::int64_t next = 0;
    for (int round = 0; round < 6; ++round) {
        // Killed after some loads and at a moment within the next ones, wherever that falls.
        const auto killed = recordUntilKilled(path, next, std::uniform_int_distribution<int>(5, 60)(random), 3000, random,
                                              [](RecordingStore& store, std::int64_t i) {
                                                  const auto load =
                                                      i % 11 == 5 ? failedLoad("r", static_cast<double>(i), "cut off")
                                                                  : goodLoad("r", static_cast<double>(i), crowdAt(i),
                                                                             {"Hvozd", "Ota", "60", std::to_string(i % 4)});
                                                  return !store.record(load);
                                              });
        ASSERT_TRUE(killed) << "round " << round;
        // Index of the last load known to be committed. Indexes start at 0, so with 41 confirmed
        // there are at least 42 loads, and 43 if load 42 was committed before its confirmation got
        // through.
        const std::int64_t confirmed = *killed;

        ASSERT_EQ(integrityOf(path), "ok") << "round " << round;
        RecordingReader reader = openReader(path);
        const auto loads = loadsOf(reader);
        // Every confirmed load is there, in order, and at most the one being written besides.
        ASSERT_GE(static_cast<std::int64_t>(loads.size()), confirmed + 1) << "round " << round;
        ASSERT_LE(static_cast<std::int64_t>(loads.size()), confirmed + 2) << "round " << round;
        for (std::size_t i = 0; i < loads.size(); ++i)
            ASSERT_EQ(loads[i].at, static_cast<double>(i)) << "round " << round;
        // Taken from the file and not from confirmed: in that example load 42 may already be
        // there, and starting from it again would record its time twice.
        next = static_cast<std::int64_t>(loads.size());

        // The open sessions are the last good load's crowd: no load was half written.
        std::int64_t lastGood = next - 1;
        // A failed load changes no session, so the crowd to compare with is that of the load
        // before: if the file ends with load 16, that is 15. Loads 0 to 4 are good, so this stops
        // before 0.
        while (lastGood % 11 == 5)
            --lastGood;
        // Multisets, because a name given twice in a load has two open sessions.
        std::multiset<std::string> expected, open;
        for (std::string_view name : crowdAt(lastGood))
            expected.emplace(name);
        for (const Session& s : sessionsOf(reader))
            if (s.left < 0)
                open.insert(s.name);
        EXPECT_EQ(open, expected) << "round " << round;
    }
}

TEST(RecordingStore, ARecorderKilledWhileCreatingTheFileLeavesOneThatOpens)
{
    std::mt19937 random(1225);
    for (int round = 0; round < 12; ++round) {
        testsupport::ScratchDir dir;
        const std::string path = dir / "rec.sqlite";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto opening = RecordingStore::open(path);
            if (!std::holds_alternative<RecordingStore>(opening))
                ::_exit(1);
            // Without an end, so that the child stops by the signal, or by an error that the check
            // of its status reports.
            for (int i = 0;; ++i)
                if (std::get<RecordingStore>(opening).record(goodLoad("r", i, crowdAt(i))))
                    ::_exit(2);
        }
        // Somewhere in the first milliseconds: creating the file, its tables, the first loads.
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 6000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the recorder ended by itself: " << status;
        if (!fs::exists(path))
            continue; // killed before it made the file
        auto again = RecordingStore::open(path);
        // The message after << is evaluated only when the assertion fails. That matters here, as
        // std::get would throw if the variant held a store.
        ASSERT_TRUE(std::holds_alternative<RecordingStore>(again))
            << "round " << round << ": " << std::get<StoreError>(again).message;
        ASSERT_FALSE(std::get<RecordingStore>(again).record(goodLoad("r", 1e6, {"Alena"}))) << "round " << round;
        EXPECT_EQ(integrityOf(path), "ok") << "round " << round;
    }
}

// The moment the loop above hits only now and then, made certain: a writer killed inside the
// file's first transaction, after pages of it reached the file, leaves those pages and a hot
// journal beside them. Read as it lies, without the journal, the file looks damaged.
TEST(RecordingStore, AFileLeftInsideItsFirstTransactionOpensAsANewRecording)
{
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            ::_exit(1);
        // A cache of a few pages spills the transaction's pages into the file before it ends.
        const char* script = "PRAGMA cache_size = 2; BEGIN IMMEDIATE; CREATE TABLE t(x);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO t SELECT randomblob(200) FROM n;";
        // 2000 rows of 200 bytes are 400,000 bytes, about 98 pages of 4 KiB, far more than the
        // cache holds. The script has no COMMIT, so the transaction is still open when
        // sqlite3_exec returns, and the child then waits in pause to be killed within it.
        if (sqlite3_exec(db, script, nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        const char done = 'x';
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(3);
        ::pause();
        ::_exit(4);
    }
    ::close(ready[1]);
    char seen = 0;
    ASSERT_EQ(::read(ready[0], &seen, 1), 1) << "the writer ended before its transaction was under way";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    // The writer's locks go when it has ended. While it lives, SQLite does not take its journal
    // for a left-over one, so opening before this point would test something else.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(fs::file_size(path), 0u) << "no page of the transaction reached the file";
    ASSERT_GT(fs::file_size(path + "-journal"), 0u);

    // Opening has to let SQLite roll the journal back first. That takes the file to its size
    // before the transaction, zero, and from there it counts as new.
    auto again = RecordingStore::open(path);
    ASSERT_TRUE(std::holds_alternative<RecordingStore>(again)) << std::get<StoreError>(again).message;
    ASSERT_FALSE(std::get<RecordingStore>(again).record(goodLoad("r", 1, {"Alena"})));
    EXPECT_EQ(integrityOf(path), "ok");
}

// A tmpfs of 1 MiB, mounted for the test and unmounted after it; needs root and a kernel that
// lets this process mount.
class SmallDisk {
public:
    // Does not fail when mounting is impossible: mounted() is then false, and the folder is an
    // ordinary one on the large disk, where the test must not run.
    explicit SmallDisk(const fs::path& where) : where_(where)
    {
        fs::create_directory(where_);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree even if a file on it is still open. In the
        // test the disk is declared after the scratch folder, so it is unmounted before that
        // folder is removed.
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }

private:
    fs::path where_;
    bool mounted_ = false;
};

TEST(RecordingStore, AFullDiskFailsTheLoadAndRecordingResumesOnceThereIsRoom)
{
    testsupport::ScratchDir dir;
    SmallDisk disk(dir / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no small tmpfs: mounting one needs root and a kernel that allows it here";
    const fs::path path = dir / "disk" / "rec.sqlite";
    const fs::path filler = dir / "disk" / "filler";
    // Takes 600 of the 1024 KiB, which leaves at most 424 KiB for the recording and gives the test
    // something to remove later.
    writeBytes(filler, std::string(600 * 1024, 'x'));

    std::vector<std::string> names;
    // Each name comes to at least 153 bytes with the suffix added below, so 200 of them are over
    // 30,000 bytes a load. At that rate the names alone fill the space left in about 14 loads; the
    // limit of 2000 just ends the loop if no error comes.
    for (int n = 0; n < 200; ++n)
        names.push_back(std::string(150, static_cast<char>('a' + n % 26)) + std::to_string(n));
    RecordingStore store = openStore(path);
    std::optional<StoreError> full;
    int recorded = 0;
    for (int i = 0; i < 2000 && !full; ++i) {
        // Every load a new crowd, so that each one writes 200 sessions and players.
        std::vector<std::string> crowd;
        for (const std::string& name : names)
            crowd.push_back(name + "-" + std::to_string(i));
        std::vector<std::string_view> views(crowd.begin(), crowd.end());
        full = store.record(goodLoad("r", i, views));
        if (!full)
            ++recorded;
    }
    ASSERT_TRUE(full) << "the disk never filled";
    EXPECT_EQ(full->kind, StoreError::Kind::Write);
    EXPECT_NE(full->message.find("full"), std::string::npos) << full->message;
    ASSERT_GT(recorded, 0);
    EXPECT_TRUE(store.record(goodLoad("r", 5000, {"Alena"}))) << "recorded on a full disk";

    fs::remove(filler);
    // The same store goes on without being opened again.
    EXPECT_FALSE(store.record(goodLoad("r", 5001, {"Alena"})));
    EXPECT_FALSE(store.record(goodLoad("r", 5002, {"Alena", "Bohdan"})));
    EXPECT_EQ(integrityOf(path), "ok");
    RecordingReader reader = openReader(path);
    const auto loads = loadsOf(reader);
    // The load that met the full disk and the one at 5000 must have left nothing. Times equal
    // indexes up to the failure, so the last load before it is at recorded - 1.
    ASSERT_EQ(loads.size(), static_cast<std::size_t>(recorded) + 2);
    EXPECT_EQ(loads[static_cast<std::size_t>(recorded) - 1].at, recorded - 1);
    EXPECT_EQ(loads.back(), (Load{"r", 5002, 2}));
    EXPECT_EQ(sessionsOf(reader, {.player = "Bohdan"}), (std::vector<Session>{{"r", "Bohdan", 5002, -1}}));
}

TEST(RecordingStore, AReadOnlyFileFailsEachLoadUntilItCanBeWritten)
{
    // Root writes whatever the permissions say, so the recorder runs as nobody where the test is root.
    testsupport::ScratchDir dir;
    const fs::path folder = dir / "own";
    fs::create_directory(folder);
    if (::geteuid() == 0) {
        // Others may pass through the scratch folder but not list it, which is enough for nobody
        // to reach the inner folder that it is given below.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const std::string path = folder / "rec.sqlite";
    const auto result = testsupport::runInChild([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. This runs in a child, as the test itself could not become root again.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 10;
        // Permissions further up the path can still shut nobody out. That says nothing about the
        // store, so this code leads to a skip and not to a failure.
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return 20; // a temporary folder that nobody may enter
        {
            auto opening = RecordingStore::open(path);
            if (!std::holds_alternative<RecordingStore>(opening))
                return 11;
            if (std::get<RecordingStore>(opening).record(goodLoad("r", 10, {"Alena"})))
                return 12;
        }
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Opening succeeds on a file that cannot be written; the refusal comes from record(), at
        // each load.
        auto opening = RecordingStore::open(path);
        if (!std::holds_alternative<RecordingStore>(opening))
            return 13;
        RecordingStore& store = std::get<RecordingStore>(opening);
        const auto refused = store.record(goodLoad("r", 20, {"Alena", "Bohdan"}));
        if (!refused || refused->kind != StoreError::Kind::Write || refused->message.find("readonly") == std::string::npos)
            return 14;
        if (!store.record(goodLoad("r", 30, {})))
            return 15;
        // The right to write is checked when a file is opened, and a descriptor opened for reading
        // does not gain it later. The load at 40 can succeed only if the store opens the file anew
        // by itself.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        if (store.record(goodLoad("r", 40, {"Alena", "Bohdan"})))
            return 16;
        return 0;
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    if (result.exitCode == 20)
        GTEST_SKIP() << "the temporary folder " << dir.path() << " is not open to the user nobody";
    ASSERT_EQ(result.exitCode, 0) << "step that failed: 10 setuid, 11 create, 12 first load, 13 reopen "
                                     "read-only, 14 refusal, 15 second refusal, 16 writable again";
    RecordingReader reader = openReader(path);
    EXPECT_EQ(loadsOf(reader), (std::vector<Load>{{"r", 10, 1}, {"r", 40, 2}}));
    // Neither refused load left a trace. Alena has two sessions although she is in both recorded
    // loads: the first ends at 10, the last load before the store was opened again, and the load
    // at 40 starts another.
    EXPECT_EQ(sessionsOf(reader), (std::vector<Session>{{"r", "Alena", 10, 10}, {"r", "Alena", 40, -1}, {"r", "Bohdan", 40, -1}}));
}

} // namespace
} // namespace follow
