/*
 * Turns a program's arguments into a ParsedArguments by walking them once, left to right, against
 * a table of Option rows. parseArguments() hands the work to a Reader, whose read() sorts what it
 * meets into plain arguments, long options and runs of short ones; both option paths end in
 * take(), which consumes values and records the occurrence. The first fault stops the walk, and
 * judge() looks at counts and values only after a walk without fault that met neither help nor
 * version. Recorded occurrences point into the table, so its rows must outlive the result. The
 * remaining functions query that result or format the help, the usage error and the version line.
 */
#include "OptionTable.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace commandline {

namespace {

// The poll's timer counts milliseconds in an int.
constexpr int kMaxIntervalSeconds = std::numeric_limits<int>::max() / 1000;

// Needs at least one value, which take() ensures before an occurrence is recorded. "2147483"
// passes, as its 2147483000 milliseconds still fit a 32-bit int; "2147484" does not.
std::optional<std::string> checkInterval(std::span<const std::string> values)
{
    const std::string& text = values.front();
    const std::string notWhole = "--interval takes a whole number of seconds, at least 1";
    // Digits only: no sign, no space, no base.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return notWhole;
    int seconds = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // On overflow from_chars leaves seconds at 0, so the error code must be asked, and before the
    // test for less than 1: otherwise "99999999999999999999" would be refused as no whole number
    // rather than as too long.
    if (read.ec == std::errc::result_out_of_range || seconds > kMaxIntervalSeconds)
        return "--interval takes at most " + std::to_string(kMaxIntervalSeconds) + " seconds";
    if (seconds < 1)
        return notWhole;
    return std::nullopt;
}

std::optional<std::string> checkPlayerName(std::span<const std::string> values)
{
    // No player is called nothing: an empty name is a slip of the shell, such as an unset variable.
    if (values.front().empty())
        return "--notify takes a player's name, not an empty one";
    return std::nullopt;
}

std::optional<std::string> checkRecording(std::span<const std::string> values)
{
    if (values.front().empty())
        return "--record takes a file's name, not an empty one";
    return std::nullopt;
}

// A row that sets no programs belongs to both, by Option's default. The members stand in the order
// Option declares them, which C++ demands of designated initializers. The number of words in
// valueNames decides how many arguments take() consumes, so that text is more than help.
constexpr Option kOptions[] = {
    {.name = "help", .shortName = 'h', .help = "print this help and exit"},
    {.name = "version", .help = "print the version and exit"},
    {.name = "watch", .help = "follow FILE: load it again whenever it changes"},
    {.name = "interval",
     .valueNames = "SECONDS",
     .help = "while following a roster on the web, ask for it again this often\n(default 5, at least 1)",
     .check = checkInterval},
    {.name = "json", .programs = Dump, .help = "print JSON instead of text"},
    {.name = "notify",
     .valueNames = "NAME",
     .repeatable = true,
     .help = "while live, tell when a player NAME joins or leaves; NAME may be a\nglob ('*Novák*'); give it once for each player",
     .check = checkPlayerName},
    {.name = "ignore-case", .help = "match --notify's names without regard to case"},
    {.name = "notify-full", .help = "while live, tell when the players reach the roster's maxplayers"},
    {.name = "notify-count",
     .valueNames = "OP N",
     .repeatable = true,
     .help = "while live, tell when the count of players becomes OP N (OP one of\n>=, >, <=, <, ==), again only after it was not"},
    {.name = "notify-down",
     .valueNames = "DURATION",
     .help = "while live, tell when loads have failed for DURATION (90s, 10m,\n1h30m), and once more when a load succeeds again"},
    {.name = "quiet-hours",
     .valueNames = "HH:MM-HH:MM",
     .programs = Window,
     .help = "no desktop notification between these local times (may cross\nmidnight); the notices are still kept"},
    {.name = "until-notified", .programs = Dump, .help = "with --watch, exit 0 after the first record with a notice"},
    {.name = "metrics",
     .valueNames = "[HOST:]PORT",
     .programs = Dump,
     .help = "with --watch, serve the roster's metrics for Prometheus at\nhttp://HOST:PORT/metrics (HOST 127.0.0.1 unless given)"},
    {.name = "metrics-players",
     .programs = Dump,
     .help = "with --metrics, also one series per player online, by name"},
    {.name = "record",
     .valueNames = "FILE",
     .help = "with --watch, write every load into the recording FILE\n(an SQLite file, created when missing)",
     .check = checkRecording},
    {.name = "keep",
     .valueNames = "DURATION",
     .programs = Dump,
     .help = "with --record, drop what is older than DURATION (90d, 12h)"},
    {.name = "history",
     .valueNames = "FILE",
     .help = "read the recording FILE instead of a roster, as it is and as a\nrecorder adds to it; it is never changed"},
    {.name = "roster",
     .valueNames = "NAME",
     .programs = Dump,
     .help = "with --history, only the roster NAME, as it was recorded"},
    {.name = "since",
     .valueNames = "WHEN",
     .programs = Dump,
     .help = "with --history, only from WHEN on: a local date and time such as\n2026-12-24T18:00 (Z or +01:00 after it for another zone), or a\nspan back from now such as 24h, 7d or 1h30m"},
    {.name = "until",
     .valueNames = "WHEN",
     .programs = Dump,
     .help = "with --history, only before WHEN"},
    {.name = "counts", .programs = Dump, .help = "with --history, print every load: its time, count or failure"},
    {.name = "sessions", .programs = Dump, .help = "with --history, print the players' sessions: joined, left"},
    {.name = "events", .programs = Dump, .help = "with --history, print who joined and left, and the failures"},
    {.name = "csv", .programs = Dump, .help = "with --history, print CSV (the default) rather than JSON"},
};

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.append(1, '\'').append(text).append(1, '\'');
    return out;
}

std::string spelled(const Option& option)
{
    return "--" + std::string(option.name);
}

// `spelling` is the option's long name, or its short one where that was given.
std::string needsValues(const Option& option, const std::string& spelling)
{
    const int count = option.valueCount();
    return "option " + quoted(spelling) +
           (count == 1 ? std::string(" needs a value") : " needs " + std::to_string(count) + " values");
}

// Reads one command line, `at_` walking the arguments.
class Reader {
public:
    // Keeps a reference and two views, no copies: the program, the arguments and the table must
    // stay alive while the reader works.
    Reader(const ProgramSpec& program, std::span<const std::string> arguments, std::span<const Option> table)
        : program_(program), arguments_(arguments), table_(table)
    {
    }

    // Serves one command line only, since the result is moved out at the end.
    ParsedArguments read()
    {
        bool optionsEnded = false;
        // take() moves at_ too, past the arguments it uses as values, so the increment here goes
        // on to the first unread one. With {"--notify", "--help"} at_ is 1 after take(), and
        // "--help" is never looked at as an option.
        for (at_ = 0; at_ < arguments_.size() && result_.error.empty(); ++at_) {
            const std::string& argument = arguments_[at_];
            // The size test covers both "" and "-", and it keeps argument[1] below within the
            // text.
            if (optionsEnded || argument.size() < 2 || argument[0] != '-')
                result_.arguments.push_back(argument);
            else if (argument == "--")
                optionsEnded = true;
            else if (argument[1] == '-')
                readLong(std::string_view(argument).substr(2));
            else
                readShorts(std::string_view(argument).substr(1));
        }
        // isSet() finds an option wherever it stood, so "--version --help" gives Help. judge()
        // comes last because it may turn the default Run into a UsageError, which would hide the
        // help that was asked for.
        if (!result_.error.empty())
            result_.action = ParsedArguments::Action::UsageError;
        else if (result_.isSet("help"))
            result_.action = ParsedArguments::Action::Help;
        else if (result_.isSet("version"))
            result_.action = ParsedArguments::Action::Version;
        else
            judge();
        return std::move(result_);
    }

private:
    [[nodiscard]] bool ours(const Option& option) const { return (option.programs & program_.program) != 0; }

    // Keeps the first reason and drops later ones. judge() relies on this: it goes on after a
    // fault, and a wrong number of arguments still wins over a refused value.
    void fail(std::string why)
    {
        if (result_.error.empty())
            result_.error = std::move(why);
    }

    // The option a long name or a prefix of one names: an exact name first, else the only one it begins.
    const Option* longOption(std::string_view name, std::string_view asGiven)
    {
        std::vector<const Option*> candidates;
        for (const Option& option : table_) {
            if (!ours(option) || !option.name.starts_with(name))
                continue;
            // An exact name wins even when longer names were collected before it, so "--notify" is
            // never ambiguous with "--notify-count", whatever the order of the rows.
            if (option.name == name)
                return &option;
            candidates.push_back(&option);
        }
        // An empty name begins every row's name, so without the second test "--=x" would select
        // the option of a table that has just one for this program.
        if (candidates.size() == 1 && !name.empty())
            return candidates.front();
        if (candidates.size() <= 1 || name.empty()) {
            fail("unknown option " + quoted(asGiven));
            return nullptr;
        }
        std::string why = "option " + quoted(asGiven) + " is ambiguous: it could be ";
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Three candidates read "'--csv', '--counts' or '--compact'": a comma before the
            // middle ones, "or" before the last.
            if (i > 0)
                why += i + 1 == candidates.size() ? " or " : ", ";
            why += quoted(spelled(*candidates[i]));
        }
        fail(std::move(why));
        return nullptr;
    }

    void readLong(std::string_view text)
    {
        // Only the first '=' splits, so "--notify=a=b" gives the value "a=b". Without one, find()
        // returns npos and substr() takes the whole text as the name.
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        // "--=x" has no name to show but itself.
        const Option* option = longOption(name, name.empty() ? "--" + std::string(text) : "--" + std::string(name));
        if (!option)
            return;
        std::vector<std::string> values;
        // Asks whether there was an '=' rather than whether text follows it: "--since=" gives one
        // empty value, while "--since" takes the next argument.
        if (equals != std::string_view::npos) {
            if (option->valueCount() == 0) {
                fail("option " + quoted(spelled(*option)) + " takes no value");
                return;
            }
            values.emplace_back(text.substr(equals + 1));
        }
        take(*option, std::move(values), spelled(*option));
    }

    void readShorts(std::string_view letters)
    {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            // Rows without a short name hold 0, which must not match a NUL byte among the letters.
            const auto option = std::find_if(table_.begin(), table_.end(), [&](const Option& row) {
                return ours(row) && row.shortName != 0 && row.shortName == letters[i];
            });
            if (option == table_.end()) {
                fail("unknown option " + quoted(std::string("-") + letters[i]));
                return;
            }
            const std::string spelling{'-', letters[i]};
            std::vector<std::string> values;
            // In "-hoout.csv" the 'h' is a flag, and 'o' then takes "out.csv", so those letters
            // are not read as options.
            if (option->valueCount() > 0 && i + 1 < letters.size()) {
                // "-ovalue": the rest of the argument is the first value.
                values.emplace_back(letters.substr(i + 1));
                take(*option, std::move(values), spelling);
                return;
            }
            // Either a flag, or an option that wants values and is the last letter, as in "-ho
            // out.csv"; take() then finds them in the next arguments.
            take(*option, std::move(values), spelling);
        }
    }

    // The option's values: those already given with it, then as many of the next arguments as it
    // still needs, whatever they look like.
    void take(const Option& option, std::vector<std::string> values, const std::string& spelling)
    {
        // Nothing is recorded unless all the values are there, so checks may index up to
        // valueCount(). For "--notify-count=> 3" the first value is already in the list and one
        // more argument is taken.
        while (static_cast<int>(values.size()) < option.valueCount()) {
            if (at_ + 1 >= arguments_.size()) {
                fail(needsValues(option, spelling));
                return;
            }
            values.push_back(arguments_[++at_]);
        }
        result_.given.push_back({&option, std::move(values)});
    }

    [[nodiscard]] bool isLastOfItsOption(const ParsedArguments::Given& given) const
    {
        // Compares addresses, so `given` must be an element of result_.given and not a copy. The
        // search then always finds something, at the latest that element itself.
        const auto last = std::find_if(result_.given.rbegin(), result_.given.rend(),
                                       [&](const ParsedArguments::Given& other) { return other.option == given.option; });
        return &*last == &given;
    }

    // What only the whole command line shows: how many arguments, and whether the values do.
    void judge()
    {
        // With maxArguments 1 and the arguments a, b, c, index 1 is the first one too many, so the
        // error names 'b'.
        const auto count = static_cast<int>(result_.arguments.size());
        if (count < program_.minArguments)
            fail(std::string(program_.tooFewArguments));
        else if (count > program_.maxArguments)
            fail("extra argument " + quoted(result_.arguments[static_cast<std::size_t>(program_.maxArguments)]));
        for (const ParsedArguments::Given& given : result_.given) {
            // Only the occurrence that counts is judged, so that a later one may correct a slip.
            const bool counts = given.option->repeatable || isLastOfItsOption(given);
            if (counts && given.option->check)
                if (std::optional<std::string> why = given.option->check(given.values))
                    fail(std::move(*why));
        }
        if (!result_.error.empty())
            result_.action = ParsedArguments::Action::UsageError;
    }

    const ProgramSpec& program_;
    std::span<const std::string> arguments_;
    std::span<const Option> table_;
    std::size_t at_ = 0;
    ParsedArguments result_;
};

} // namespace

int Option::valueCount() const
{
    // Words are counted by the spaces between them: "OP N" has one space and gives 2. A doubled or
    // trailing space would ask for one value more.
    if (valueNames.empty())
        return 0;
    return static_cast<int>(std::count(valueNames.begin(), valueNames.end(), ' ')) + 1;
}

std::span<const Option> programOptions()
{
    return kOptions;
}

bool ParsedArguments::isSet(std::string_view name) const
{
    return std::any_of(given.begin(), given.end(), [&](const Given& one) { return one.option->name == name; });
}

std::optional<std::vector<std::string>> ParsedArguments::last(std::string_view name) const
{
    // Searches from the back. A flag that was given yields an empty vector, which differs from
    // nothing.
    const auto found =
        std::find_if(given.rbegin(), given.rend(), [&](const Given& one) { return one.option->name == name; });
    if (found == given.rend())
        return std::nullopt;
    return found->values;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const
{
    // Flags have no first value and are left out; of an option with two values only the first is
    // returned.
    std::vector<std::string> firsts;
    for (const Given& one : given)
        if (one.option->name == name && !one.values.empty())
            firsts.push_back(one.values.front());
    return firsts;
}

ParsedArguments parseArguments(const ProgramSpec& program, std::span<const std::string> arguments,
                               std::span<const Option> table)
{
    return Reader(program, arguments, table).read();
}

std::string optionsHelp(Program program, std::span<const Option> table)
{
    // The texts line up in one column; a longer spelling puts its text on the next line.
    constexpr std::size_t kTextColumn = 17;
    std::string help;
    for (const Option& option : table) {
        if ((option.programs & program) == 0)
            continue;
        // Both forms are six characters wide, so the long names line up with or without a short
        // one.
        std::string spelling = option.shortName ? std::string("  -") + option.shortName + ", " : std::string(6, ' ');
        spelling += spelled(option);
        if (!option.valueNames.empty())
            spelling.append(" ").append(option.valueNames);
        help += spelling;
        // At least two spaces must part the spelling from its text. "      --version" has 15
        // characters and just fits the 17; "      --notify NAME" has 19 and sends its text to the
        // next line.
        if (spelling.size() + 2 <= kTextColumn)
            help.append(kTextColumn - spelling.size(), ' ');
        else
            help.append("\n").append(kTextColumn, ' ');
        // The indent follows each '\n' within the text, and the last line's end is added after the
        // loop, so a help text should not end in '\n' itself.
        for (const char c : option.help) {
            help += c;
            if (c == '\n')
                help.append(kTextColumn, ' ');
        }
        help += '\n';
    }
    return help;
}

std::string usageErrorText(std::string_view programName, std::string_view why)
{
    const std::string name(programName);
    return name + ": " + std::string(why) + "\nTry '" + name + " --help'.\n";
}

std::string versionText(std::string_view programName, std::string_view version)
{
    return std::string(programName) + " " + std::string(version) + "\n";
}

} // namespace commandline
