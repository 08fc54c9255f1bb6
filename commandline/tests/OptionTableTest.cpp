// How a command line is read against a table of options: the long names and their prefixes, the
// values (one, two, after '=' or in the next arguments), options that repeat, several arguments,
// short options, "--" and "-", which fault is said, and the help's lines. The table here holds
// options of the kinds later features will want; the programs' own options are checked in the
// dump's and the window's tests, against the programs themselves.

#include "OptionTable.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace commandline {
namespace {

// Reads two values without asking how many there are. That holds because its row's valueNames, "OP
// N", make the parser collect both before the check is called.
std::optional<std::string> checkComparison(std::span<const std::string> values)
{
    const std::string& op = values[0];
    const std::string& count = values[1];
    // The empty text is tested apart, since find_first_not_of() finds nothing wrong in it and
    // would let it pass as digits.
    const bool digits = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos;
    if ((op != "<" && op != "=" && op != ">") || !digits)
        return "--notify-count takes <, = or > and a count";
    return std::nullopt;
}

// Shared by "notify", which is repeatable, and "since", which is not. The same refusal therefore
// shows both rules of judging: for "notify" an empty value is refused in any occurrence, for
// "since" only in the last.
std::optional<std::string> checkNotEmpty(std::span<const std::string> values)
{
    if (values.front().empty())
        return "an empty value";
    return std::nullopt;
}

// The names are chosen for how they begin. "notify" is the whole beginning of "notify-count";
// "since" and "sessions" share an 's', but only Dump has the second; "csv", "counts" and "compact"
// share a 'c' and give three candidates. "output" is the one short option that takes a value.
// Renaming or moving a row changes the expected errors, which list candidates in this order.
constexpr Option kFixture[] = {
    {.name = "help", .shortName = 'h', .help = "print this help and exit"},
    {.name = "version", .help = "print the version and exit"},
    {.name = "notify", .valueNames = "NAME", .repeatable = true, .programs = Window, .help = "tell", .check = checkNotEmpty},
    {.name = "notify-count", .valueNames = "OP N", .programs = Window, .help = "tell by count", .check = checkComparison},
    {.name = "since", .valueNames = "WHEN", .help = "from WHEN on\nWHEN is a time", .check = checkNotEmpty},
    {.name = "sessions", .programs = Dump, .help = "print the sessions"},
    {.name = "csv", .programs = Dump, .help = "print CSV"},
    {.name = "counts", .programs = Dump, .help = "print the counts"},
    {.name = "compact", .programs = Dump, .help = "print less"},
    {.name = "output", .shortName = 'o', .valueNames = "FILE", .programs = Dump, .help = "write FILE"},
};

// Takes one argument at most, so a second one is already an extra argument.
constexpr ProgramSpec kWindow{.name = "w", .program = Window, .minArguments = 0, .maxArguments = 1};
// Needs an argument, so the cases that should run with this program name a file as well. Without
// one they end in the error text set here, unless an earlier fault or the help comes first.
constexpr ProgramSpec kDump{
    .name = "d", .program = Dump, .minArguments = 1, .maxArguments = 1000, .tooFewArguments = "no roster given"};

// The outcome in one line: "help", "version", "error: WHY", or the options given with their
// values and then the arguments, quoted: "notify[Ota] csv[] | 'a.xml'".
std::string outcome(const ParsedArguments& parsed)
{
    // What was read is shown for Run alone. The other three outcomes leave out the options and
    // arguments, so a case that expects "help" says nothing about what else was collected.
    switch (parsed.action) {
    case ParsedArguments::Action::Help:
        return "help";
    case ParsedArguments::Action::Version:
        return "version";
    case ParsedArguments::Action::UsageError:
        return "error: " + parsed.error;
    case ParsedArguments::Action::Run:
        break;
    }
    std::string line;
    for (const ParsedArguments::Given& given : parsed.given) {
        line.append(given.option->name).append("[");
        // Values are joined by commas without quotes, so a flag and an option with one empty value
        // look alike: "csv[]" and "since[]".
        for (std::size_t i = 0; i < given.values.size(); ++i)
            line.append(i ? "," : "").append(given.values[i]);
        line.append("] ");
    }
    // The bar is written even when nothing stands on either side of it, so an empty command line
    // gives "|" and not an empty text.
    line += "|";
    for (const std::string& argument : parsed.arguments)
        line.append(" '").append(argument).append("'");
    return line;
}

// One row of the table below: a command line, the program that reads it, and the expected text in
// the form outcome() writes.
struct ReadCase {
    const char* name;
    const ProgramSpec* program;
    std::vector<std::string> arguments;
    std::string outcome;
    // GoogleTest finds this by argument lookup and prints the row's name when a case fails,
    // instead of the bytes of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ReadArguments : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadArguments, AsGetoptLongWould)
{
    const ReadCase& c = GetParam();
    // The table is passed explicitly; left out, the programs' own options would be used and the
    // expected texts would not match.
    EXPECT_EQ(outcome(parseArguments(*c.program, c.arguments, kFixture)), c.outcome);
}

// The cases go from names to values, arguments, short options and then the order of faults. In
// "-ho out.csv" the 'h' is recorded, 'o' takes the next argument, and the missing roster goes
// unsaid because help is decided before arguments are counted. In "-hx" the unknown letter stops
// the walk, so the help is not reached. "--since= a b" has two faults that only the whole line
// shows, and the count of arguments is looked at first. The last macro argument is the function
// GoogleTest calls to name each row's test.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadArguments,
    ::testing::Values(
        ReadCase{"nothing", &kWindow, {}, "|"},
        ReadCase{"an exact name beats a longer one it begins", &kWindow, {"--notify", "Ota"}, "notify[Ota] |"},
        ReadCase{"a prefix of one name only", &kWindow, {"--notify-c", ">", "3"}, "notify-count[>,3] |"},
        ReadCase{"the shortest prefix", &kWindow, {"--v"}, "version"},
        ReadCase{"an ambiguous prefix names both candidates", &kWindow, {"--n", "Ota"},
                 "error: option '--n' is ambiguous: it could be '--notify' or '--notify-count'"},
        ReadCase{"an ambiguous prefix names every candidate", &kDump, {"--c", "r.xml"},
                 "error: option '--c' is ambiguous: it could be '--csv', '--counts' or '--compact'"},
        ReadCase{"another program's option is unknown", &kWindow, {"--csv"}, "error: unknown option '--csv'"},
        ReadCase{"another program's option makes no prefix ambiguous", &kWindow, {"--s", "monday"},
                 "since[monday] |"},
        ReadCase{"the same prefix is ambiguous where both are the program's", &kDump, {"--s", "monday"},
                 "error: option '--s' is ambiguous: it could be '--since' or '--sessions'"},
        ReadCase{"a longer prefix settles it", &kDump, {"--se", "r.xml"}, "sessions[] | 'r.xml'"},
        ReadCase{"two values in the next arguments", &kWindow, {"--notify-count", ">", "3", "a.xml"},
                 "notify-count[>,3] | 'a.xml'"},
        ReadCase{"two values, the first after equals", &kWindow, {"--notify-count=>", "3"}, "notify-count[>,3] |"},
        ReadCase{"two values, the second missing", &kWindow, {"--notify-count", ">"},
                 "error: option '--notify-count' needs 2 values"},
        ReadCase{"a value missing, named by a prefix", &kWindow, {"a.xml", "--sin"},
                 "error: option '--since' needs a value"},
        ReadCase{"a value is taken whatever it looks like", &kWindow, {"--notify", "--help"}, "notify[--help] |"},
        ReadCase{"a value may be empty after equals", &kWindow, {"--since=", "--since=monday"},
                 "since[] since[monday] |"},
        ReadCase{"a repeated option keeps every value in order", &kWindow, {"--notify", "A", "x.xml", "--notify=B"},
                 "notify[A] notify[B] | 'x.xml'"},
        ReadCase{"options and arguments mixed", &kDump, {"a.xml", "--csv", "b.xml", "c.xml"},
                 "csv[] | 'a.xml' 'b.xml' 'c.xml'"},
        ReadCase{"too few arguments", &kDump, {"--csv"}, "error: no roster given"},
        ReadCase{"too many arguments name the first extra one", &kWindow, {"a", "b", "c"},
                 "error: extra argument 'b'"},
        ReadCase{"double dash ends the options", &kDump, {"--", "--csv", "-o"}, "| '--csv' '-o'"},
        ReadCase{"a second double dash is an argument", &kDump, {"a", "--", "--"}, "| 'a' '--'"},
        ReadCase{"a single dash is an argument", &kDump, {"-", "--csv"}, "csv[] | '-'"},
        ReadCase{"an empty argument is an argument", &kWindow, {""}, "| ''"},
        ReadCase{"a short option's value joined to it", &kDump, {"-oout.csv", "r.xml"}, "output[out.csv] | 'r.xml'"},
        ReadCase{"a short option's value in the next argument", &kDump, {"-o", "out.csv", "r.xml"},
                 "output[out.csv] | 'r.xml'"},
        ReadCase{"a short option's value missing names it short", &kDump, {"r.xml", "-o"},
                 "error: option '-o' needs a value"},
        ReadCase{"short options run together", &kDump, {"-ho", "out.csv"}, "help"},
        ReadCase{"an unknown short option among others", &kDump, {"-hx"}, "error: unknown option '-x'"},
        ReadCase{"a value given to a flag", &kDump, {"--csv=yes", "r.xml"}, "error: option '--csv' takes no value"},
        ReadCase{"a value given to a flag named by a prefix names the flag", &kDump, {"--cs=", "r.xml"},
                 "error: option '--csv' takes no value"},
        ReadCase{"an unknown option with a value is named without it", &kDump, {"--bogus=1", "r.xml"},
                 "error: unknown option '--bogus'"},
        ReadCase{"no name before equals", &kDump, {"--=x", "r.xml"}, "error: unknown option '--=x'"},
        ReadCase{"the first fault from the left is said", &kWindow, {"--notify=Ota", "--since"},
                 "error: option '--since' needs a value"},
        ReadCase{"an unknown option before a value missing", &kWindow, {"--bogus", "--since"},
                 "error: unknown option '--bogus'"},
        ReadCase{"a fault beats help", &kWindow, {"--help", "--bogus"}, "error: unknown option '--bogus'"},
        ReadCase{"help beats the version and extra arguments", &kWindow, {"a", "b", "--version", "--help"}, "help"},
        ReadCase{"the version beats extra arguments and refused values", &kWindow, {"a", "b", "--since=", "--vers"},
                 "version"},
        ReadCase{"a refused value", &kWindow, {"--notify-count", "?", "3"},
                 "error: --notify-count takes <, = or > and a count"},
        ReadCase{"only the last occurrence of a single option is judged", &kWindow, {"--since=monday", "--since="},
                 "error: an empty value"},
        ReadCase{"every occurrence of a repeated option is judged", &kWindow, {"--notify=", "--notify=Ota"},
                 "error: an empty value"},
        ReadCase{"extra arguments before refused values", &kWindow, {"--since=", "a", "b"},
                 "error: extra argument 'b'"}),
    testsupport::nameOfRow);

TEST(ParsedArguments, GivesTheLastOccurrenceAndEveryFirstValue)
{
    // "since" is given twice with "notify" in between, and both ways of writing a value occur for
    // each, so the lookups have to pick by name and position and not by spelling.
    const std::vector<std::string> arguments{"--since", "monday", "--notify=A", "--since=friday", "--notify", "B"};
    const ParsedArguments parsed = parseArguments(kWindow, arguments, kFixture);
    // Stops the test here when the line was refused, and prints the reason, since the lookups
    // below would then only add misleading failures.
    ASSERT_EQ(parsed.action, ParsedArguments::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.last("since"), std::vector<std::string>{"friday"});
    // The extra parentheses keep the comma within the braces from splitting the macro's arguments.
    EXPECT_EQ(parsed.values("notify"), (std::vector<std::string>{"A", "B"}));
    // The table has this option but the line did not give it, which must yield nothing rather than
    // an empty list.
    EXPECT_EQ(parsed.last("notify-count"), std::nullopt);
    EXPECT_TRUE(parsed.isSet("notify"));
    EXPECT_FALSE(parsed.isSet("help"));
}

// Each program's help lists its own options only, the texts in one column; a spelling that leaves
// less than two spaces before the column puts the text on the next line, and the text's own
// lines keep the column.
TEST(OptionsHelp, ListsTheProgramsOwnInOneColumn)
{
    // "--version" shows the limit: six characters of margin and nine of name make 15, and two
    // spaces reach column 17 exactly. "--since WHEN" is wider, so even its first line of text
    // moves down, and both of its lines start at the column.
    EXPECT_EQ(optionsHelp(Window, kFixture), "  -h, --help     print this help and exit\n"
                                             "      --version  print the version and exit\n"
                                             "      --notify NAME\n"
                                             "                 tell\n"
                                             "      --notify-count OP N\n"
                                             "                 tell by count\n"
                                             "      --since WHEN\n"
                                             "                 from WHEN on\n"
                                             "                 WHEN is a time\n");
    // "--sessions" is one character longer than "--version" and so already wraps, while
    // "--compact", as long as "--version", does not. "since" appears in both lists because its row
    // names no program.
    EXPECT_EQ(optionsHelp(Dump, kFixture), "  -h, --help     print this help and exit\n"
                                           "      --version  print the version and exit\n"
                                           "      --since WHEN\n"
                                           "                 from WHEN on\n"
                                           "                 WHEN is a time\n"
                                           "      --sessions\n"
                                           "                 print the sessions\n"
                                           "      --csv      print CSV\n"
                                           "      --counts   print the counts\n"
                                           "      --compact  print less\n"
                                           "  -o, --output FILE\n"
                                           "                 write FILE\n");
}

TEST(UsageErrorText, IsTheFaultThenWhereTheHelpIs)
{
    // The reason is copied as it is, quotes included, and the program's name appears twice: before
    // the fault and in the command to try.
    EXPECT_EQ(usageErrorText("vardello", "unknown option '--wacth'"),
              "vardello: unknown option '--wacth'\nTry 'vardello --help'.\n");
}

// The seconds of --interval, as both programs take them.
struct IntervalCase {
    const char* name;
    std::string value;
    std::string error; // empty: taken
    friend void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.name; }
};

// A fixture of its own, because GoogleTest ties a parameterized suite to one parameter type.
class IntervalValue : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalValue, IsAWholeNumberOfSecondsThatATimerHolds)
{
    // The value is an argument of its own, so "-5" reaches the check as the value of --interval
    // instead of being read as a short option, and "" stays an empty value.
    const std::vector<std::string> arguments{"--interval", GetParam().value};
    // No table is passed, so this runs the real row and its check. The minimum of 0 matters: with
    // a file required, "no file given" would be the first fault and would hide what the check
    // says.
    const ParsedArguments parsed = parseArguments({.name = "p", .program = Dump, .minArguments = 0}, arguments);
    EXPECT_EQ(parsed.error, GetParam().error);
}

// Repeats the wording of checkInterval() letter for letter; the two have to change together.
const std::string kNotWhole = "--interval takes a whole number of seconds, at least 1";
// The number is 2147483647 / 1000, rounded down, so it assumes an int of 32 bits.
const std::string kTooLong = "--interval takes at most 2147483 seconds";

// Digits are tested before size, which decides two similar rows: "99999999999999999999" is all
// digits, overflows and is too long, while the same with a minus sign is refused at the sign as no
// whole number. "007" reads as 7 and is taken. "0" passes the digits test and fails only at the
// lower limit. "0x10" fails at the 'x', since no base prefix is read.
INSTANTIATE_TEST_SUITE_P(Table, IntervalValue,
                         ::testing::Values(IntervalCase{"one", "1", ""}, IntervalCase{"a minute", "60", ""},
                                           IntervalCase{"the longest a timer holds", "2147483", ""},
                                           IntervalCase{"a second longer", "2147484", kTooLong},
                                           IntervalCase{"past any integer", "99999999999999999999", kTooLong},
                                           IntervalCase{"nought", "0", kNotWhole},
                                           IntervalCase{"negative", "-5", kNotWhole},
                                           IntervalCase{"negative past any integer", "-99999999999999999999",
                                                        kNotWhole},
                                           IntervalCase{"leading noughts", "007", ""},
                                           IntervalCase{"plus sign", "+5", kNotWhole},
                                           IntervalCase{"leading space", " 5", kNotWhole},
                                           IntervalCase{"trailing space is an error", "5 ", kNotWhole},
                                           IntervalCase{"fraction", "1.5", kNotWhole},
                                           IntervalCase{"hex prefix", "0x10", kNotWhole},
                                           IntervalCase{"a word", "often", kNotWhole},
                                           IntervalCase{"empty", "", kNotWhole}),
                         testsupport::nameOfRow);

} // namespace
} // namespace commandline
