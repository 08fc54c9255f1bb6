#include "FrontLine.h"

#include "DumpProgram.h"
#include "OptionTable.h"

#include <algorithm>
#include <string_view>

namespace {

// The options a single load takes and does without Qt: --json changes what it prints, and the
// two that only a watch uses are taken and left alone, as the full program takes them. Each has
// its values checked by the table itself, if it has any.
constexpr std::string_view kPlainOptions[] = {"json", "interval", "ignore-case"};

bool plain(const commandline::ParsedArguments::Given& given)
{
    return std::find(std::begin(kPlainOptions), std::end(kPlainOptions), given.option->name) != std::end(kPlainOptions);
}

} // namespace

FrontLine FrontLine::of(std::span<const std::string> arguments)
{
    using Parsed = commandline::ParsedArguments::Action;
    const commandline::ParsedArguments parsed = commandline::parseArguments(kDumpProgram, arguments);
    FrontLine line;
    // The table says the version is asked before it judges anything but the options' spelling.
    if (parsed.action == Parsed::Version) {
        line.action = Action::Version;
        return line;
    }
    if (parsed.action != Parsed::Run || parsed.arguments.size() != 1 ||
        !std::all_of(parsed.given.begin(), parsed.given.end(), plain))
        return line;
    // A name with a colon in it may be an address (http://, file:); what it names is the full
    // program's to read. Any other name is a local file's, as it stands.
    if (parsed.arguments.front().find(':') != std::string::npos)
        return line;
    line.action = Action::Load;
    line.file = parsed.arguments.front();
    line.fromStdin = line.file == "-";
    line.json = parsed.isSet("json");
    return line;
}
