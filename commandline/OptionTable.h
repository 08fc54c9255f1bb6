#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace commandline {

// The command line of both programs, read the way getopt_long reads one: "--name=value" and
// "--name value", a long name shortened to any prefix that names one option only, short options
// ("-h") that may be run together, options anywhere among the other arguments, "--" ending the
// options and "-" standing for itself. Arguments are bytes, as the program was given them: a file
// name that is not valid UTF-8 stays the name of its file.

// The programs an option belongs to; a program reads only its own and its help lists only those.
enum Program : unsigned { Window = 1u << 0, Dump = 1u << 1 };

// Why the values of one occurrence of an option are refused, as the usage error's line says it
// (without the program's name); nothing when they are taken.
using ValueCheck = std::optional<std::string> (*)(std::span<const std::string> values);

struct Option {
    // Without its dashes; "help" and "version" are the answers that need nothing else.
    std::string_view name;
    // 0 for none.
    char shortName = 0;
    // One word for each value the option takes ("SECONDS", "OP N"); empty for a flag.
    std::string_view valueNames = {};
    // Every occurrence counts ("--notify A --notify B"); otherwise the last one does.
    bool repeatable = false;
    unsigned programs = Window | Dump;
    // The help's lines for it; a '\n' starts another line, indented as the first.
    std::string_view help = {};
    ValueCheck check = nullptr;

    [[nodiscard]] int valueCount() const;
};

// The options of both programs, one row each. The values that need no more than the C++ library
// to judge are checked here; those read with Qt (durations, count rules, clock times, addresses,
// dates) are checked by the rows of follow::checkedOptions(), which the programs read with.
[[nodiscard]] std::span<const Option> programOptions();

// What a program takes beside the options of its own.
struct ProgramSpec {
    std::string_view name;
    Program program;
    // How many arguments that aren't options it takes: a file, a roster, ...
    int minArguments = 0;
    int maxArguments = 1;
    // The usage error when fewer are given.
    std::string_view tooFewArguments = "no file given";
};

struct ParsedArguments {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // For a usage error: what is wrong, naming the argument, without the program's name.
    std::string error;
    // The arguments that aren't options, in order.
    std::vector<std::string> arguments;

    struct Given {
        const Option* option;
        std::vector<std::string> values;
    };
    // Every option given, in the order given.
    std::vector<Given> given;

    [[nodiscard]] bool isSet(std::string_view name) const;
    // The values of the option's last occurrence; nothing when it wasn't given.
    [[nodiscard]] std::optional<std::vector<std::string>> last(std::string_view name) const;
    // The first value of every occurrence, in order.
    [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
};

// Reads `arguments`, the program's own name not among them, against `table`: the programs pass
// follow::checkedOptions(), a reader without Qt the table as it stands here. A usage error is the
// first fault from the left (an unknown or ambiguous option, a value missing or not taken); then
// help comes before the version, and both before a wrong number of arguments or a value that its
// check refuses.
[[nodiscard]] ParsedArguments parseArguments(const ProgramSpec& program, std::span<const std::string> arguments,
                                             std::span<const Option> table = programOptions());

// The help's lines for the program's options, in the table's order.
[[nodiscard]] std::string optionsHelp(Program program, std::span<const Option> table = programOptions());

// The two lines of a usage error: what is wrong, then where the help is.
[[nodiscard]] std::string usageErrorText(std::string_view programName, std::string_view why);

// "NAME VERSION\n".
[[nodiscard]] std::string versionText(std::string_view programName, std::string_view version);

// How both programs end on a usage error.
inline constexpr int kUsageErrorStatus = 2;

} // namespace commandline
