// The command-line cases both programs answer alike, run on both as a user runs them: the
// window without a display, and with one (the offscreen platform), where it answers before its
// toolkit starts all the same; and the window's usage error on a real X server, with nothing of
// the toolkit's before its two lines.

#include "DumpRun.h"
#include "RowName.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef VARDELLO_WINDOW_PROGRAM
namespace dumptests {
namespace {

// "NAME" in a row stands for the program's name.
std::string named(std::string text, const std::string& program)
{
    // Stepping on by the length of the inserted name starts the next search behind it, so a
    // program name that itself held NAME would not be expanded again and again. Text without the
    // word comes back unchanged.
    for (std::size_t at = 0; (at = text.find("NAME", at)) != std::string::npos; at += program.size())
        text.replace(at, 4, program);
    return text;
}

// The result still holds the placeholder twice, at the front and in the hint, so that one row
// serves both programs; named() fills it in at the comparison. A reason that itself held NAME in
// capitals would be rewritten there too.
std::string usageError(const std::string& why)
{
    return "NAME: " + why + "\nTry 'NAME --help'.\n";
}

// This doubles as a marker: expectAnswer() compares a row's expected output with it to decide
// between matching a beginning and matching everything. A row that wants help checked has to use
// exactly this text.
const std::string kUsageStart = "usage: NAME [OPTION]... ";
// Unlike the usage line this is the complete output, newline included, so anything printed after
// the version fails the row.
const std::string kVersion = std::string("NAME ") + kVardelloVersion + "\n";
// Zero, an empty value and a following option swallowed as the value all end in this one message.
const std::string kNotWhole = "--interval takes a whole number of seconds, at least 1";
const std::string kCountRule = "--notify-count takes one of >=, >, <=, <, == and a whole count, such as '>=' 50";
const std::string kDuration = "--notify-down takes a duration such as 90s, 10m, 1h30m or 2d";

// One command line with the answer expected from both programs. Texts are kept with NAME in them
// and are expanded once per program, so a row must not spell out either program's name.
struct SharedCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    // Standard output: exactly this, or for the help, starting with the usage line.
    std::string out;
    // Standard error, exactly.
    std::string err;
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
    // failing row would be shown as raw bytes.
    friend void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }
};

// None leaves the window with no display variable at all; Offscreen names a platform that needs no
// display server, so there the toolkit would be able to start.
enum class Display { None, Offscreen };

ProgramRun runWindow(const std::vector<std::string>& args, Display display)
{
    // The environment is settled in the hook and the arguments are passed on untouched, so a row
    // reaches the window in the same form as it reaches the dump.
    testsupport::ProgramOptions options;
    options.beforeExec = [display] {
        // The variables inherited from the session running the tests go first, or a desktop's own
        // display would decide the outcome. This has to come before the offscreen setting below,
        // which it would otherwise wipe out again.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        if (display == Display::Offscreen)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Were the toolkit to start, it would say so first.
        ::setenv("QT_DEBUG_PLUGINS", "1", 1);
    };
    return testsupport::runProgram(VARDELLO_WINDOW_PROGRAM, args, options);
}

// The program's name serves twice, to expand NAME in the expected texts and to label a failure.
// The checks are EXPECT, so one wrong answer still lets the remaining runs of the row report
// theirs.
void expectAnswer(const ProgramRun& run, const SharedCase& c, const std::string& program)
{
    EXPECT_EQ(run.exitStatus(), c.exitStatus) << program << ": " << run.err;
    // The two helps differ after the usage line, so the shared table can pin just their beginning;
    // the options listed further down are checked by EachHelp.
    if (c.out == kUsageStart)
        EXPECT_TRUE(run.out.starts_with(named(kUsageStart, program))) << program << ": " << run.out;
    else
        EXPECT_EQ(run.out, named(c.out, program)) << program;
    // Rows that succeed expect an empty text here. Together with the plugin debugging switched on
    // in runWindow(), that turns a toolkit started too early into a failure even when the answer
    // itself is right.
    EXPECT_EQ(run.err, named(c.err, program)) << program;
}

class BothPrograms : public ::testing::TestWithParam<SharedCase> {};

// Every row costs three child processes. The window goes by the same name with and without a
// display, so both runs must give identical texts.
TEST_P(BothPrograms, AnswerAlike)
{
    const SharedCase& c = GetParam();
    expectAnswer(runDump(c.args), c, "vardello-dump");
    expectAnswer(runWindow(c.args, Display::None), c, "vardello");
    expectAnswer(runWindow(c.args, Display::Offscreen), c, "vardello");
}

// The rows fix an order of precedence. A malformed option comes first: "--help --bogus" ends with
// 2. Help and version come next, ahead of checks on values and extra files: "--interval=0
// --version" ends with 0. A long option may be cut short while it stays unique, so "--v" works but
// "--notify-" fits three. The interval's limit of 2147483 seconds is 2147483000 milliseconds, the
// last whole second that fits a signed 32-bit count.
INSTANTIATE_TEST_SUITE_P(
    Table, BothPrograms,
    ::testing::Values(
        SharedCase{"help", {"--help"}, 0, kUsageStart, ""},
        SharedCase{"help by a prefix", {"--he"}, 0, kUsageStart, ""},
        SharedCase{"short help with a file", {"-h", "a.xml"}, 0, kUsageStart, ""},
        SharedCase{"help beats a second file", {"a.xml", "b.xml", "--help"}, 0, kUsageStart, ""},
        SharedCase{"version", {"--version"}, 0, kVersion, ""},
        SharedCase{"version by a prefix", {"--vers"}, 0, kVersion, ""},
        SharedCase{"version by its first letter", {"--v"}, 0, kVersion, ""},
        SharedCase{"version beats a refused value", {"--interval=0", "--version"}, 0, kVersion, ""},
        SharedCase{"unknown option", {"--wacth", "roster.xml"}, 2, "", usageError("unknown option '--wacth'")},
        SharedCase{"unknown option with a value", {"--wacth=1", "a.xml"}, 2, "", usageError("unknown option '--wacth'")},
        SharedCase{"another unknown option", {"--bogus", "roster.xml"}, 2, "", usageError("unknown option '--bogus'")},
        SharedCase{"unknown short option", {"-x", "a.xml"}, 2, "", usageError("unknown option '-x'")},
        SharedCase{"unknown short option run together with help", {"-hx"}, 2, "", usageError("unknown option '-x'")},
        SharedCase{"a fault beats help", {"--help", "--bogus"}, 2, "", usageError("unknown option '--bogus'")},
        SharedCase{"a fault beats short help", {"-h", "--bogus"}, 2, "", usageError("unknown option '--bogus'")},
        SharedCase{"a value given to help", {"--help=yes"}, 2, "", usageError("option '--help' takes no value")},
        SharedCase{"a value given to a flag", {"--watch=yes", "a.xml"}, 2, "",
                   usageError("option '--watch' takes no value")},
        SharedCase{"a value given to a flag named by a prefix", {"--wat=yes", "a.xml"}, 2, "",
                   usageError("option '--watch' takes no value")},
        SharedCase{"a value given to the version by a prefix", {"--vers=1"}, 2, "",
                   usageError("option '--version' takes no value")},
        SharedCase{"interval without its value", {"a.xml", "--interval"}, 2, "",
                   usageError("option '--interval' needs a value")},
        SharedCase{"interval by a prefix without its value", {"--watch", "a.xml", "--int"}, 2, "",
                   usageError("option '--interval' needs a value")},
        SharedCase{"interval by a prefix with equals", {"--int=0", "a.xml"}, 2, "", usageError(kNotWhole)},
        SharedCase{"interval empty after equals", {"--interval=", "a.xml"}, 2, "", usageError(kNotWhole)},
        SharedCase{"interval takes the next argument whatever it is", {"--interval", "--watch", "a.xml"}, 2, "",
                   usageError(kNotWhole)},
        SharedCase{"interval longer than a timer holds", {"--interval=99999999", "a.xml"}, 2, "",
                   usageError("--interval takes at most 2147483 seconds")},
        SharedCase{"second file", {"a.xml", "b.xml"}, 2, "", usageError("extra argument 'b.xml'")},
        SharedCase{"record without watch", {"--record", "r.sqlite", "a.xml"}, 2, "",
                   usageError("--record needs --watch: only a watch has loads to record")},
        SharedCase{"record without its file", {"--watch", "a.xml", "--record"}, 2, "",
                   usageError("option '--record' needs a value")},
        SharedCase{"record into an empty name", {"--watch", "--record=", "a.xml"}, 2, "",
                   usageError("--record takes a file's name, not an empty one")},
        SharedCase{"second file after the double dash", {"a.xml", "--", "--help"}, 2, "",
                   usageError("extra argument '--help'")},
        SharedCase{"options after the double dash are files", {"--", "--watch", "--json"}, 2, "",
                   usageError("extra argument '--json'")},
        SharedCase{"a dash is a file", {"-", "b.xml"}, 2, "", usageError("extra argument 'b.xml'")},
        // "\xe8" "ern\xfd.xml" is "černý.xml" in ISO 8859-2, no UTF-8: quoted as it was given.
        SharedCase{"a second file in bytes that are no UTF-8", {"a.xml", "\xe8" "ern\xfd.xml"}, 2, "",
                   usageError("extra argument '\xe8" "ern\xfd.xml'")},
        SharedCase{"refused address", {"ftp://127.0.0.1/r.xml"}, 2, "",
                   usageError("only http, https and file: addresses are opened, not ftp:")},
        SharedCase{"address with a password", {"--watch", "http://u:p@127.0.0.1/r.xml"}, 2, "",
                   usageError("an address with a user name or password in it is not opened")},
        SharedCase{"count rule missing its second value", {"a.xml", "--notify-count", ">="}, 2, "",
                   usageError("option '--notify-count' needs 2 values")},
        SharedCase{"count rule with an operator the wrong way round", {"--notify-count", "=>", "3", "a.xml"}, 2, "",
                   usageError(kCountRule)},
        SharedCase{"count rule with a fraction", {"--notify-count", ">=", "2.5", "a.xml"}, 2, "",
                   usageError(kCountRule)},
        SharedCase{"count rule whose count is the next option", {"--notify-count", "<", "--watch", "a.xml"}, 2, "",
                   usageError(kCountRule)},
        SharedCase{"down for nought", {"--notify-down=0s", "a.xml"}, 2, "", usageError(kDuration)},
        SharedCase{"down as a bare number", {"--notify-down", "10", "a.xml"}, 2, "", usageError(kDuration)},
        SharedCase{"down with units smallest first", {"--notify-down", "30s1m", "a.xml"}, 2, "", usageError(kDuration)},
        SharedCase{"a prefix of the three notices", {"--notify-", "a.xml"}, 2, "",
                   usageError("option '--notify-' is ambiguous: it could be '--notify-full', '--notify-count' or "
                              "'--notify-down'")},
        SharedCase{"an empty glob", {"--notify=", "a.xml"}, 2, "",
                   usageError("--notify takes a player's name, not an empty one")}),
    testsupport::nameOfRow);

// Each help lists the program's own options and none of the other's.
struct HelpCase {
    const char* name;
    // Sought as a piece of the whole help. The leading newline and indent tie it to the start of
    // an entry, so a mention of the option inside another description doesn't count.
    std::string line;
    // False is a demand as well: the line must then be absent from the window's help.
    bool window;
    bool dump;
    friend void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.name; }
};

class EachHelp : public ::testing::TestWithParam<HelpCase> {};

// Both helps are fetched afresh for each row, so a row stands by itself when run through a filter.
TEST_P(EachHelp, ListsTheProgramsOwnOptions)
{
    const ProgramRun dump = runDump({"--help"});
    const ProgramRun window = runWindow({"--help"}, Display::None);
    // These must stop the test: a program that failed and printed nothing would otherwise satisfy
    // every row that expects a line to be absent.
    ASSERT_EQ(dump.exitStatus(), 0);
    ASSERT_EQ(window.exitStatus(), 0);
    // Comparing the search result with the flag checks presence and absence in one go. For
    // quiet-hours the window has to yield true and the dump false.
    EXPECT_EQ(window.out.find(GetParam().line) != std::string::npos, GetParam().window) << window.out;
    EXPECT_EQ(dump.out.find(GetParam().line) != std::string::npos, GetParam().dump) << dump.out;
}

// What follows the option's name keeps similar ones apart: "--notify NAME" cannot match the entry
// for "--notify-count", nor "--json " a longer name beginning with json.
INSTANTIATE_TEST_SUITE_P(
    Table, EachHelp,
    ::testing::Values(HelpCase{"help", "\n  -h, --help     print this help and exit\n", true, true},
                      HelpCase{"version", "\n      --version  print the version and exit\n", true, true},
                      HelpCase{"watch", "\n      --watch    follow FILE: load it again whenever it changes\n", true,
                               true},
                      HelpCase{"interval", "\n      --interval SECONDS\n                 while following", true, true},
                      HelpCase{"json", "\n      --json ", false, true},
                      HelpCase{"notify", "\n      --notify NAME\n", true, true},
                      HelpCase{"notify-count", "\n      --notify-count OP N\n", true, true},
                      HelpCase{"notify-down", "\n      --notify-down DURATION\n", true, true},
                      HelpCase{"quiet-hours", "\n      --quiet-hours HH:MM-HH:MM\n", true, false},
                      HelpCase{"until-notified", "\n      --until-notified\n", false, true},
                      HelpCase{"metrics", "\n      --metrics [HOST:]PORT\n", false, true},
                      HelpCase{"metrics-players", "\n      --metrics-players\n", false, true},
                      HelpCase{"record", "\n      --record FILE\n", true, true},
                      HelpCase{"keep", "\n      --keep DURATION\n", false, true}),
    testsupport::nameOfRow);

// On an X server the toolkit would start and talk before the window's own command line is read;
// the usage error comes first, and alone.
TEST(WindowOnAnXServer, SaysAUsageErrorInItsTwoLinesAlone)
{
    testsupport::ProgramOptions options;
    // No platform is named here, unlike in the offscreen runs, so the toolkit would go by the
    // DISPLAY that xvfb-run provides.
    options.beforeExec = [] {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        ::setenv("QT_DEBUG_PLUGINS", "1", 1);
    };
    // With sh -c the argument after the script becomes $0, so the program's path needs no quoting
    // inside the script even if it holds spaces. The exec puts xvfb-run in the shell's place, and
    // -a lets it pick a free server number. There is no skip: xvfb-run has to be installed.
    const ProgramRun run = testsupport::runProgram(
        "/bin/sh", {"-c", "exec xvfb-run -a \"$0\" --wacth roster.xml", VARDELLO_WINDOW_PROGRAM}, options);
    // xvfb-run hands on the status of the command it ran, so this 2 is the window's own.
    EXPECT_EQ(run.exitStatus(), 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vardello: unknown option '--wacth'\nTry 'vardello --help'.\n");
}

} // namespace
} // namespace dumptests
#endif
