#include "CommandLine.h"
#include "Eventually.h"

#include "RowName.h"
#include "Version.h"
#include "WebServer.h"

#include <QFile>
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
        // One line saying what is wrong, one pointing at the help.
        EXPECT_TRUE(command.text.endsWith(QStringLiteral("\nTry 'vardello --help'.\n"))) << command.text.toStdString();
        EXPECT_EQ(command.text.count(u'\n'), 2) << command.text.toStdString();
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
        ParseCase{
            "unknown_option", {"--bogus"}, Action::Error, std::nullopt, 2, "vardello: unknown option '--bogus'\n"},
        ParseCase{"unknown_short_option",
                  {"-x", "roster.xml"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '-x'\n"},
        ParseCase{"toolkit_option_left_in_place",
                  {"-platform", "offscreen"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '-p'\n"},
        ParseCase{"unknown_option_beats_help",
                  {"--help", "--bogus"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '--bogus'\n"},
        ParseCase{"misspelt_option_after_the_file",
                  {"roster.xml", "--wacth"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '--wacth'\n"},
        ParseCase{"the_dumps_json_is_not_the_windows",
                  {"--json", "roster.xml"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '--json'\n"},
        ParseCase{"value_given_to_help",
                  {"--help=yes"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: option '--help' takes no value\n"},
        ParseCase{
            "two_files", {"a.xml", "b.xml"}, Action::Error, std::nullopt, 2, "vardello: extra argument 'b.xml'\n"},
        ParseCase{"three_files_name_the_second",
                  {"a.xml", "b.xml", "c.xml"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: extra argument 'b.xml'\n"},
        // The window shows one roster; only the dump watches several.
        ParseCase{"two_files_with_watch",
                  {"--watch", "a.xml", "b.xml"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: extra argument 'b.xml'\n"},
        ParseCase{"keep_is_for_the_dump_only",
                  {"--watch", "--record", "r.sqlite", "--keep", "1d", "a.xml"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: unknown option '--keep'\n"},
        ParseCase{"second_file_after_double_dash",
                  {"a.xml", "--", "--help"},
                  Action::Error,
                  std::nullopt,
                  2,
                  "vardello: extra argument '--help'\n"},
        ParseCase{"interval_without_its_value", {"roster.xml", "--interval"}, Action::Error, std::nullopt, 2,
                  "vardello: option '--interval' needs a value\n"},
        ParseCase{"a_value_missing_after_a_value_given_with_equals", {"--notify=Alena", "--interval"}, Action::Error,
                  std::nullopt, 2, "vardello: option '--interval' needs a value\n"},
        ParseCase{"prefixes_of_the_programs_options", {"--wat", "--notify-c", ">", "3", "roster.xml"}, Action::Run,
                  "roster.xml", 0, ""},
        ParseCase{"the_dumps_json_is_no_prefix_here", {"--j", "roster.xml"}, Action::Error, std::nullopt, 2,
                  "vardello: unknown option '--j'\n"},
        ParseCase{"interval_with_its_value_beside_a_bad_flag", {"--interval=5", "--watch=yes"}, Action::Error,
                  std::nullopt, 2, "vardello: option '--watch' takes no value\n"},
        ParseCase{"web_address_as_typed", {"https://127.0.0.1:8443/roster.xml"}, Action::Run,
                  "https://127.0.0.1:8443/roster.xml", 0, ""},
        ParseCase{"file_address_as_typed", {"file:///srv/roster.xml"}, Action::Run, "file:///srv/roster.xml", 0, ""},
        ParseCase{"ftp_address_refused", {"ftp://127.0.0.1/roster.xml"}, Action::Error, std::nullopt, 2,
                  "vardello: only http, https and file: addresses are opened, not ftp:\n"},
        ParseCase{"address_with_a_password_refused", {"--watch", "https://me:secret@127.0.0.1/roster.xml"},
                  Action::Error, std::nullopt, 2,
                  "vardello: an address with a user name or password in it is not opened\n"}),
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

// --record FILE names the recording the live view writes, its name's bytes as given.
struct RecordCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    std::optional<QByteArray> record;
};

void PrintTo(const RecordCase& param, std::ostream* out)
{
    *out << param.name;
}

class ParseRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(ParseRecord, NamesTheRecording)
{
    const RecordCase& param = GetParam();
    // As the program's bytes, the way main hands them on: a name need not be UTF-8.
    std::vector<std::string> arguments{"vardello"};
    arguments.insert(arguments.end(), param.arguments.begin(), param.arguments.end());
    const CommandLine command = parseCommandLine(arguments);
    EXPECT_EQ(command.action, param.action) << command.text.toStdString();
    EXPECT_EQ(command.record, param.record);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseRecord,
    testing::Values(RecordCase{"without_it", {"--watch", "roster.xml"}, Action::Run, std::nullopt},
                    RecordCase{"with_watch", {"--watch", "--record", "r.sqlite", "roster.xml"}, Action::Run,
                               QByteArray("r.sqlite")},
                    RecordCase{"the_last_one_counts", {"--record=a.sqlite", "--watch", "--record=b.sqlite"},
                               Action::Run, QByteArray("b.sqlite")},
                    // "\xe8" "ern\xfd" is "černý" in ISO 8859-2, no UTF-8.
                    RecordCase{"in_bytes_that_are_no_utf8", {"--watch", "--record", "\xe8" "ern\xfd.sqlite"},
                               Action::Run, QByteArray("\xe8" "ern\xfd.sqlite")},
                    RecordCase{"without_watch", {"--record", "r.sqlite", "roster.xml"}, Action::Error, std::nullopt}),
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
        NotifyCase{"without_a_name", {"--notify"}, Action::Error, {}, std::nullopt},
        NotifyCase{"an_empty_name", {"--notify", "", "roster.xml"}, Action::Error, {}, std::nullopt},
        NotifyCase{"an_empty_name_after_equals", {"--notify=Alena", "--notify="}, Action::Error, {}, std::nullopt},
        NotifyCase{"a_name_that_looks_like_an_option", {"--notify", "--watch"}, Action::Run, {"--watch"}, std::nullopt}),
    testsupport::nameOfRow);

// --interval sets how often the live view polls an address; it has to be a whole number of seconds.
struct IntervalCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    int interval;
};

void PrintTo(const IntervalCase& param, std::ostream* out)
{
    *out << param.name;
}

class ParseInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(ParseInterval, IsAWholeNumberOfSecondsOfAtLeastOne)
{
    const CommandLine command = parseCommandLine(programWith(GetParam().arguments));
    EXPECT_EQ(command.action, GetParam().action) << command.text.toStdString();
    if (command.action == Action::Run) {
        EXPECT_EQ(command.interval, GetParam().interval);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseInterval,
    testing::Values(IntervalCase{"default", {"--watch", "http://127.0.0.1/r.xml"}, Action::Run, 5},
                    IntervalCase{"given", {"--watch", "--interval", "1", "http://127.0.0.1/r.xml"}, Action::Run, 1},
                    IntervalCase{"with_equals", {"--interval=60"}, Action::Run, 60},
                    IntervalCase{"nought", {"--interval", "0"}, Action::Error, 0},
                    IntervalCase{"negative", {"--interval=-5"}, Action::Error, 0},
                    IntervalCase{"fraction", {"--interval", "1.5"}, Action::Error, 0},
                    IntervalCase{"not_a_number", {"--interval", "often"}, Action::Error, 0},
                    IntervalCase{"without_its_value", {"--interval"}, Action::Error, 0}),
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
         {"--help", "--version", "--watch", "--interval SECONDS", "--notify NAME", "F5", "Ctrl+O", "Ctrl+L", "Ctrl+H", "Exit status: 0",
          "2 usage error"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(part))) << part;
}

struct DisplayCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<const char*> arguments;
    bool xAsked; // whether the X display is asked at all
    bool missing;
};

void PrintTo(const DisplayCase& param, std::ostream* out)
{
    *out << param.name;
}

// The X server of these tests answers on ":0" only.
constexpr const char* kAnsweringX = ":0";

class MissingDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(MissingDisplay, IsSaidWhenNothingNamesOneOrTheXDisplayDoesNotAnswer)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
    for (const auto& [name, value] : GetParam().environment)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    QStringList asked;
    const std::optional<QString> message =
        missingDisplay(programWith(GetParam().arguments), environment, [&asked](const QString& display) {
            asked.push_back(display);
            return display == QLatin1String(kAnsweringX);
        });
    EXPECT_EQ(!asked.isEmpty(), GetParam().xAsked) << asked.join(u' ').toStdString();
    EXPECT_LE(asked.size(), 1);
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
    testing::Values(
        DisplayCase{"nothing_set", {}, {"roster.xml"}, false, true},
        DisplayCase{"x_display_that_answers", {{"DISPLAY", ":0"}}, {}, true, false},
        DisplayCase{"x_display_that_does_not_answer", {{"DISPLAY", ":7"}}, {"roster.xml"}, true, true},
        DisplayCase{"wayland_display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false, false},
        DisplayCase{
            "wayland_beside_a_dead_x_display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":7"}}, {}, false, false},
        DisplayCase{"platform_variable", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false, false},
        DisplayCase{"platform_variable_xcb_with_a_dead_display",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":7"}},
                    {},
                    true,
                    true},
        DisplayCase{"platform_variable_xcb_beside_wayland",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":7"}},
                    {},
                    true,
                    true},
        DisplayCase{"platform_variable_xcb_with_options",
                    {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":0"}},
                    {},
                    true,
                    false},
        DisplayCase{"platform_variable_xcb_without_a_display", {{"QT_QPA_PLATFORM", "xcb"}}, {}, false, true},
        DisplayCase{"platform_list_led_by_another", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, false, false},
        DisplayCase{"empty_display_is_none", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false, true},
        DisplayCase{"platform_option", {}, {"-platform", "offscreen", "roster.xml"}, false, false},
        DisplayCase{"platform_option_with_two_dashes", {}, {"--platform", "offscreen"}, false, false},
        DisplayCase{"platform_option_beats_the_variable",
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":7"}},
                    {"-platform", "xcb"},
                    true,
                    true},
        DisplayCase{"display_option_that_answers", {{"DISPLAY", ":7"}}, {"-display", ":0", "roster.xml"}, true, false},
        DisplayCase{"display_option_that_does_not_answer", {{"DISPLAY", ":0"}}, {"--display", ":7"}, true, true},
        DisplayCase{"display_option_without_a_name", {{"DISPLAY", ":0"}}, {"roster.xml", "-display"}, true, false},
        DisplayCase{"platform_option_without_a_name", {}, {"roster.xml", "-platform"}, false, true},
        DisplayCase{"platform_as_a_file_name", {}, {"--", "platform"}, false, true}),
    testsupport::nameOfRow);

// What the first reading of the command line, before the toolkit starts, sees.
struct ToolkitOptionsCase {
    const char* name;
    std::vector<const char*> arguments;
    std::vector<const char*> left;
};

void PrintTo(const ToolkitOptionsCase& param, std::ostream* out)
{
    *out << param.name;
}

class WithoutToolkitOptions : public testing::TestWithParam<ToolkitOptionsCase> {};

TEST_P(WithoutToolkitOptions, LeavesTheProgramsOwn)
{
    EXPECT_EQ(withoutToolkitOptions(programWith(GetParam().arguments)), programWith(GetParam().left));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WithoutToolkitOptions,
    testing::Values(
        ToolkitOptionsCase{"none", {"--watch", "roster.xml"}, {"--watch", "roster.xml"}},
        ToolkitOptionsCase{"platform_and_its_name", {"-platform", "offscreen", "roster.xml"}, {"roster.xml"}},
        ToolkitOptionsCase{"two_dashes", {"--style", "fusion", "--help"}, {"--help"}},
        ToolkitOptionsCase{"value_after_equals", {"-style=fusion", "-qmljsdebugger=port:1234", "a.xml"}, {"a.xml"}},
        ToolkitOptionsCase{"flags_without_a_value", {"-reverse", "-widgetcount", "a.xml"}, {"a.xml"}},
        ToolkitOptionsCase{"x11_display_option", {"-display", ":1", "-geometry", "300x200", "a.xml"}, {"a.xml"}},
        ToolkitOptionsCase{"name_without_its_value_stays", {"a.xml", "-platform"}, {"a.xml", "-platform"}},
        ToolkitOptionsCase{"after_double_dash_all_are_files", {"--", "-platform", "x"}, {"--", "-platform", "x"}},
        ToolkitOptionsCase{"unknown_stay_for_the_error", {"--bogus", "-x"}, {"--bogus", "-x"}},
        ToolkitOptionsCase{"equals_on_an_option_of_ours_stays", {"--watch=yes"}, {"--watch=yes"}}),
    testsupport::nameOfRow);

// What is answered before the toolkit starts; null where the toolkit starts
// and its own reading of the arguments answers.
struct BeforeToolkitCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* display; // DISPLAY, or null; only ":0" answers
    std::optional<int> exitCode;
    const char* textStart;
};

void PrintTo(const BeforeToolkitCase& param, std::ostream* out)
{
    *out << param.name;
}

class AnswerBeforeToolkit : public testing::TestWithParam<BeforeToolkitCase> {};

TEST_P(AnswerBeforeToolkit, IsWhatNeedsNoDisplay)
{
    QProcessEnvironment environment;
    if (GetParam().display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(GetParam().display));
    const std::optional<CommandLine> answer =
        answerBeforeToolkit(programWith(GetParam().arguments), environment,
                            [](const QString& display) { return display == QLatin1String(kAnsweringX); });
    ASSERT_EQ(answer.has_value(), GetParam().exitCode.has_value());
    if (answer) {
        EXPECT_EQ(answer->exitCode, *GetParam().exitCode);
        EXPECT_TRUE(answer->text.startsWith(QString::fromUtf8(GetParam().textStart))) << answer->text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, AnswerBeforeToolkit,
    testing::Values(
        BeforeToolkitCase{"help_with_a_display", {"-h"}, ":0", 0, "usage: vardello "},
        BeforeToolkitCase{"help_without_one", {"--help"}, nullptr, 0, "usage: vardello "},
        BeforeToolkitCase{
            "version_behind_a_toolkit_option", {"-style", "fusion", "--version"}, nullptr, 0, "vardello "},
        BeforeToolkitCase{"a_file_with_a_display", {"roster.xml"}, ":0", std::nullopt, ""},
        BeforeToolkitCase{"a_file_without_one", {"roster.xml"}, nullptr, 1, "vardello: no display"},
        BeforeToolkitCase{"a_file_on_a_display_that_does_not_answer", {"roster.xml"}, ":7", 1, "vardello: no display"},
        BeforeToolkitCase{
            "unknown_option_without_a_display", {"--bogus"}, nullptr, 2, "vardello: unknown option '--bogus'\n"},
        BeforeToolkitCase{"second_file_on_a_display_that_does_not_answer",
                          {"a.xml", "b.xml"},
                          ":7",
                          2,
                          "vardello: extra argument 'b.xml'\n"},
        BeforeToolkitCase{"toolkit_option_and_a_file_without_a_display",
                          {"-platform", "xcb", "a.xml"},
                          nullptr,
                          1,
                          "vardello: no display"},
        BeforeToolkitCase{"unknown_option_with_a_display_is_answered_before_the_toolkit",
                          {"--bogus"},
                          ":0",
                          2,
                          "vardello: unknown option '--bogus'\nTry 'vardello --help'.\n"}),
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
        RunCase{"help_after_a_toolkit_option", {"-platform", "offscreen", "--help"}, false, 0, "usage: vardello", ""},
        RunCase{
            "unknown_option", {"--bogus"}, true, 2, "", "vardello: unknown option '--bogus'\nTry 'vardello --help'.\n"},
        RunCase{"two_files", {"a.xml", "b.xml"}, true, 2, "", "vardello: extra argument 'b.xml'\n"},
        RunCase{"unknown_option_without_a_display",
                {"--bogus", "roster.xml"},
                false,
                2,
                "",
                "vardello: unknown option '--bogus'\nTry 'vardello --help'.\n"},
        RunCase{"two_files_without_a_display",
                {"a.xml", "b.xml"},
                false,
                2,
                "",
                "vardello: extra argument 'b.xml'\nTry 'vardello --help'.\n"},
        RunCase{"unknown_option_after_a_toolkit_option_without_a_display",
                {"-style", "fusion", "--bogus"},
                false,
                2,
                "",
                "vardello: unknown option '--bogus'\n"},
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

// What the program says on standard error, and how it ends, with DISPLAY set
// to `display` (null: not set) and no other display or platform.
std::pair<QByteArray, int> runWithDisplay(const char* display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {QStringLiteral("roster.xml")});
    if (!process.waitForFinished(30000))
        return {"did not end", -1};
    return {process.readAllStandardError(), process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
}

TEST(RunVardello, StartsAndStaysUpOnTheOffscreenPlatform)
{
    // The offscreen platform answers for X11 with no connection behind it; the window's class
    // must not be written there. The window, up, loads the roster it was given from the tests'
    // server and polls it again a second later: the second poll shows it shown, loaded and alive.
    testsupport::WebServer server;
    server.route("/roster.xml", [](const testsupport::WebRequest& r) {
        QFile sample(QStringLiteral(VARDELLO_SAMPLE));
        return testsupport::WebResponse::document(r, sample.open(QIODevice::ReadOnly) ? sample.readAll() : "",
                                                  "\"s\"", {});
    });
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM),
                  {"--watch", "--interval", "1", server.http("/roster.xml").toString()});
    ASSERT_TRUE(process.waitForStarted(30000));
    // A start-up that breaks ends the process before the second poll.
    testsupport::eventually(
        [&] { return server.requestsFor("/roster.xml") >= 2 || process.state() == QProcess::NotRunning; });
    EXPECT_EQ(process.state(), QProcess::Running)
        << "ended with status " << process.exitCode() << ", " << process.readAllStandardError().toStdString();
    EXPECT_GE(server.requestsFor("/roster.xml"), 2);
    process.kill();
    process.waitForFinished(30000);
}

// A load that fails says why on standard error, in the dump's line, with the box up meanwhile.
struct CauseLineCase {
    const char* name;
    const char* content; // nullptr: no file at all
    const char* why;
};

void PrintTo(const CauseLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunVardelloCause : public testing::TestWithParam<CauseLineCase> {};

TEST_P(RunVardelloCause, PrintsTheFailuresLineOnStandardError)
{
    const CauseLineCase& c = GetParam();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString path = runtime.filePath(QStringLiteral("roster.xml"));
    if (c.content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {path});
    ASSERT_TRUE(process.waitForStarted(30000));
    const QString expected = QStringLiteral("vardello: ") + path + QStringLiteral(": ") + QString::fromUtf8(c.why) +
                             QLatin1Char('\n');
    QString err;
    // The box waits for the user, so the line is the witness and the program is ended after it.
    while (!err.contains(expected) && process.waitForReadyRead(30000))
        err += QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(expected)) << err.toStdString();
    process.kill();
    process.waitForFinished(30000);
}

INSTANTIATE_TEST_SUITE_P(Program, RunVardelloCause,
                         testing::Values(CauseLineCase{"missing file", nullptr, "no such file"},
                                         CauseLineCase{"class not a number",
                                                       "<r><players><player><class>x</class></player></players></r>",
                                                       "player 1: class is not a number: \"x\""}),
                         testsupport::nameOfRow);

TEST(RunVardello, NoDisplayIsOneLineOnStandardError)
{
    const auto [err, exitCode] = runWithDisplay(nullptr);
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith('\n'));
    EXPECT_TRUE(err.contains("DISPLAY")) << err.toStdString();
    EXPECT_EQ(exitCode, 1);
}

TEST(RunVardello, DisplayThatDoesNotAnswerEndsAsNoDisplayDoes)
{
    // No X server listens on a display of that number.
    EXPECT_EQ(runWithDisplay(":65431"), runWithDisplay(nullptr));
    EXPECT_EQ(runWithDisplay("unix:65431.0"), runWithDisplay(nullptr));
}

} // namespace
