// A server that rewrites the roster in place, without truncating it, can be caught
// mid-write by a load: the head of one version and the tail of the next still parse.
// Such a read fails as a change during the read, for the live view's retries to cover,
// and is never taken for a good load. A server that writes each version whole and renames
// it over the name hands every load a whole file, and each one loads.

#include "FaultTestSupport.h"
#include "FileIdentity.h"
#include "RosterReader.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace roster::testing {
namespace {

// A roster of `count` players named `letter` and a number, all versions of one length.
std::string versionOf(char letter, int count)
{
    std::string xml = "<vardello><servername>S</servername><owner>O</owner><maxplayers>9</maxplayers><players>"
                      "<playerscount>" +
                      std::to_string(count) + "</playerscount>";
    for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(1000000 + i);
        xml += "<player><name>";
        xml += letter;
        xml += number + "</name><level>1</level><race>1</race><class>1</class><zone>Z</zone><map>M</map>"
                        "<honor>0</honor></player>";
    }
    return xml + "</players></vardello>";
}

// Writes the two versions over each other in place, in small pieces, until killed.
[[noreturn]] void overwriteForever(const std::string& path, const std::string& a, const std::string& b)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    constexpr std::size_t kPiece = 64 << 10;
    for (bool second = false;; second = !second) {
        const std::string& bytes = second ? b : a;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece)
            if (::pwrite(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at), static_cast<off_t>(at)) < 0)
                ::_exit(1);
    }
}

TEST(TornRead, AFileOverwrittenDuringTheReadFailsAsChangedAndNeverLoadsMixed)
{
    ScratchDir dir;
    const std::string path = (dir / "vardello.xml").string();
    const int players = 100000;
    const std::string a = versionOf('A', players);
    const std::string b = versionOf('B', players);
    ASSERT_EQ(a.size(), b.size());
    writeBytes(path, a);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        overwriteForever(path, a, b);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{writer};

    RosterReader reader;
    int changed = 0;
    int mixed = 0;
    int loads = 0;
    // The writer is fast and every load takes many of its pieces, so the change shows at once;
    // the bound only keeps a broken check from running forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((changed < 3 || loads < 10) && std::chrono::steady_clock::now() < deadline) {
        ++loads;
        const LoadResult load = reader.load(path);
        if (load.failed()) {
            if (load.failureKind() == LoadFailure::ChangedWhileRead)
                ++changed;
            EXPECT_FALSE(load.modified()) << "a failed read tells no time";
            continue;
        }
        bool sawA = false;
        bool sawB = false;
        for (std::size_t row = 0; row < load.rowCount(); ++row)
            (load.caption(row)[0] == 'A' ? sawA : sawB) = true;
        if (sawA && sawB)
            ++mixed;
    }
    EXPECT_GE(changed, 3) << "after " << loads << " loads";
    EXPECT_EQ(mixed, 0) << "loads that mixed two versions, of " << loads;
}

// Writes each version whole beside the name and renames it over the name, until killed.
[[noreturn]] void renameOverForever(const std::string& path, const std::string& a, const std::string& b)
{
    const std::string next = path + ".new";
    for (bool second = false;; second = !second) {
        const std::string& bytes = second ? b : a;
        const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0 ||
            ::rename(next.c_str(), path.c_str()) != 0)
            ::_exit(1);
    }
}

TEST(TornRead, AFileRenamedOverTheNameDuringTheReadLoadsWhole)
{
    ScratchDir dir;
    const std::string path = (dir / "vardello.xml").string();
    const int players = 20000;
    const std::string a = versionOf('A', players);
    const std::string b = versionOf('B', players);
    writeBytes(path, a);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        renameOverForever(path, a, b);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{writer};

    RosterReader reader;
    int renamedDuring = 0;
    int loads = 0;
    // The witness: loads during which the name came to lead to another file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((renamedDuring < 3 || loads < 10) && std::chrono::steady_clock::now() < deadline) {
        ++loads;
        const auto before = FileIdentity::ofPath(path);
        const LoadResult load = reader.load(path);
        const auto after = FileIdentity::ofPath(path);
        if (before && after && !before->sameFile(*after))
            ++renamedDuring;
        ASSERT_FALSE(load.failed()) << "load " << loads << ": " << load.failureCause();
        ASSERT_EQ(load.rowCount(), static_cast<std::size_t>(players));
        const char letter = load.caption(0)[0];
        for (std::size_t row = 0; row < load.rowCount(); ++row)
            ASSERT_EQ(load.caption(row)[0], letter) << "load " << loads << " mixed two versions";
    }
    EXPECT_GE(renamedDuring, 3) << "after " << loads << " loads";
}

TEST(TornRead, AFileLeftAloneLoadsWithItsModificationTime)
{
    ScratchDir dir;
    const auto path = dir / "vardello.xml";
    writeBytes(path, versionOf('A', 2));
    // A time with nanoseconds, which the file system keeps.
    const timespec times[2] = {{1798000000, 123456789}, {1798000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const LoadResult load = RosterReader().load(path.string());
    ASSERT_FALSE(load.failed()) << load.failureCause();
    ASSERT_TRUE(load.modified());
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(load.modified()->time_since_epoch());
    EXPECT_EQ(sinceEpoch.count(), 1798000000123456789LL);
}

} // namespace
} // namespace roster::testing
