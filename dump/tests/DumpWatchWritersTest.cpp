// vardello-dump --watch while a server writes its roster the ways that once caught it out: in
// place, in pieces with pauses between them longer than a load takes, and by renaming a whole
// file over it faster than a load takes. Every record is one version, whole, or a failure; the
// renamed-in versions keep being printed.

#include "WatchedDump.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dumptests {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Each player's name carries the version's number; versions of one size all have one length, so
// that one written over another in place, untruncated, still parses when caught half way.
std::string version(int number, int players)
{
    char tag[8];
    std::snprintf(tag, sizeof tag, "v%03d-", number % 1000);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>Hvozd</servername>\n"
                      "  <owner>Ota</owner>\n  <maxplayers>" +
                      std::to_string(players) + "</maxplayers>\n  <players>\n    <playerscount>" +
                      std::to_string(players) + "</playerscount>\n";
    xml.reserve(xml.size() + static_cast<std::size_t>(players) * 140);
    char name[16];
    for (int i = 0; i < players; ++i) {
        std::snprintf(name, sizeof name, "%06d", i);
        xml += "    <player><name>";
        xml += tag;
        xml += name;
        xml += "</name><level>10</level><race>1</race><class>1</class><zone>Údolí</zone><map>0</map>"
               "<honor>5</honor></player>\n";
    }
    return xml + "  </players>\n</vardello>\n";
}

// What the records of a run came to.
struct Verdict {
    int failures = 0;
    // Records whose rows are not one version whole.
    int torn = 0;
    // The version of each whole record, in order.
    std::vector<int> versions;
};

// The version of a record whose rows are one version whole, -1 for one that is not.
int versionOf(const json& record, int players)
{
    const json& rows = record["rows"];
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(players))
        return -1;
    const std::string first = rows[0]["name"].get<std::string>().substr(0, 5);
    for (const json& row : rows)
        if (row["name"].get<std::string>().compare(0, 5, first) != 0)
            return -1;
    return std::stoi(first.substr(1, 3));
}

Verdict judge(const std::vector<std::string>& lines, int players)
{
    Verdict verdict;
    for (const std::string& line : lines) {
        const json record = json::parse(line, nullptr, false);
        if (record.is_discarded()) {
            ++verdict.torn;
            continue;
        }
        if (!record["failure"].is_null()) {
            ++verdict.failures;
            continue;
        }
        const int number = versionOf(record, players);
        if (number < 0)
            ++verdict.torn;
        else
            verdict.versions.push_back(number);
    }
    return verdict;
}

// The version of the newest record so far, -1 while it is none or not whole. Each record is
// looked at once: a record of 100,000 players takes a while to parse, and the dump's pipe waits
// for the reader meanwhile.
class Newest {
public:
    explicit Newest(int players) : players_(players) {}

    [[nodiscard]] int version(WatchedDump& dump)
    {
        const std::vector<std::string>& lines = dump.lines();
        if (lines.size() != seen_ && !lines.empty()) {
            seen_ = lines.size();
            const json record = json::parse(lines.back(), nullptr, false);
            version_ = record.is_discarded() || !record["failure"].is_null() ? -1 : versionOf(record, players_);
        }
        return version_;
    }

private:
    int players_;
    std::size_t seen_ = 0;
    int version_ = -1;
};

// A server's writer on a thread of its own, until it is done or the test ends.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { stop(); }

    void start(std::function<void(Writer&)> body)
    {
        thread_ = std::thread([this, body = std::move(body)] { body(*this); });
    }
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // The writer's own pause; false once the test has stopped it.
    [[nodiscard]] bool pause(std::chrono::milliseconds length)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wake_.wait_for(lock, length, [this] { return stopped_; });
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

struct PausingCase {
    const char* name;
    int players;
    std::size_t piece;
    std::chrono::milliseconds shortestPause;
    std::chrono::milliseconds longestPause;
    int versions;
    friend void PrintTo(const PausingCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWatchPausingWriter : public ::testing::TestWithParam<PausingCase> {};

TEST_P(DumpWatchPausingWriter, NeverPrintsARecordThatMixesTwoVersions)
{
    const PausingCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("vardello.xml").toStdString();
    std::vector<std::string> versions;
    for (int number = 0; number <= c.versions; ++number)
        versions.push_back(version(number, c.players));
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(versions[0].data(), 1, versions[0].size(), file), versions[0].size());
        ASSERT_EQ(std::fclose(file), 0);
    }
    WatchedDump dump({"--watch", "--json", QString::fromStdString(path)});
    ASSERT_TRUE(dump.waitForLines(1));
    Newest newest(c.players);
    ASSERT_EQ(newest.version(dump), 0);

    // Each version over the last, in place and never truncated, in pieces with pauses longer than
    // a load takes; then a rest, in which the version is whole and quiet.
    Writer writer;
    writer.start([&](Writer& self) {
        std::mt19937 random(7);
        std::uniform_int_distribution<long> pauses(c.shortestPause.count(), c.longestPause.count());
        for (int number = 1; number <= c.versions; ++number) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            const std::string& bytes = versions[static_cast<std::size_t>(number)];
            for (std::size_t at = 0; at < bytes.size(); at += c.piece) {
                if (at > 0 && !self.pause(std::chrono::milliseconds(pauses(random)))) {
                    ::close(fd);
                    return;
                }
                const std::size_t length = std::min(c.piece, bytes.size() - at);
                if (::pwrite(fd, bytes.data() + at, length, static_cast<off_t>(at)) != static_cast<ssize_t>(length))
                    break;
            }
            ::close(fd);
            if (!self.pause(2s))
                return;
        }
    });
    // The last version printed whole is the witness that the writer is done and was followed.
    const bool followed = dump.readUntil([&] { return newest.version(dump) == c.versions; }, kPatience * 4);
    writer.stop();
    if (!followed) {
        const Verdict verdict = judge(dump.lines(), c.players);
        std::string seen;
        for (int number : verdict.versions)
            seen += ' ' + std::to_string(number);
        FAIL() << "the last version was never printed; records: " << dump.lines().size()
               << ", failures: " << verdict.failures << ", torn: " << verdict.torn << ", versions:" << seen;
    }

    const Verdict verdict = judge(dump.lines(), c.players);
    EXPECT_EQ(verdict.torn, 0);
    std::cout << "[ records ] " << dump.lines().size() << " records, " << verdict.torn << " torn, "
              << verdict.failures << " failures\n";
    // A file that never stayed quiet through the writing said so, and only so.
    for (const std::string& line : dump.errorLines())
        EXPECT_EQ(line, "vardello-dump: " + path + ": the file keeps changing");
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWatchPausingWriter,
                         ::testing::Values(PausingCase{"10000 players in 64 KiB pieces 60 to 100 ms apart", 10000,
                                                       64 << 10, 60ms, 100ms, 3},
                                           PausingCase{"100000 players in 1 MiB pieces 400 to 600 ms apart", 100000,
                                                       1 << 20, 400ms, 600ms, 2}),
                         [](const ::testing::TestParamInfo<PausingCase>& info) {
                             return "players" + std::to_string(info.param.players);
                         });

struct RenamingCase {
    int players;
    std::chrono::milliseconds every;
    friend void PrintTo(const RenamingCase& c, std::ostream* out)
    {
        *out << c.players << " players every " << c.every.count() << " ms";
    }
};

class DumpWatchRenamingWriter : public ::testing::TestWithParam<RenamingCase> {};

TEST_P(DumpWatchRenamingWriter, PrintsRenamedInVersionsWholeWhileTheWriterGoesOn)
{
    const RenamingCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("vardello.xml").toStdString();
    // Versions take turns, each its own number: a version's number says when it was written.
    constexpr int kTurns = 8;
    std::vector<std::string> versions;
    for (int number = 0; number < kTurns; ++number)
        versions.push_back(version(number, c.players));
    std::atomic<int> written{0};
    const auto put = [&](int number) {
        const std::string next = path + ".next";
        std::FILE* file = std::fopen(next.c_str(), "wb");
        if (!file)
            return false;
        const std::string& bytes = versions[static_cast<std::size_t>(number % kTurns)];
        const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && whole && std::rename(next.c_str(), path.c_str()) == 0;
    };
    ASSERT_TRUE(put(0));
    WatchedDump dump({"--watch", "--json", QString::fromStdString(path)});
    ASSERT_TRUE(dump.waitForLines(1));

    Writer writer;
    writer.start([&](Writer& self) {
        for (int number = 1; put(number) && self.pause(c.every); ++number)
            written = number;
    });
    // Records keep coming while the writer renames: five more is the witness. Each is a read of up
    // to 14 MB beside a writer of as much every 50 ms; on a machine busy with other tests five of
    // them have taken 13 s and more, so they get the patience of the whole pausing writer above.
    constexpr std::size_t kRecords = 6;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(dump.readUntil([&] { return dump.lines().size() >= kRecords; }, kPatience * 4))
        << dump.lines().size() << " records after " << written << " renames";
    const auto took = std::chrono::steady_clock::now() - began;
    writer.stop();
    ASSERT_GT(written, 0);

    const Verdict verdict = judge(std::vector<std::string>(dump.lines().begin(), dump.lines().begin() + kRecords),
                                  c.players);
    EXPECT_EQ(verdict.torn, 0);
    EXPECT_EQ(verdict.failures, 0);
    EXPECT_EQ(verdict.versions.size(), kRecords);
    std::cout << "[ records ] " << kRecords - 1 << " records in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms of renames\n";
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWatchRenamingWriter,
                         ::testing::Values(RenamingCase{10000, 50ms}, RenamingCase{100000, 50ms}),
                         [](const ::testing::TestParamInfo<RenamingCase>& info) {
                             return "players" + std::to_string(info.param.players) + "every" +
                                    std::to_string(info.param.every.count()) + "ms";
                         });

} // namespace
} // namespace dumptests
