// The viewer only reads: a load opens the roster read-only, creates, changes
// or removes no file anywhere and opens no socket, whatever the roster holds.
// Loads run in a child under a seccomp filter that kills it on the first
// system call that could write a file or reach the network; a second check
// compares a read-only folder before and after.

#include "FaultTestSupport.h"
#include "FilesUnder.h"
#include "SmallRoster.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <utility>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::runProgram;

constexpr int kForbiddenCall = 3;
constexpr int kNoFilter = 126;

// System calls that change the file system or talk to the network, on every
// architecture.
constexpr int kForbidden[] = {
    SYS_unlinkat,     SYS_renameat,  SYS_renameat2,    SYS_mkdirat,           SYS_linkat,
    SYS_symlinkat,    SYS_truncate,  SYS_ftruncate,    SYS_fallocate,         SYS_fchmod,
    SYS_fchmodat,     SYS_fchown,    SYS_fchownat,     SYS_utimensat,         SYS_mknodat,
    SYS_setxattr,     SYS_lsetxattr, SYS_fsetxattr,    SYS_removexattr,       SYS_lremovexattr,
    SYS_fremovexattr, SYS_openat2,   SYS_memfd_create, SYS_io_uring_setup,    SYS_socket,
    SYS_socketpair,   SYS_connect,   SYS_bind,         SYS_name_to_handle_at, SYS_open_by_handle_at,
};
// Opening is allowed only without any flag that could write or create.
constexpr std::uint32_t kWritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// The system calls of this machine. x86-64 also keeps the calls from before
// the *at family (unlink beside unlinkat), and its C library uses them; arm64
// has only the *at calls.
#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
constexpr std::array kForbiddenOlderCalls{
    SYS_creat, SYS_unlink, SYS_rename, SYS_mkdir, SYS_rmdir,  SYS_link,  SYS_symlink,
    SYS_chmod, SYS_chown,  SYS_lchown, SYS_utime, SYS_utimes, SYS_mknod, SYS_futimesat,
};
// open(path, flags) and openat(dir, path, flags), with the place of their flags.
constexpr std::array<std::pair<int, int>, 2> kOpenCalls{{{SYS_open, 1}, {SYS_openat, 2}}};
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
constexpr std::array<int, 0> kForbiddenOlderCalls{};
constexpr std::array<std::pair<int, int>, 1> kOpenCalls{{{SYS_openat, 2}}};
#else
#error "the seccomp filter below knows the system calls of x86-64 and arm64"
#endif

void reportForbiddenCall(int, siginfo_t* info, void*)
{
    char message[64];
    const int length = std::snprintf(message, sizeof message, "forbidden system call %d\n", info->si_syscall);
    if (length > 0)
        [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message, static_cast<std::size_t>(length));
    ::_exit(kForbiddenCall);
}

// After this, the first forbidden call raises SIGSYS: in this process the
// handler above reports it and exits with kForbiddenCall; after an exec the
// signal kills the program.
void forbidWritingAndNetwork()
{
    std::vector<sock_filter> program;
    auto statement = [&](std::uint16_t code, std::uint32_t k) { program.push_back(BPF_STMT(code, k)); };
    auto jump = [&](std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
        program.push_back(BPF_JUMP(code, k, yes, no));
    };
    const auto kill = SECCOMP_RET_KILL_PROCESS;
    const auto trap = SECCOMP_RET_TRAP;
    const auto allow = SECCOMP_RET_ALLOW;

    statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    jump(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0);
    statement(BPF_RET | BPF_K, kill);
    statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    // The x32 numbers would slip past the checks below.
    jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1);
    statement(BPF_RET | BPF_K, trap);
#endif
    auto forbid = [&](int call) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1);
        statement(BPF_RET | BPF_K, trap);
    };
    for (const int call : kForbidden)
        forbid(call);
    for (const int call : kForbiddenOlderCalls)
        forbid(call);
    // An open decides by its flags, the low half of that argument on these
    // little-endian machines.
    for (const auto& [call, flagsArgument] : kOpenCalls) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 4);
        statement(BPF_LD | BPF_W | BPF_ABS,
                  static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * flagsArgument));
        jump(BPF_JMP | BPF_JSET | BPF_K, kWritingOpenFlags, 0, 1);
        statement(BPF_RET | BPF_K, trap);
        statement(BPF_RET | BPF_K, allow);
    }
    statement(BPF_RET | BPF_K, allow);

    struct sigaction action {};
    action.sa_sigaction = reportForbiddenCall;
    action.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSYS, &action, nullptr);

    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        ::_exit(kNoFilter);
}

// Rosters of every kind, good and bad, that a load might meet.
std::vector<std::string> rostersToLoad(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const char* file : {"small.xml", "other.xml", "entity-bomb.xml", "entity-bomb-attribute.xml",
                             "entity-recursive.xml", "entity-nested-small.xml"})
        names.push_back(faultData(file).string());
    const std::string players = kOnePlayer;
    const std::vector<std::pair<const char*, std::string>> written{
        {"external-entity.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"http://127.0.0.1:9/e\">]><r><owner>&e;</owner>" +
                                    players + "</r>"},
        {"external-dtd.xml", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/d.dtd\"><r>" + players + "</r>"},
        {"external-file.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + faultData("small.xml").string() +
                                  "\">]><r><owner>&e;</owner>" + players + "</r>"},
        {"truncated.xml", "<r><servername>s</servername><players><player><name>a</na"},
        {"latin2.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r><owner>\xF8</owner>" + players + "</r>"},
        {"windows1250.xml",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r><owner>\xF8</owner>" + players + "</r>"},
    };
    for (const auto& [name, text] : written) {
        writeBytes(dir / name, text);
        names.push_back((dir / name).string());
    }
    fs::create_directory(dir / "folder.xml");
    for (const std::string& other : {(dir / "folder.xml").string(), (dir / "missing.xml").string(),
                                     std::string("/dev/zero"), std::string()})
        names.push_back(other);
    return names;
}

void expectNotKilled(const ChildResult& child, const std::string& what)
{
    EXPECT_FALSE(child.hung) << what << " never ended";
    EXPECT_FALSE(child.signal == SIGSYS || (child.exited && child.exitCode == kForbiddenCall))
        << what << " made a system call that could write a file or reach the network";
}

TEST(NeverWrites, LoadsInProcessMakeNoWritingOrNetworkCall)
{
    ScratchDir dir;
    const auto names = rostersToLoad(dir);
    const ChildResult child = runInChild([&] {
        forbidWritingAndNetwork();
        for (const auto& name : names)
            [[maybe_unused]] const RecordingView view = loadFresh(name);
        return 0;
    });
    if (child.exited && child.exitCode == kNoFilter)
        GTEST_SKIP() << "this system refuses seccomp filters";
    expectNotKilled(child, "a load");
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

TEST(NeverWrites, DumpProgramMakesNoWritingOrNetworkCall)
{
    ScratchDir dir;
    testsupport::ProgramOptions options;
    options.stdoutFile = "/dev/null";
    options.beforeExec = forbidWritingAndNetwork;
    for (const auto& name : rostersToLoad(dir)) {
        const ProgramRun run = runProgram(VARDELLO_DUMP, {"--json", name}, options);
        SCOPED_TRACE("vardello-dump " + name);
        if (run.exitStatus() == kNoFilter)
            GTEST_SKIP() << "this system refuses seccomp filters";
        expectNotKilled(run.status, "vardello-dump");
        EXPECT_TRUE(run.exitStatus() == 0 || run.exitStatus() == 1) << "exit status " << run.exitStatus() << run.err;
    }
}

TEST(NeverWrites, DumpProgramFollowingARosterMakesNoWritingOrNetworkCall)
{
    ScratchDir dir;
    const fs::path roster = dir / "vardello.xml";
    const std::string players = kOnePlayer;
    writeBytes(roster, "<r>" + players + "</r>");
    // This child plays the server and rewrites the roster; the dump runs in a child of its own,
    // under the filter, and has to print a line for the first load and one for the new version.
    const ChildResult child = runInChild([&] {
        int lines[2];
        if (::pipe(lines) != 0)
            return 120;
        const pid_t dump = ::fork();
        if (dump < 0)
            return 121;
        if (dump == 0) {
            ::dup2(lines[1], STDOUT_FILENO);
            ::close(lines[0]);
            ::close(lines[1]);
            forbidWritingAndNetwork();
            ::execl(VARDELLO_DUMP, "vardello-dump", "--watch", "--json", roster.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(lines[1]);
        auto dumpStatus = [&] {
            int status = 0;
            while (::waitpid(dump, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(status))
                return WTERMSIG(status) == SIGSYS ? kForbiddenCall : 122;
            return WEXITSTATUS(status);
        };
        // A dump that ended early reports how; one that exited well still owed a line.
        auto lineMissing = [&] {
            const int status = dumpStatus();
            return status == 0 ? 123 : status;
        };
        auto readLine = [&] {
            for (char c = 0; c != '\n';)
                if (::read(lines[0], &c, 1) != 1)
                    return false;
            return true;
        };
        if (!readLine())
            return lineMissing();
        const fs::path next = dir / "vardello.xml.new";
        writeBytes(next, "<r><servername>s</servername>" + players + "</r>");
        fs::rename(next, roster);
        if (!readLine())
            return lineMissing();
        ::kill(dump, SIGTERM);
        return dumpStatus();
    });
    if (child.exited && child.exitCode == kNoFilter)
        GTEST_SKIP() << "this system refuses seccomp filters";
    expectNotKilled(child, "vardello-dump --watch");
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

// The filter itself must bite, or the tests above prove nothing.
struct ProbeCase {
    const char* name;
    std::function<void(const fs::path& dir)> act;
    bool forbidden;
    friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }
};

class NeverWritesFilter : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(NeverWritesFilter, StopsExactlyTheCallsThatWriteOrReachOut)
{
    ScratchDir dir;
    writeBytes(dir / "existing.xml", "<r/>");
    const ChildResult child = runInChild([&] {
        forbidWritingAndNetwork();
        GetParam().act(dir.path());
        return 0;
    });
    if (child.exited && child.exitCode == kNoFilter)
        GTEST_SKIP() << "this system refuses seccomp filters";
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, GetParam().forbidden ? kForbiddenCall : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, NeverWritesFilter,
    ::testing::Values(
        ProbeCase{"read_only_open_allowed",
                  [](const fs::path& dir) { ::close(::open((dir / "existing.xml").c_str(), O_RDONLY)); }, false},
        ProbeCase{"stat_allowed",
                  [](const fs::path& dir) {
                      struct stat info {};
                      ::stat((dir / "existing.xml").c_str(), &info);
                  },
                  false},
        ProbeCase{"open_for_writing", [](const fs::path& dir) { ::open((dir / "existing.xml").c_str(), O_WRONLY); },
                  true},
        ProbeCase{"open_read_write", [](const fs::path& dir) { ::open((dir / "existing.xml").c_str(), O_RDWR); },
                  true},
        ProbeCase{"create_a_file",
                  [](const fs::path& dir) { ::open((dir / "new.xml").c_str(), O_RDONLY | O_CREAT, 0644); }, true},
        ProbeCase{"remove_a_file", [](const fs::path& dir) { ::unlink((dir / "existing.xml").c_str()); }, true},
        ProbeCase{"rename_a_file",
                  [](const fs::path& dir) { std::rename((dir / "existing.xml").c_str(), (dir / "x").c_str()); },
                  true},
        ProbeCase{"make_a_folder", [](const fs::path& dir) { ::mkdir((dir / "sub").c_str(), 0755); }, true},
        ProbeCase{"remove_a_file_named_from_a_folder",
                  [](const fs::path& dir) { ::unlinkat(AT_FDCWD, (dir / "existing.xml").c_str(), 0); }, true},
        ProbeCase{"rename_a_file_named_from_a_folder",
                  [](const fs::path& dir) {
                      ::renameat(AT_FDCWD, (dir / "existing.xml").c_str(), AT_FDCWD, (dir / "x").c_str());
                  },
                  true},
        ProbeCase{"make_a_folder_named_from_a_folder",
                  [](const fs::path& dir) { ::mkdirat(AT_FDCWD, (dir / "sub").c_str(), 0755); }, true},
        ProbeCase{"open_for_writing_from_a_folder",
                  [](const fs::path& dir) { ::openat(AT_FDCWD, (dir / "existing.xml").c_str(), O_WRONLY); }, true},
        ProbeCase{"open_a_socket", [](const fs::path&) { ::socket(AF_INET, SOCK_STREAM, 0); }, true}),
    nameOfRow);

// The programs' runs in a read-only folder are in tools/tests/WritesNothingTest.cpp; these are
// the load's own, in this process.
TEST(NeverWrites, AReadOnlyFolderIsTheSameAfterLoadsFromIt)
{
    ScratchDir scratch;
    const auto dir = scratch / "rosters";
    fs::create_directory(dir);
    for (const char* file : {"small.xml", "entity-bomb.xml", "entity-nested-small.xml"})
        fs::copy_file(faultData(file), dir / file);
    fs::copy_file(faultData("small.xml"), dir / "vardello.xml");
    writeBytes(dir / "truncated.xml", readBytes(faultData("small.xml")).substr(0, 200));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        names.push_back(entry.path().string());
    }
    // Root may write here all the same, so the listing is what decides.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const testsupport::Contents before = testsupport::contentsUnder(dir);

    for (const auto& name : names) {
        RecordingView view = loadFresh(name);
        load(view, name);
    }
    // The name as the box holds it by default: relative to the working folder.
    const ChildResult child = runInChild([&] {
        if (::chdir(dir.c_str()) != 0)
            return 2;
        return loadFresh("vardello.xml").failures.empty() ? 0 : 1;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "the relative name did not load";

    EXPECT_EQ(testsupport::contentsUnder(dir), before);

    // A write the listing would have to see: one new modification time.
    fs::permissions(dir, fs::perms::owner_all);
    fs::last_write_time(dir / "small.xml", fs::last_write_time(dir / "small.xml") + std::chrono::nanoseconds(1));
    EXPECT_NE(testsupport::contentsUnder(dir), before) << "the listing misses a changed modification time";
}

} // namespace
} // namespace roster::testing
