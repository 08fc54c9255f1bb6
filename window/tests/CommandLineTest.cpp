#include "CommandLine.h"

#include "RowName.h"
#include "Version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// Failures name the action, not its number.
void PrintTo(CommandLine::Action action, std::ostream* out)
{
    const char* names[] = {"Run", "Help", "Version", "Error"};
    *out << names[static_cast<int>(action)];
}

namespace {

using Action = CommandLine::Action;

// An empty start matches any text, the null one included.
bool beginsWith(const QString& text, const char* start)
{
    return *start == '\0' || text.startsWith(QString::fromUtf8(start));
}

QStringList programWith(const std::vector<const char*>& arguments)
{
    QStringList list{QStringLiteral("vardello")};
    for (const char* argument : arguments)
        list.push_back(QString::fromUtf8(argument));
    return list;
}

// A table's file as the parse gives it back.
std::optional<QString> fileOf(std::optional<const char*> file)
{
    return file ? std::optional<QString>(QString::fromUtf8(*file)) : std::nullopt;
}

struct ParseCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    std::optional<const char*> file;
    int exitCode;
    const char* textStart; // "" for no text
};

void PrintTo(const ParseCase& param, std::ostream* out)
{
    *out << param.name;
}

class ParseCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, GivesTheActionFileAndText)
{
    const ParseCase& param = GetParam();
    const CommandLine command = parseCommandLine(programWith(param.arguments));
    EXPECT_EQ(command.action, param.action);
    EXPECT_EQ(command.file, fileOf(param.file));
    if (param.action != Action::Run) {
        EXPECT_EQ(command.exitCode, param.exitCode);
    }
    EXPECT_TRUE(beginsWith(command.text, param.textStart)) << command.text.toStdString();
    EXPECT_EQ(command.text.isEmpty(), *param.textStart == '\0');
    if (param.action == Action::Error) {
        EXPECT_TRUE(command.text.contains(QStringLiteral("\nusage: vardello"))) << command.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLine,
    testing::Values(
        ParseCase{"no_argument", {}, Action::Run, std::nullopt, 0, ""},
        ParseCase{"a_file", {"/srv/game/roster.xml"}, Action::Run, "/srv/game/roster.xml", 0, ""},
        ParseCase{"relative_file_stays_as_typed", {"data/../roster.xml"}, Action::Run, "data/../roster.xml", 0, ""},
        ParseCase{"file_with_diacritics", {"hráči – Žďár.xml"}, Action::Run, "hráči – Žďár.xml", 0, ""},
        ParseCase{"empty_file_name_is_a_file", {""}, Action::Run, "", 0, ""},
        ParseCase{"dash_file_after_double_dash", {"--", "-roster.xml"}, Action::Run, "-roster.xml", 0, ""},
        ParseCase{"help", {"--help"}, Action::Help, std::nullopt, 0, "usage: vardello [OPTION]... [FILE]\n"},
        ParseCase{"short_help", {"-h"}, Action::Help, std::nullopt, 0, "usage: vardello"},
        ParseCase{"help_with_a_file", {"roster.xml", "--help"}, Action::Help, std::nullopt, 0, "usage: vardello"},
        ParseCase{"help_before_version", {"--version", "--help"}, Action::Help, std::nullopt, 0, "usage:"},
        ParseCase{"version", {"--version"}, Action::Version, std::nullopt, 0, "vardello "},
        ParseCase{"unknown_option", {"--bogus"}, Action::Error, std::nullopt, 2,
                  "vardello: unknown option '--bogus'\n"},
        ParseCase{"unknown_short_option", {"-x", "roster.xml"}, Action::Error, std::nullopt, 2,
                  "vardello: unknown option '-x'\n"},
        ParseCase{"toolkit_option_left_in_place", {"-platform", "offscreen"}, Action::Error, std::nullopt, 2,
                  "vardello: unknown option '-p'\n"},
        ParseCase{"unknown_option_beats_help", {"--help", "--bogus"}, Action::Error, std::nullopt, 2,
                  "vardello: unknown option '--bogus'\n"},
        ParseCase{"value_given_to_help", {"--help=yes"}, Action::Error, std::nullopt, 2, "vardello: "},
        ParseCase{"two_files", {"a.xml", "b.xml"}, Action::Error, std::nullopt, 2,
                  "vardello: more than one file given\n"}),
    testsupport::nameOfRow);

// --watch asks for the live view from the start, with a file or without.
struct WatchCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    bool watch;
    std::optional<const char*> file;
};

void PrintTo(const WatchCase& param, std::ostream* out)
{
    *out << param.name;
}

class ParseWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(ParseWatch, SetsTheLiveViewAndKeepsTheFile)
{
    const WatchCase& param = GetParam();
    const CommandLine command = parseCommandLine(programWith(param.arguments));
    EXPECT_EQ(command.action, param.action);
    EXPECT_EQ(command.watch, param.watch);
    EXPECT_EQ(command.file, fileOf(param.file));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseWatch,
    testing::Values(WatchCase{"without_it", {"roster.xml"}, Action::Run, false, "roster.xml"},
                    WatchCase{"alone", {"--watch"}, Action::Run, true, std::nullopt},
                    WatchCase{"before_the_file", {"--watch", "roster.xml"}, Action::Run, true, "roster.xml"},
                    WatchCase{"after_the_file", {"roster.xml", "--watch"}, Action::Run, true, "roster.xml"},
                    WatchCase{"twice", {"--watch", "--watch"}, Action::Run, true, std::nullopt},
                    WatchCase{"after_double_dash_is_a_file", {"--", "--watch"}, Action::Run, false, "--watch"},
                    WatchCase{"with_a_value", {"--watch=yes"}, Action::Error, false, std::nullopt},
                    WatchCase{"help_wins", {"--watch", "--help"}, Action::Help, false, std::nullopt}),
    testsupport::nameOfRow);

// --notify NAME names a player to be told about, as often as it is given.
struct NotifyCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    std::vector<const char*> notify;
    std::optional<const char*> file;
};

void PrintTo(const NotifyCase& param, std::ostream* out)
{
    *out << param.name;
}

class ParseNotify : public testing::TestWithParam<NotifyCase> {};

TEST_P(ParseNotify, GivesTheWatchedNamesInOrder)
{
    const NotifyCase& param = GetParam();
    const CommandLine command = parseCommandLine(programWith(param.arguments));
    EXPECT_EQ(command.action, param.action);
    QStringList expected;
    for (const char* name : param.notify)
        expected.push_back(QString::fromUtf8(name));
    EXPECT_EQ(command.notify, expected);
    EXPECT_EQ(command.file, fileOf(param.file));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseNotify,
    testing::Values(
        NotifyCase{"without_it", {"--watch"}, Action::Run, {}, std::nullopt},
        NotifyCase{"one_name", {"--notify", "Alena", "--watch", "roster.xml"}, Action::Run, {"Alena"}, "roster.xml"},
        NotifyCase{"repeated", {"--notify", "Alena", "roster.xml", "--notify", "Bohdan"}, Action::Run,
                   {"Alena", "Bohdan"}, "roster.xml"},
        NotifyCase{"with_an_equals_sign", {"--notify=Šárka Nová"}, Action::Run, {"Šárka Nová"}, std::nullopt},
        NotifyCase{"a_name_that_looks_like_a_file", {"--notify", "roster.xml"}, Action::Run, {"roster.xml"},
                   std::nullopt},
        NotifyCase{"a_name_starting_with_a_dash", {"--notify=-Ota-"}, Action::Run, {"-Ota-"}, std::nullopt},
        NotifyCase{"after_double_dash_is_a_file", {"--", "--notify"}, Action::Run, {}, "--notify"},
        NotifyCase{"without_a_name", {"--notify"}, Action::Error, {}, std::nullopt}),
    testsupport::nameOfRow);

TEST(ParseCommandLine, VersionIsTheProjectsOnOneLine)
{
    const CommandLine command = parseCommandLine(programWith({"--version"}));
    EXPECT_EQ(command.text, QStringLiteral("vardello ") + QString::fromUtf8(kVardelloVersion) + u'\n');
    EXPECT_FALSE(QString::fromUtf8(kVardelloVersion).isEmpty());
}

TEST(ParseCommandLine, UsageNamesEveryOptionAndTheExitStatuses)
{
    const QString usage = parseCommandLine(programWith({"--help"})).text;
    for (const char* part :
         {"--help", "--version", "--watch", "--notify NAME", "F5", "Ctrl+O", "Ctrl+L", "Ctrl+H", "Exit status: 0",
          "2 usage error"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(part))) << part;
}

struct DisplayCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<const char*> arguments;
    bool missing;
};

void PrintTo(const DisplayCase& param, std::ostream* out)
{
    *out << param.name;
}

class MissingDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(MissingDisplay, IsSaidOnlyWhenNothingNamesOne)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
    for (const auto& [name, value] : GetParam().environment)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    const std::optional<QString> message = missingDisplay(programWith(GetParam().arguments), environment);
    ASSERT_EQ(message.has_value(), GetParam().missing);
    if (message) {
        EXPECT_TRUE(message->startsWith(QStringLiteral("vardello: no display")));
        EXPECT_TRUE(message->contains(QStringLiteral("xvfb-run vardello FILE")));
        EXPECT_EQ(message->count(u'\n'), 1);
        EXPECT_TRUE(message->endsWith(u'\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, MissingDisplay,
    testing::Values(DisplayCase{"nothing_set", {}, {"roster.xml"}, true},
                    DisplayCase{"x_display", {{"DISPLAY", ":0"}}, {}, false},
                    DisplayCase{"wayland_display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
                    DisplayCase{"platform_variable", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
                    DisplayCase{"empty_display_is_none", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
                    DisplayCase{"platform_option", {}, {"-platform", "offscreen", "roster.xml"}, false},
                    DisplayCase{"platform_option_with_two_dashes", {}, {"--platform", "xcb"}, false},
                    DisplayCase{"platform_option_without_a_name", {}, {"roster.xml", "-platform"}, true},
                    DisplayCase{"platform_as_a_file_name", {}, {"--", "platform"}, true}),
    testsupport::nameOfRow);

// The built program, run as a user would: what it prints and how it ends.
struct RunCase {
    const char* name;
    std::vector<const char*> arguments;
    bool withDisplay; // false: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    int exitCode;
    const char* stdoutStart; // "" for nothing on standard output
    const char* stderrPart;  // "" for nothing on standard error
};

void PrintTo(const RunCase& param, std::ostream* out)
{
    *out << param.name;
}

class RunVardello : public testing::TestWithParam<RunCase> {};

TEST_P(RunVardello, PrintsAndExitsAsTheArgumentsAsk)
{
    const RunCase& param = GetParam();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (param.withDisplay)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess process;
    process.setProcessEnvironment(environment);
    QStringList arguments;
    for (const char* argument : param.arguments)
        arguments.push_back(QString::fromUtf8(argument));
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), param.exitCode);
    EXPECT_TRUE(beginsWith(out, param.stdoutStart)) << out.toStdString();
    EXPECT_EQ(out.isEmpty(), *param.stdoutStart == '\0') << out.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(param.stderrPart))) << err.toStdString();
    EXPECT_EQ(err.isEmpty(), *param.stderrPart == '\0') << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Program, RunVardello,
    testing::Values(
        RunCase{"help", {"--help"}, true, 0, "usage: vardello [OPTION]... [FILE]\n", ""},
        RunCase{"version", {"--version"}, true, 0, "vardello ", ""},
        RunCase{"help_without_a_display", {"--help"}, false, 0, "usage: vardello", ""},
        RunCase{"version_without_a_display", {"--version"}, false, 0, "vardello ", ""},
        RunCase{"help_after_a_toolkit_option", {"-platform", "offscreen", "--help"}, false, 0, "usage: vardello",
                ""},
        RunCase{"unknown_option", {"--bogus"}, true, 2, "", "vardello: unknown option '--bogus'\nusage: vardello"},
        RunCase{"two_files", {"a.xml", "b.xml"}, true, 2, "", "vardello: more than one file given\n"},
        RunCase{"no_display_with_a_file", {"roster.xml"}, false, 1, "", "vardello: no display"},
        RunCase{"no_display_and_no_argument", {}, false, 1, "", "xvfb-run vardello FILE"}),
    testsupport::nameOfRow);

TEST(RunVardello, VersionLineIsExact)
{
    QProcess process;
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("vardello ") + kVardelloVersion + '\n');
}

TEST(RunVardello, NoDisplayIsOneLineOnStandardError)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {QStringLiteral("roster.xml")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith('\n'));
    EXPECT_TRUE(err.contains("DISPLAY")) << err.toStdString();
    EXPECT_NE(process.exitCode(), 0);
}

} // namespace
