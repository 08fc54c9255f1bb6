// vardello-dump's front and the full program it runs: which command lines the front answers
// itself (a single local load, the version) and which it hands over, each answered exactly as the
// full program answers it; where the full program is looked for, and the one line when it can't
// be run; that the full program goes on in the front's process; and that the front starts
// without Qt.

#include "DumpCommandLine.h"
#include "DumpRun.h"
#include "FrontLine.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "WatchedDump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace dumptests {
namespace {

namespace fs = std::filesystem;
using testsupport::nameOfRow;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::ScratchDir;

const std::string kSample = VARDELLO_SAMPLE;
const std::string kFullName = "vardello-dump-full";

// Where the front is, for each way it is laid out below: a lone copy in bin/ of a scratch folder,
// the full program put in its installed place, beside it, or nowhere.
struct Layout {
    ScratchDir scratch;
    fs::path bin = scratch / "bin";
    fs::path front = bin / "vardello-dump";
    // Where the installed front looks first.
    fs::path installed = (bin / VARDELLO_FULL_DUMP_RELATIVE / kFullName).lexically_normal();

    Layout()
    {
        fs::create_directories(bin);
        fs::copy_file(VARDELLO_DUMP, front);
    }
    void fullProgramAt(const fs::path& place) const
    {
        fs::create_directories(place.parent_path());
        fs::create_symlink(VARDELLO_DUMP_FULL, place);
    }
};

ProgramRun run(const std::string& program, const std::vector<std::string>& args,
               const std::optional<std::string>& stdinFile)
{
    ProgramOptions options;
    options.stdinFile = stdinFile;
    return testsupport::runProgram(program, args, options);
}

void expectSameRun(const ProgramRun& got, const ProgramRun& full)
{
    EXPECT_EQ(got.exitStatus(), full.exitStatus());
    EXPECT_EQ(got.out, full.out);
    EXPECT_EQ(got.err, full.err);
}

struct RouteCase {
    const char* name;
    std::vector<std::string> args;
    // The front answers it itself; otherwise it runs the full program.
    bool front;
    // Standard input comes from the sample roster; otherwise from the test's own.
    bool sampleOnStdin = false;
    friend void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }
};

const std::string kMissing = "/nonexistent-folder/roster.xml";

const RouteCase kRoutes[] = {
    {"a file as text", {kSample}, true},
    {"a file as json", {"--json", kSample}, true},
    {"json after the file", {kSample, "--json"}, true},
    {"json shortened", {"--js", kSample}, true},
    {"standard input", {"-"}, true, true},
    {"standard input as json", {"--json", "-"}, true, true},
    {"a missing file fails", {kMissing}, true},
    {"a folder fails", {"/"}, true},
    {"an interval a single load leaves alone", {"--interval", "9", kSample}, true},
    {"an interval after an equals sign", {"--interval=9", "--json", kSample}, true},
    {"ignore case alone", {"--ignore-case", kSample}, true},
    {"a double dash before the file", {"--", kSample}, true},
    {"an option after a double dash is a file", {"--", "--json"}, true},
    {"the version", {"--version"}, true},
    {"the version shortened", {"--vers"}, true},
    {"the version beside a file", {kSample, "--version"}, true},
    {"the version beside an address", {"--version", "http://127.0.0.1:1/roster.xml"}, true},
    {"the version after an unknown option", {"--wacth", "--version"}, false},
    {"the version beside the help", {"--version", "--help"}, false},
    {"the help", {"--help"}, false},
    {"the short help beside a file", {"-h", kSample}, false},
    {"an unknown option", {"--wacth", kSample}, false},
    {"an ambiguous prefix", {"--i", kSample}, false},
    {"a value missing", {kSample, "--interval"}, false},
    {"an interval refused", {"--interval", "0", kSample}, false},
    {"an empty value of json", {"--json=", kSample}, false},
    {"no file", {}, false},
    {"two files", {kSample, kSample}, false},
    {"a watch of standard input", {"--watch", "-"}, false},
    {"a record without a watch", {"--record", "/tmp/x.db", kSample}, false},
    {"a notice without a watch", {"--notify", "Ota", kSample}, false},
    {"metrics without a watch", {"--metrics", "0", kSample}, false},
    {"a history option without history", {"--csv", kSample}, false},
    {"a history of a missing recording", {"--history", kMissing, "--counts"}, false},
    {"a file address", {"file://" + kSample}, false},
    {"a file address of another machine", {"file://elsewhere" + kSample}, false},
    {"a web address nobody answers", {"http://127.0.0.1:1/roster.xml"}, false},
    {"an address of another scheme", {"ftp://127.0.0.1/roster.xml"}, false},
    {"a file name with a colon", {"/nonexistent-folder/a:b.xml"}, false},
};

class FrontRoute : public ::testing::TestWithParam<RouteCase> {};

// Run from the build tree, the front answers every line exactly as the full program.
TEST_P(FrontRoute, AnswersAsTheFullProgram)
{
    const RouteCase& c = GetParam();
    const std::optional<std::string> in = c.sampleOnStdin ? std::optional(kSample) : std::nullopt;
    expectSameRun(run(VARDELLO_DUMP, c.args, in), run(VARDELLO_DUMP_FULL, c.args, in));
}

// A copy of the front with no full program to run shows which lines it answers itself.
TEST_P(FrontRoute, IsHandedOverOnlyWhenTheFrontCannotAnswerIt)
{
    const RouteCase& c = GetParam();
    const std::optional<std::string> in = c.sampleOnStdin ? std::optional(kSample) : std::nullopt;
    const Layout lone;
    const ProgramRun got = run(lone.front.string(), c.args, in);
    if (c.front) {
        expectSameRun(got, run(VARDELLO_DUMP_FULL, c.args, in));
    } else {
        EXPECT_EQ(got.exitStatus(), 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "vardello-dump: cannot run " + lone.installed.string() + ": No such file or directory\n");
    }
}

// The front reads the line as the full program does: what it answers itself is what the full
// program's reading asks for, the version or one load of the same local file in the same format.
TEST_P(FrontRoute, TakesALineOnlyWhereTheFullProgramReadsOneLocalLoadOrTheVersion)
{
    const RouteCase& c = GetParam();
    const FrontLine front = FrontLine::of(c.args);
    ASSERT_EQ(front.action != FrontLine::Action::HandOver, c.front);
    if (!c.front)
        return;
    std::vector<std::string> argv{"vardello-dump"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    const DumpCommandLine line = DumpCommandLine::parse(static_cast<int>(pointers.size()), pointers.data());
    if (front.action == FrontLine::Action::Version) {
        EXPECT_EQ(line.action, DumpCommandLine::Action::Version);
        return;
    }
    ASSERT_EQ(line.action, DumpCommandLine::Action::Dump) << line.error;
    EXPECT_FALSE(line.watch);
    EXPECT_EQ(line.file, front.file);
    EXPECT_EQ(line.fromStdin, front.fromStdin);
    EXPECT_EQ(line.json, front.json);
    if (!line.fromStdin) {
        EXPECT_EQ(line.address.kind, fetch::RosterAddress::Kind::FileName);
        EXPECT_EQ(line.address.localName.toStdString(), front.file);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrontRoute, ::testing::ValuesIn(kRoutes), nameOfRow);

// Where the full program is, and what the front says when it can't run it.
struct PlaceCase {
    const char* name;
    // Lays the full program out, or something in its stead.
    void (*layOut)(const Layout& layout);
    // The front is started through a link from another folder, as a link on PATH would.
    bool throughALink;
    // Standard error, with {installed} and {beside} standing for those places; empty: runs.
    std::string err;
    friend void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }
};

std::string withPlaces(std::string text, const Layout& layout)
{
    const auto replace = [&](const std::string& mark, const std::string& by) {
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), by);
    };
    replace("{installed}", layout.installed.string());
    replace("{beside}", (layout.bin / kFullName).string());
    return text;
}

class FullProgramPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FullProgramPlace, IsFoundThereOrSaidInOneLine)
{
    const PlaceCase& c = GetParam();
    const Layout layout;
    c.layOut(layout);
    std::string front = layout.front.string();
    if (c.throughALink) {
        const fs::path link = layout.scratch / "elsewhere" / "vardello-dump";
        fs::create_directories(link.parent_path());
        fs::create_symlink(layout.front, link);
        front = link.string();
    }
    ProgramOptions options;
    // The full program on PATH is never the one run.
    const std::string path = (layout.scratch / "on-path").string();
    fs::create_directories(path);
    fs::create_symlink(VARDELLO_DUMP_FULL, fs::path(path) / kFullName);
    options.beforeExec = [path] { ::setenv("PATH", path.c_str(), 1); };
    // The help is the full program's to print.
    const ProgramRun got = testsupport::runProgram(front, {"--help"}, options);
    if (c.err.empty()) {
        expectSameRun(got, testsupport::runProgram(VARDELLO_DUMP_FULL, {"--help"}));
    } else {
        EXPECT_EQ(got.exitStatus(), 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, withPlaces(c.err, layout));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullProgramPlace,
    ::testing::Values(
        PlaceCase{"nowhere, said missing from its installed place", [](const Layout&) {}, false,
                  "vardello-dump: cannot run {installed}: No such file or directory\n"},
        PlaceCase{"in its installed place", [](const Layout& l) { l.fullProgramAt(l.installed); }, false, ""},
        PlaceCase{"beside the front", [](const Layout& l) { l.fullProgramAt(l.bin / kFullName); }, false, ""},
        PlaceCase{"beside the front started through a link",
                  [](const Layout& l) { l.fullProgramAt(l.bin / kFullName); }, true, ""},
        PlaceCase{"beside the link only, not the front", [](const Layout& l) {
                      l.fullProgramAt(l.scratch / "elsewhere" / kFullName);
                  }, true, "vardello-dump: cannot run {installed}: No such file or directory\n"},
        PlaceCase{"beside the front but not executable",
                  [](const Layout& l) {
                      std::ofstream(l.bin / kFullName) << "#!/bin/sh\necho run\n";
                      fs::permissions(l.bin / kFullName, fs::perms::owner_read | fs::perms::owner_write);
                  },
                  false, "vardello-dump: cannot run {beside}: Permission denied\n"},
        PlaceCase{"installed but not executable, though one is beside",
                  [](const Layout& l) {
                      fs::create_directories(l.installed.parent_path());
                      std::ofstream(l.installed) << "#!/bin/sh\necho run\n";
                      fs::permissions(l.installed, fs::perms::owner_read | fs::perms::owner_write);
                      l.fullProgramAt(l.bin / kFullName);
                  },
                  false, "vardello-dump: cannot run {installed}: Permission denied\n"}),
    nameOfRow);

// The libraries the loader maps for the front, listed by the loader itself instead of running it.
TEST(DumpFront, StartsWithoutQt)
{
    ProgramOptions options;
    options.beforeExec = [] { ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1); };
    const ProgramRun listed = testsupport::runProgram(VARDELLO_DUMP, {kSample}, options);
    ASSERT_EQ(listed.exitStatus(), 0);
    EXPECT_NE(listed.out.find("libxml2.so"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("libQt6"), std::string::npos) << listed.out;
}

// The full program goes on in the front's process: the pid that was started is the one that
// prints the watch's records, runs the full program, and ends on the signal sent to it.
TEST(DumpFront, HandsOverInItsOwnProcess)
{
    WatchedDump dump({"--watch", QString::fromStdString(kSample)});
    ASSERT_TRUE(dump.waitForLines(1)) << dump.process().readAllStandardError().toStdString();
    const auto pid = static_cast<pid_t>(dump.process().processId());
    std::error_code error;
    const fs::path running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(fs::equivalent(running, VARDELLO_DUMP_FULL));
    EXPECT_EQ(dump.endWith(SIGTERM), 0);
}

} // namespace
} // namespace dumptests
