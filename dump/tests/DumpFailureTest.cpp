// Why a load failed, in vardello-dump's one line on standard error, and the
// roster read from standard input: the line's wording from the failure's kind
// and cause, the lines of the ways a file or a roster fails, standard input
// loaded exactly as a file of its bytes, and the read that takes it whole.

#include "DumpRun.h"
#include "FailureLine.h"
#include "InputBytes.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "TempFile.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dumptests {
namespace {

using roster::LoadFailure;
using testsupport::nameOfRow;
using testsupport::ScratchDir;
using testsupport::TempFile;

// Pins what a failed load says, mostly by running the dump as a child process and comparing its
// exit status and streams with table rows. Two tables call a function directly instead:
// failureLine for the wording, and InputBytes::readAll for the reading. A row carries a name, its
// input and what must come out, and PrintTo shows that name in gtest's messages. Rows that need
// something on disk build it in the test's own scratch folder before the dump starts. The standard
// input table states no expected output, because a run on the same bytes as a file supplies it.
struct LineCase {
    const char* name;
    std::string file;
    // Empty when nothing is known about the failure; the line then falls back to "the load
    // failed".
    std::optional<LoadFailure> kind;
    // May be empty, may begin with the words of its kind, or may be a shorter form of them. The
    // expected line says those words once in each case.
    std::string cause;
    std::string line;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class FailureLineWording : public ::testing::TestWithParam<LineCase> {};

TEST_P(FailureLineWording, LeadsTheCauseWithWhatItsKindLeavesUnsaid)
{
    const LineCase& c = GetParam();
    // The whole string is compared, so the program's name in front and the single line break at
    // the end are part of the wording.
    EXPECT_EQ(failureLine(c.file, c.kind, c.cause), c.line);
}

// NoPlayers puts "not a roster: " before its cause, while a NotWellFormed cause that already
// begins with the kind's words is printed as it is. In the last row the literal is split after
// \xE8 because a hex escape takes in each hex digit that follows, and the "e" of "ern" is one.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureLineWording,
    ::testing::Values(
        LineCase{"a kind that adds its words", "r.xml", LoadFailure::NoPlayers, "no players element under the root",
                 "vardello-dump: r.xml: not a roster: no players element under the root\n"},
        LineCase{"a cause that begins with its kind's words", "r.xml", LoadFailure::NotWellFormed,
                 "not well-formed XML at line 3, column 7: Opening and ending tag mismatch",
                 "vardello-dump: r.xml: not well-formed XML at line 3, column 7: Opening and ending tag mismatch\n"},
        LineCase{"a cause that is a short form of them", "r.xml", LoadFailure::NotWellFormed, "not well-formed",
                 "vardello-dump: r.xml: not well-formed XML\n"},
        LineCase{"a kind that needs no words", "r.xml", LoadFailure::NotAnInteger,
                 "player 2: class is not a number: \"7.0\"",
                 "vardello-dump: r.xml: player 2: class is not a number: \"7.0\"\n"},
        LineCase{"a kind without a cause", "r.xml", LoadFailure::PermissionDenied, "",
                 "vardello-dump: r.xml: permission denied\n"},
        LineCase{"nothing known", "r.xml", std::nullopt, "", "vardello-dump: r.xml: the load failed\n"},
        LineCase{"control characters stay on the line", "a\nb.xml", LoadFailure::NotAnInteger,
                 "player 1: class is not a number: \"1\n\t\"",
                 "vardello-dump: a\\nb.xml: player 1: class is not a number: \"1\\n\\t\"\n"},
        LineCase{"a name that is no UTF-8 is printed as given", "\xE8" "ern\xFD.xml", LoadFailure::NotFound,
                 "no such file", "vardello-dump: \xE8" "ern\xFD.xml: no such file\n"}),
    nameOfRow);

// The line a failed dump prints, with the roster's place put in for PATH. Standard output
// keeps the failure message, and the status is the one of every failed load.
struct FileCase {
    const char* name;
    // Lays out what the row needs in the given folder and returns the argument for the dump, which
    // may be a path or a file address. Rows about a missing file return a name without creating
    // it.
    std::function<std::string(const ScratchDir& dir)> makePath;
    std::string line;
    friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

class DumpFailureLine : public ::testing::TestWithParam<FileCase> {};

TEST_P(DumpFailureLine, SaysWhyOnStandardErrorInOneLine)
{
    const ScratchDir dir;
    const std::string path = GetParam().makePath(dir);
    // "--" ends the options and so asks for plain text, which gives both runs an argument list of
    // the same shape.
    for (const char* format : {"--", "--json"}) {
        const ProgramRun run = runDump({format, path});
        EXPECT_EQ(run.exitStatus(), 1) << format;
        // One check serves both formats, so the message is looked for inside the output instead of
        // being compared with all of it.
        EXPECT_NE(run.out.find("Nepodařilo se načíst online hráče!"), std::string::npos) << run.out;
        std::string expected = GetParam().line;
        // Puts the argument in place of the four letters of the mark. A row's line must contain
        // PATH: without it find returns npos and replace throws std::out_of_range.
        expected.replace(expected.find("PATH"), 4, path);
        EXPECT_EQ(run.err, expected) << format;
    }
}

std::string written(const ScratchDir& dir, const std::string& xml)
{
    const std::filesystem::path path = dir / "roster.xml";
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path reaches a dump. Binary mode keeps the bytes as the row
    // gives them.
    std::ofstream(path, std::ios::binary) << xml;
    return path.string();
}

// Puts off the writing until the test hands over its folder. The lambda holds its own copy of the
// text, since it runs long after the table row was built.
std::function<std::string(const ScratchDir&)> roster(std::string xml)
{
    return [xml](const ScratchDir& dir) { return written(dir, xml); };
}

// Placed before a faulty entry, this complete player makes the expected number 2, which shows that
// players are counted from one and that good ones count too.
const std::string kGood = "<player><name>A</name><race>1</race><class>1</class></player>";

INSTANTIATE_TEST_SUITE_P(
    Table, DumpFailureLine,
    ::testing::Values(
        FileCase{"no such file", [](const ScratchDir& dir) { return (dir / "none.xml").string(); },
                 "vardello-dump: PATH: no such file\n"},
        FileCase{"a folder",
                 [](const ScratchDir& dir) {
                     std::filesystem::create_directory(dir / "roster.xml");
                     return (dir / "roster.xml").string();
                 },
                 "vardello-dump: PATH: not a regular file (a folder)\n"},
        FileCase{"a FIFO",
                 [](const ScratchDir& dir) {
                     const auto path = dir / "roster.xml";
                     // No one opens the writing end, and a blocking open for reading would wait
                     // for a writer, so this row also shows that the dump refuses a FIFO without
                     // hanging. The error is thrown because gtest's ASSERT macros need a function
                     // that returns void.
                     if (::mkfifo(path.c_str(), 0644) != 0)
                         throw std::runtime_error("mkfifo failed");
                     return path.string();
                 },
                 "vardello-dump: PATH: not a regular file (a FIFO)\n"},
        FileCase{"not a roster", roster("<html><body/></html>"),
                 "vardello-dump: PATH: not a roster: no players element under the root\n"},
        FileCase{"nobody in players", roster("<r><players><playerscount>0</playerscount></players></r>"),
                 "vardello-dump: PATH: players holds no player element\n"},
        FileCase{"a class that is not a number",
                 roster("<r><players>" + kGood + "<player><class>7.0</class></player></players></r>"),
                 "vardello-dump: PATH: player 2: class is not a number: \"7.0\"\n"},
        FileCase{"a comment where a player belongs",
                 roster("<r><players>" + kGood + "<!-- later -->" + kGood + "</players></r>"),
                 "vardello-dump: PATH: a comment where player 2 belongs\n"},
        FileCase{"an element where a field's text belongs",
                 roster("<r><players><player><level><b>60</b></level></player></players></r>"),
                 "vardello-dump: PATH: player 1: level holds element <b>, not just text\n"},
        // The line names the roster as it was given, not the path an address names.
        FileCase{"a file address is named as given",
                 [](const ScratchDir& dir) { return "file://" + (dir / "none%20here.xml").string(); },
                 "vardello-dump: PATH: no such file\n"},
        FileCase{"a file address on localhost is named as given",
                 [](const ScratchDir& dir) { return "file://localhost" + (dir / "roster.xml").string(); },
                 "vardello-dump: PATH: no such file\n"},
        FileCase{"a relative name is named as given", [](const ScratchDir&) { return "./none/../none.xml"; },
                 "vardello-dump: PATH: no such file\n"}),
    nameOfRow);

TEST(DumpFailureLine, SaysPermissionDeniedForAFileItMayNotRead)
{
    const ScratchDir dir;
    const std::string path = written(dir, "<r/>");
    // Mode 0 takes the right to read from the owner as well, so an ordinary user who has just
    // written the file can't open it. It has to come after the writing.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    testsupport::ProgramOptions options;
    // Root reads every file; run as root, the dump runs as nobody, for whom the scratch
    // folder is closed as well.
    options.beforeExec = [] {
        // The group is changed first, because a process that has given up root may no longer
        // change it. _exit ends the child without running the exit handlers it shares with the
        // test program, and status 126 can't be mistaken for the 1 of a failed load.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
    };
    // A trial run that needs no roster. If even the version can't be printed as nobody, the real
    // run would fail for a reason other than the file's mode, so the test is skipped.
    if (::geteuid() == 0 && testsupport::runProgram(VARDELLO_DUMP, {"--version"}, options).exitStatus() != 0)
        GTEST_SKIP() << "nobody cannot run the dump from its build folder";
    const ProgramRun run = testsupport::runProgram(VARDELLO_DUMP, {path}, options);
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.err, "vardello-dump: " + path + ": permission denied\n");
}

TEST(DumpFailureLine, NamesTheLineOfXmlThatIsNotWellFormed)
{
    const ScratchDir dir;
    const std::string path = written(dir, "<r>\n  <servername>\n  <owner>x</servername>\n</r>\n");
    const ProgramRun run = runDump({path});
    EXPECT_EQ(run.exitStatus(), 1);
    // Where the parser found it; its own words after that differ between libxml2 releases.
    EXPECT_TRUE(run.err.starts_with("vardello-dump: " + path + ": not well-formed XML at line 3, column ")) << run.err;
    // The first line break must also be the last character, which rules out a second line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
}

TEST(DumpFailureLine, IsNotPrintedForAGoodLoad)
{
    const ProgramRun run = runDump({VARDELLO_SAMPLE});
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(run.err, "");
}

// "-": the same load as of a file of the same bytes, encoding and all; only the name differs.
struct StdinCase {
    const char* name;
    std::string bytes;
    friend void PrintTo(const StdinCase& c, std::ostream* out) { *out << c.name; }
};

class DumpStandardInput : public ::testing::TestWithParam<StdinCase> {};

TEST_P(DumpStandardInput, IsLoadedAsAFileOfItsBytes)
{
    const TempFile file(GetParam().bytes);
    for (const char* format : {"--", "--json"}) {
        const ProgramRun fromFile = runDump({format, file.path()});
        // The same file is opened as the dump's standard input, so both runs get identical bytes
        // and the file's run sets the expectation for status, output and error.
        const ProgramRun fromStdin = runDumpOn(file.path(), {format, "-"});
        EXPECT_EQ(fromStdin.exitStatus(), fromFile.exitStatus()) << format << ": " << fromStdin.err;
        EXPECT_EQ(fromStdin.out, fromFile.out) << format;
        std::string err = fromFile.err;
        // A good load leaves standard error empty and there is no path to replace; a failed one
        // must differ in the name alone.
        if (const std::size_t at = err.find(file.path()); at != std::string::npos)
            err.replace(at, file.path().size(), "standard input");
        EXPECT_EQ(fromStdin.err, err) << format;
    }
}

// Written in UTF-8 with accented letters, so that bytes decoded in the wrong encoding change the
// printed names and the comparison fails.
const std::string kRoster = "<r><servername>Průsmyk</servername><owner>Řezník</owner><maxplayers>8</maxplayers>"
                            "<players><playerscount>1</playerscount><player><name>Šárka</name><race>2</race>"
                            "<class>3</class></player></players></r>";

// The UTF-16 row has no declaration and relies on FF FE, the little-endian mark. In the ISO 8859-2
// row A9 and E1 stand for Š and á; A9 can't start a character in UTF-8, so that row loads
// correctly only if the declaration is obeyed.
INSTANTIATE_TEST_SUITE_P(
    Table, DumpStandardInput,
    ::testing::Values(
        StdinCase{"UTF-8 with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kRoster},
        StdinCase{"UTF-16 by its byte-order mark",
                  "\xFF\xFE" + testsupport::utf16(kRoster, testsupport::ByteOrder::LittleEndian)},
        StdinCase{"ISO 8859-2 by its declaration",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r><servername>\xA9\xE1rka</servername>"
                  "<players><player><race>1</race><class>1</class></player></players></r>"},
        StdinCase{"the sample", [] {
                      std::ifstream in(VARDELLO_SAMPLE, std::ios::binary);
                      return std::string(std::istreambuf_iterator<char>(in), {});
                  }()},
        StdinCase{"empty", ""},
        StdinCase{"not well-formed", "<r><servername>S</r>"},
        StdinCase{"a class that is not a number", "<r><players><player><class>x</class></player></players></r>"}),
    nameOfRow);

TEST(DumpStandardInput, ThatCannotBeReadFailsTheLoad)
{
    const ScratchDir dir;
    // A folder opens for reading, and every read of it fails.
    const ProgramRun run = runDumpOn(dir.path().string(), {"-"});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "Message: Nepodařilo se načíst online hráče!\n");
    EXPECT_EQ(run.err, "vardello-dump: standard input: cannot read: " + std::string(std::strerror(EISDIR)) + "\n");
}

// The whole of an input up to the limit, however the writer splits it; one byte more is too much.
struct ReadCase {
    const char* name;
    std::size_t size;
    std::size_t limit;
    // When set, the flag is all that is checked of the result, apart from there being no error.
    bool tooLarge;
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class InputBytesRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(InputBytesRead, TakesEverythingUpToTheLimit)
{
    const ReadCase& c = GetParam();
    // A stream socket stands in for the pipe: the writer's send after the reader is gone
    // fails instead of raising SIGPIPE in the test.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string sent(c.size, '\0');
    // The letters repeat every 26 bytes, so a lost or doubled piece shows: 1000 missing bytes
    // shift the rest by 12 letters, as 1000 is 38 times 26 and 12 over.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 26);
    // Written in pieces that don't match the reader's, from a thread, so that the socket's
    // room never decides the outcome.
    std::thread writer([&] {
        for (std::size_t at = 0; at < sent.size();) {
            // Sends at most 1000 bytes at a time and moves on by what was really taken, so 200,001
            // bytes end with a piece of a single byte. After the loop the writer closes its end,
            // which is what lets the reader see the end of the input.
            const ssize_t n =
                ::send(fds[1], sent.data() + at, std::min<std::size_t>(1000, sent.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    // The reading end is closed before the writer is joined. With 1 MiB sent against a limit of
    // 1000, the writer may be blocked on a full socket; closing makes its send fail, whereas
    // joining first could wait for ever.
    const InputBytes input = InputBytes::readAll(fds[0], c.limit);
    ::close(fds[0]);
    writer.join();
    EXPECT_EQ(input.error, 0);
    EXPECT_EQ(input.tooLarge, c.tooLarge);
    if (!c.tooLarge) {
        EXPECT_EQ(input.bytes, sent);
    }
}

// The pair around 200,000 fixes the boundary: an input of exactly the limit is whole, so reaching
// the limit isn't enough to call it too large; there has to be one more byte.
INSTANTIATE_TEST_SUITE_P(Table, InputBytesRead,
                         ::testing::Values(ReadCase{"nothing", 0, 100, false},
                                           ReadCase{"less than one read", 10, 1 << 20, false},
                                           ReadCase{"many reads", 300'000, 1 << 20, false},
                                           ReadCase{"exactly the limit", 200'000, 200'000, false},
                                           ReadCase{"one byte past the limit", 200'001, 200'000, true},
                                           ReadCase{"far past the limit", 1 << 20, 1000, true}),
                         nameOfRow);

TEST(InputBytesRead, ThatFailsGivesItsError)
{
    const ScratchDir dir;
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Called without a limit here, since the first read already fails; the error comes back as the
    // errno value.
    const InputBytes input = InputBytes::readAll(fd);
    ::close(fd);
    EXPECT_EQ(input.error, EISDIR);
}

} // namespace
} // namespace dumptests
