// What vardello-dump makes of its command line: the answers that need no roster,
// the usage errors and their lines, a file name taken as it was given, "-" for
// standard input, and the help's lines it shares with the window's program (the
// cases both programs answer alike are one table, in SharedCommandLineTest.cpp).

#include "DumpCommandLine.h"
#include "DumpRun.h"
#include "RowName.h"
#include "Version.h"
#include "WatchedDump.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dumptests {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    // When set, standard output must be exactly this; otherwise it must start with the usage.
    std::optional<std::string> out;
    // Standard error, exactly: nothing but for a load that failed.
    std::string err;
    friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

class DumpAnswers : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DumpAnswers, WithTheRightOutputAndStatus)
{
    const CommandLineCase& c = GetParam();
    const ProgramRun run = runDump(c.args);
    EXPECT_EQ(run.exitStatus(), c.exitStatus) << run.err;
    if (c.out)
        EXPECT_EQ(run.out, *c.out);
    else
        EXPECT_TRUE(run.out.starts_with("usage: vardello-dump [OPTION]... FILE\n")) << run.out;
    EXPECT_EQ(run.err, c.err);
}

const std::string kVersionLine = std::string("vardello-dump ") + kVardelloVersion + "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DumpAnswers,
    ::testing::Values(
        CommandLineCase{"help", {"--help"}, 0, std::nullopt, ""},
        CommandLineCase{"short help", {"-h"}, 0, std::nullopt, ""},
        CommandLineCase{"help with a file and other options", {"--json", VARDELLO_SAMPLE, "--help"}, 0, std::nullopt, ""},
        CommandLineCase{"version", {"--version"}, 0, kVersionLine, ""},
        CommandLineCase{"version with a file", {VARDELLO_SAMPLE, "--version", "--watch"}, 0, kVersionLine, ""},
        // After "--" every argument is a file, so this is a roster named "--json" that isn't there.
        CommandLineCase{"an option's name after the double dash is a file",
                        {"--", "--json"},
                        1,
                        "Message: Nepodařilo se načíst online hráče!\n",
                        "vardello-dump: --json: no such file\n"}),
    testsupport::nameOfRow);

const std::string kSample = VARDELLO_SAMPLE;

// A usage error prints nothing on standard output and two lines on standard
// error: what is wrong, naming the argument, and where the help is.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string why;
    friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

class DumpUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(DumpUsage, IsAnErrorWithNothingOnStandardOutput)
{
    const ProgramRun run = runDump(GetParam().args);
    EXPECT_EQ(run.exitStatus(), 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vardello-dump: " + GetParam().why + "\nTry 'vardello-dump --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumpUsage,
    ::testing::Values(
        UsageCase{"no argument", {}, "no file given"}, UsageCase{"json without a file", {"--json"}, "no file given"},
        UsageCase{"unknown long option", {"--xml", kSample}, "unknown option '--xml'"},
        UsageCase{"unknown short option", {"-j", kSample}, "unknown option '-j'"},
        UsageCase{"option after the file", {kSample, "--jsn"}, "unknown option '--jsn'"},
        UsageCase{"two files", {kSample, "second.xml"}, "extra argument 'second.xml'"},
        UsageCase{"three files name the second", {"a.xml", "b.xml", "c.xml"}, "extra argument 'b.xml'"},
        UsageCase{"watch without a file", {"--watch"}, "no file given"},
        UsageCase{"json and watch without a file", {"--json", "--watch"}, "no file given"},
        UsageCase{"unknown option after watch", {"--watch", kSample, "--wacth"}, "unknown option '--wacth'"},
        UsageCase{"a value given to a flag", {"--json=yes", kSample}, "option '--json' takes no value"},
        UsageCase{"record without watch", {"--record", "r.sqlite", kSample},
                  "--record needs --watch: only a watch has loads to record"},
        UsageCase{"keep without watch", {"--keep", "90d", kSample},
                  "--keep needs --record: it drops the old part of a recording"},
        UsageCase{"keep without record", {"--watch", "--keep", "90d", kSample},
                  "--keep needs --record: it drops the old part of a recording"},
        UsageCase{"keep of nothing", {"--watch", "--record", "r.sqlite", "--keep", "0d", kSample},
                  "--keep takes a duration such as 90d, 12h or 1h30m"},
        UsageCase{"keep without a unit", {"--watch", "--record", "r.sqlite", "--keep", "90", kSample},
                  "--keep takes a duration such as 90d, 12h or 1h30m"},
        UsageCase{"keep with a trailing space", {"--watch", "--record", "r.sqlite", "--keep=12h ", kSample},
                  "--keep takes a duration such as 90d, 12h or 1h30m"},
        UsageCase{"keep without its value", {"--watch", "--record", "r.sqlite", kSample, "--keep"},
                  "option '--keep' needs a value"},
        UsageCase{"standard input among watched rosters", {"--watch", kSample, "-"},
                  "--watch cannot follow standard input ('-')"},
        UsageCase{"a refused address among watched rosters", {"--watch", kSample, "ftp://127.0.0.1/r.xml"},
                  "only http, https and file: addresses are opened, not ftp:"},
        UsageCase{"an unknown option wins over help", {"--help", "--xml"}, "unknown option '--xml'"},
        UsageCase{"standard input with watch", {"--watch", "-"}, "--watch cannot follow standard input ('-')"},
        UsageCase{"standard input with watch after the double dash",
                  {"--watch", "--", "-"},
                  "--watch cannot follow standard input ('-')"},
        UsageCase{"standard input and a file", {"-", kSample}, "extra argument '" + kSample + "'"},
        UsageCase{"interval of nought", {"--watch", "--interval", "0", kSample},
                  "--interval takes a whole number of seconds, at least 1"},
        UsageCase{"interval not a whole number", {"--interval=1.5", kSample},
                  "--interval takes a whole number of seconds, at least 1"},
        UsageCase{"interval without its value", {kSample, "--interval"}, "option '--interval' needs a value"},
        UsageCase{"interval with its value beside a bad flag", {"--interval=5", "--json=yes", kSample},
                  "option '--json' takes no value"},
        UsageCase{"ftp address", {"ftp://127.0.0.1/roster.xml"},
                  "only http, https and file: addresses are opened, not ftp:"},
        UsageCase{"address with a password", {"--watch", "http://user:secret@127.0.0.1/roster.xml"},
                  "an address with a user name or password in it is not opened"},
        UsageCase{"file address of another machine", {"file://server/roster.xml"},
                  "a file: address on another machine is not opened"},
        UsageCase{"notify without watch", {"--notify", "Ota", kSample}, "--notify needs --watch"},
        UsageCase{"a prefix of notify is every notice", {"--no", kSample},
                  "option '--no' is ambiguous: it could be '--notify', '--notify-full', '--notify-count' or "
                  "'--notify-down'"},
        UsageCase{"count rule without watch", {kSample, "--notify-count", ">=", "3"}, "--notify-count needs --watch"},
        UsageCase{"metrics without watch", {"--metrics", "9464", kSample}, "--metrics needs --watch"},
        UsageCase{"metrics players without metrics", {"--watch", "--metrics-players", kSample},
                  "--metrics-players needs --metrics"},
        UsageCase{"until notified without a notice", {"--watch", "--until-notified", kSample},
                  "--until-notified needs a notice: --notify, --notify-full, --notify-count or --notify-down"},
        UsageCase{"until notified without watch", {"--until-notified", "--notify-full", kSample},
                  "--until-notified needs --watch"},
        UsageCase{"metrics on a host name", {"--watch", "--metrics", "example.org:9464", kSample},
                  "--metrics takes [HOST:]PORT: not an IP address: \"example.org\""},
        UsageCase{"metrics on no port", {"--watch", "--metrics=127.0.0.1:", kSample},
                  "--metrics takes [HOST:]PORT: no port"},
        UsageCase{"metrics on a port beyond 16 bits", {"--watch", "--metrics", "65536", kSample},
                  "--metrics takes [HOST:]PORT: the port is beyond 65535: 65536"},
        UsageCase{"quiet hours are the window's", {"--watch", "--quiet-hours", "22:00-07:00", kSample},
                  "unknown option '--quiet-hours'"}),
    testsupport::nameOfRow);

std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// What the parse hands the program for the arguments that ask for a dump.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    bool fromStdin;
    bool json;
    bool watch;
    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

class DumpParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DumpParse, GivesTheFileAndTheFlags)
{
    std::vector<std::string> args{"vardello-dump"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::vector<char*> argv = argvOf(args);
    const ::DumpCommandLine line = ::DumpCommandLine::parse(static_cast<int>(args.size()), argv.data());
    ASSERT_EQ(line.action, ::DumpCommandLine::Action::Dump) << line.error;
    EXPECT_EQ(line.file, GetParam().file);
    EXPECT_EQ(line.fromStdin, GetParam().fromStdin);
    EXPECT_EQ(line.json, GetParam().json);
    EXPECT_EQ(line.watch, GetParam().watch);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumpParse,
    ::testing::Values(
        ParseCase{"a file", {"roster.xml"}, "roster.xml", false, false, false},
        ParseCase{
            "json and watch around the file", {"--json", "roster.xml", "--watch"}, "roster.xml", false, true, true},
        ParseCase{"dash is standard input", {"-"}, "-", true, false, false},
        ParseCase{"dash with json", {"-", "--json"}, "-", true, true, false},
        ParseCase{"dash after the double dash is standard input still", {"--", "-"}, "-", true, false, false},
        ParseCase{"a file called dash is given with its folder", {"./-"}, "./-", false, false, false},
        ParseCase{"a name that starts with a dash after the double dash",
                  {"--", "-roster.xml"},
                  "-roster.xml",
                  false,
                  false,
                  false}),
    testsupport::nameOfRow);

// What a watch is handed: every roster as given, in order, and the recording's options.
struct WatchCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> rosters;
    std::optional<std::string> record;
    std::optional<std::chrono::milliseconds> keep;
    friend void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWatchParse : public ::testing::TestWithParam<WatchCase> {};

TEST_P(DumpWatchParse, GivesTheRostersAndTheRecording)
{
    std::vector<std::string> args{"vardello-dump"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::vector<char*> argv = argvOf(args);
    const ::DumpCommandLine line = ::DumpCommandLine::parse(static_cast<int>(args.size()), argv.data());
    ASSERT_EQ(line.action, ::DumpCommandLine::Action::Dump) << line.error;
    std::vector<std::string> names;
    for (const auto& roster : line.rosters)
        names.push_back(roster.name);
    EXPECT_EQ(names, GetParam().rosters);
    EXPECT_EQ(line.file, GetParam().rosters.front());
    EXPECT_EQ(line.record, GetParam().record);
    EXPECT_EQ(line.keep, GetParam().keep);
}

using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, DumpWatchParse,
    ::testing::Values(
        WatchCase{"one roster", {"--watch", "a.xml"}, {"a.xml"}, std::nullopt, std::nullopt},
        WatchCase{"several rosters in the order given",
                  {"--watch", "b.xml", "http://127.0.0.1:9/r.xml", "a.xml"},
                  {"b.xml", "http://127.0.0.1:9/r.xml", "a.xml"},
                  std::nullopt,
                  std::nullopt},
        WatchCase{"the same roster twice is followed twice", {"--watch", "a.xml", "a.xml"}, {"a.xml", "a.xml"},
                  std::nullopt, std::nullopt},
        WatchCase{"a recording", {"--watch", "--record", "r.sqlite", "a.xml"}, {"a.xml"}, "r.sqlite", std::nullopt},
        WatchCase{"a recording kept for days and hours",
                  {"--watch", "--record=r.sqlite", "--keep=1d12h", "a.xml", "b.xml"},
                  {"a.xml", "b.xml"},
                  "r.sqlite",
                  36h},
        WatchCase{"the last keep counts", {"--watch", "--record", "r", "--keep", "0d", "--keep", "90d", "a.xml"},
                  {"a.xml"}, "r", 90 * 24h},
        // "\xe8" "ern\xfd.sqlite" is "černý.sqlite" in ISO 8859-2: a name is its bytes.
        WatchCase{"a recording's name in bytes that are no UTF-8",
                  {"--watch", "--record", "\xe8" "ern\xfd.sqlite", "a.xml"},
                  {"a.xml"},
                  "\xe8" "ern\xfd.sqlite",
                  std::nullopt}),
    testsupport::nameOfRow);

#ifdef VARDELLO_WINDOW_PROGRAM
ProgramRun runWindowProgram(const std::vector<std::string>& args)
{
    testsupport::ProgramOptions options;
    // Without a display it answers all of these before its toolkit starts.
    options.beforeExec = [] {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
    };
    return testsupport::runProgram(VARDELLO_WINDOW_PROGRAM, args, options);
}

// Both helps start with the usage line and the same lines for the options both take.
TEST(SharedSpelling, HelpIsWordedAlike)
{
    for (const char* help : {"-h", "--help"}) {
        const ProgramRun dump = runDump({help});
        const ProgramRun window = runWindowProgram({help});
        ASSERT_EQ(dump.exitStatus(), 0) << help;
        ASSERT_EQ(window.exitStatus(), 0) << help;
        EXPECT_TRUE(dump.out.starts_with("usage: vardello-dump [OPTION]... FILE\n")) << dump.out;
        EXPECT_TRUE(window.out.starts_with("usage: vardello [OPTION]... [FILE]\n")) << window.out;
        for (const char* line :
             {"\n  -h, --help     print this help and exit\n", "\n      --version  print the version and exit\n",
              "\n      --watch    follow FILE: ", "\nExit status: 0 ", "2 usage error"}) {
            EXPECT_NE(dump.out.find(line), std::string::npos) << line;
            EXPECT_NE(window.out.find(line), std::string::npos) << line;
        }
    }
}
#endif

TEST(DumpFileName, ThatIsNotUtf8OpensTheFileOfThoseBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // "černý.xml" in ISO 8859-2: bytes that are no UTF-8. The shell passes them on as they are.
    const QString script = QStringLiteral(
        "name=$(printf '\\350ern\\375.xml') && "
        "printf '<r><servername>S</servername><players><player><name>A</name><race>1</race><class>1</class>"
        "</player></players></r>' > \"$name\" && exec \"$0\" \"$name\"");
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start("/bin/sh", {"-c", script, VARDELLO_DUMP});
    ASSERT_TRUE(process.waitForFinished(kPatience));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "Label1: Název Serveru: S\n"
              "Row: A | Level:  | Zona:  | Mapa:  | Honor:  | class picture 0 | race picture 0\n");
}

} // namespace
} // namespace dumptests
