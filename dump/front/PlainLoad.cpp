#include "PlainLoad.h"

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
    return std::find(std::begin(kPlainOptions), std::end(kPlainOptions), given.option->name) !=
           std::end(kPlainOptions);
}

} // namespace

std::optional<PlainLoad> PlainLoad::of(std::span<const std::string> arguments)
{
    const commandline::ParsedArguments parsed = commandline::parseArguments(kDumpProgram, arguments);
    if (parsed.action != commandline::ParsedArguments::Action::Run || parsed.arguments.size() != 1 ||
        !std::all_of(parsed.given.begin(), parsed.given.end(), plain))
        return std::nullopt;
    const std::string& file = parsed.arguments.front();
    // A name with a colon in it may be an address (http://, file:); what it names is the full
    // program's to read. Any other name is a local file's, as it stands.
    if (file.find(':') != std::string::npos)
        return std::nullopt;
    return PlainLoad{.file = file, .fromStdin = file == "-", .json = parsed.isSet("json")};
}
