// Names that don't lead to a readable roster file. Each ends the load at once
// with the failure message and an empty list: a name that blocked the load (a
// FIFO nobody writes to) or never let it end (an endless device) would hang
// the window for good. The loads run in a child so that a hang shows up as a
// failed test instead of a stalled suite.

#include "FaultTestSupport.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

namespace fs = std::filesystem;

struct KindCase {
    const char* name;
    std::function<std::string(const ScratchDir& dir)> makeName;
    friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }
};

class FaultFileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FaultFileKind, FailsAtOnceWithTheFailureMessage)
{
    ScratchDir dir;
    const std::string name = GetParam().makeName(dir);
    SCOPED_TRACE("loading " + name);
    expectInChild([&] { return failedWithNothing(loadFresh(name)); });
}

std::string fifo(const ScratchDir& dir)
{
    const auto path = dir / "vardello.xml";
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
    return path.string();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultFileKind,
    ::testing::Values(
        KindCase{"empty_name", [](const ScratchDir&) { return std::string(); }},
        KindCase{"missing_file", [](const ScratchDir& dir) { return (dir / "none.xml").string(); }},
        KindCase{"folder",
                 [](const ScratchDir& dir) {
                     fs::create_directory(dir / "vardello.xml");
                     return (dir / "vardello.xml").string();
                 }},
        KindCase{"file_named_as_folder",
                 [](const ScratchDir& dir) {
                     fs::copy_file(faultData("small.xml"), dir / "vardello.xml");
                     return (dir / "vardello.xml").string() + "/";
                 }},
        KindCase{"fifo_without_writer", fifo},
        KindCase{"dev_zero", [](const ScratchDir&) { return std::string("/dev/zero"); }},
        KindCase{"dev_urandom", [](const ScratchDir&) { return std::string("/dev/urandom"); }},
        KindCase{"dev_null", [](const ScratchDir&) { return std::string("/dev/null"); }},
        KindCase{"link_to_dev_zero",
                 [](const ScratchDir& dir) {
                     fs::create_symlink("/dev/zero", dir / "vardello.xml");
                     return (dir / "vardello.xml").string();
                 }},
        KindCase{"link_loop",
                 [](const ScratchDir& dir) {
                     fs::create_symlink(dir / "b.xml", dir / "a.xml");
                     fs::create_symlink(dir / "a.xml", dir / "b.xml");
                     return (dir / "a.xml").string();
                 }},
        // Whatever its size claims, a file is read as far as it makes sense, never whole up front.
        KindCase{"sparse_terabyte_of_zeros",
                 [](const ScratchDir& dir) {
                     const auto path = dir / "vardello.xml";
                     writeBytes(path, "");
                     fs::resize_file(path, std::uintmax_t{1} << 40);
                     return path.string();
                 }},
        KindCase{"whole_roster_then_a_sparse_terabyte_of_zeros",
                 [](const ScratchDir& dir) {
                     const auto path = dir / "vardello.xml";
                     fs::copy_file(faultData("small.xml"), path);
                     fs::resize_file(path, std::uintmax_t{1} << 40);
                     return path.string();
                 }},
        KindCase{"name_longer_than_the_system_allows",
                 [](const ScratchDir& dir) { return (dir / std::string(PATH_MAX + 10, 'r')).string(); }},
        KindCase{"name_with_a_nul_in_it",
                 [](const ScratchDir& dir) {
                     // Cut at the NUL, the name would lead to a good roster.
                     fs::copy_file(faultData("small.xml"), dir / "vardello.xml");
                     return (dir / "vardello.xml").string() + std::string(1, '\0') + ".bak";
                 }}),
    nameOfRow);

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 77;

TEST(FaultFileKindPermission, AFileWithoutReadPermissionFailsWhereAReadableCopyLoads)
{
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto readable = dir / "readable.xml";
    const auto locked = dir / "locked.xml";
    fs::copy_file(faultData("small.xml"), readable);
    fs::copy_file(faultData("small.xml"), locked);
    fs::permissions(readable, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(locked, fs::perms::none);

    const ChildResult child = runInChild([&] {
        // Root reads any file whatever its mode, so a root test drops to nobody first.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return kCannotDropPrivileges;
        if (::access(locked.c_str(), R_OK) == 0)
            return kCannotDropPrivileges;
        const RecordingView good = loadFresh(readable.string());
        if (!good.failures.empty() || good.rows.size() != 2)
            return 1;
        return failedWithNothing(loadFresh(locked.string())) ? 0 : 2;
    });
    if (child.exited && child.exitCode == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot run the load as a user that lacks read permission";
    ASSERT_FALSE(child.hung);
    ASSERT_TRUE(child.exited) << "the load died of signal " << child.signal;
    EXPECT_NE(child.exitCode, 1) << "a readable copy of the roster did not load";
    EXPECT_EQ(child.exitCode, 0) << "the unreadable roster did not fail with nothing but the message";
}

} // namespace
} // namespace roster::testing
