/*
 * Checks a command line that reads a recording and prints one of its tables. from turns the parsed
 * options into a command or a usage error, while misplaced serves the command lines without
 * --history and refuses the options that belong to it. run then opens the recording, confirms the
 * roster asked for and writes the filtered table out piece by piece, telling a refused recording
 * from lost output.
 */
#include "HistoryCommand.h"

#include "RecordingReader.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 3> kTables = {"counts", "sessions", "events"};
// The options that only a recording's reading takes.
constexpr std::array<std::string_view, 7> kHistoryOnly = {"roster", "since", "until", "counts",
                                                          "sessions", "events", "csv"};

void printError(std::FILE* err, const std::string& message)
{
    std::fputs(("vardello-dump: " + message + "\n").c_str(), err);
}

} // namespace

// Needs --history to be set, as its value is taken without asking. The checks run in order and the
// first that fails is the answer, so one error is told at a time.
std::variant<HistoryCommand, std::string> HistoryCommand::from(const commandline::ParsedArguments& parsed,
                                                               follow::RecordTime now)
{
    HistoryCommand command;
    command.file = parsed.last("history")->front();
    if (!parsed.arguments.empty())
        return "--history reads a recording, not the roster '" + parsed.arguments.front() + "'";
    if (parsed.isSet("watch"))
        return std::string("--history reads a recording; it cannot --watch a roster");
    for (const char* writing : {"record", "keep"})
        if (parsed.isSet(writing))
            return "--" + std::string(writing) + " is for --watch; --history only reads";
    if (parsed.isSet("interval"))
        return std::string("--interval is for --watch, not --history");
    const auto chosen = std::count_if(kTables.begin(), kTables.end(), [&](std::string_view t) { return parsed.isSet(t); });
    if (chosen != 1)
        return std::string(chosen == 0 ? "--history needs one of --counts, --sessions and --events"
                                       : "--history prints one of --counts, --sessions and --events, not more");
    if (parsed.isSet("json") && parsed.isSet("csv"))
        return std::string("--json and --csv are two formats; give one");
    // Exactly one table is set by now, so neither of these two means --counts, the command's
    // default.
    if (parsed.isSet("sessions"))
        command.table = follow::HistoryTable::Sessions;
    else if (parsed.isSet("events"))
        command.table = follow::HistoryTable::Events;
    if (parsed.isSet("json"))
        command.format = follow::HistoryFormat::JsonLines;
    if (const auto roster = parsed.last("roster"))
        command.filter.roster = roster->front();
    // Both were checked by the option table.
    if (const auto since = parsed.last("since"))
        command.filter.since = follow::parseWhen(since->front(), now);
    if (const auto until = parsed.last("until"))
        command.filter.until = follow::parseWhen(until->front(), now);
    // Both are points in time by now, worked out from the same `now`; equal ones pass.
    if (command.filter.since && command.filter.until && *command.filter.until < *command.filter.since)
        return std::string("--until is before --since");
    return command;
}

// Names the first match in the order of kHistoryOnly, not the first typed: given --csv and
// --since, the answer is about --since. --json is not in that list, since a plain load can be
// printed as JSON too.
std::optional<std::string> HistoryCommand::misplaced(const commandline::ParsedArguments& parsed)
{
    for (const std::string_view name : kHistoryOnly)
        if (parsed.isSet(name))
            return "--" + std::string(name) + " is for --history";
    return std::nullopt;
}

HistoryCommand::Outcome HistoryCommand::run(std::FILE* out, std::FILE* err) const
{
    auto opening = follow::RecordingReader::open(file);
    if (auto* refused = std::get_if<follow::StoreError>(&opening)) {
        printError(err, refused->message);
        return Outcome::Refused;
    }
    auto& reader = std::get<follow::RecordingReader>(opening);
    if (filter.roster) {
        // A roster's name mistyped would print an empty table as if nothing had happened.
        const auto rosters = reader.rosters();
        if (rosters.error) {
            printError(err, rosters.error->message);
            return Outcome::Refused;
        }
        if (std::find(rosters.value.begin(), rosters.value.end(), *filter.roster) == rosters.value.end()) {
            printError(err, file + ": no roster '" + *filter.roster + "' in this recording");
            return Outcome::Refused;
        }
    }
    bool written = true;
    // The bytes fwrite took are compared with the piece's size, so a short write counts as lost.
    const auto error = follow::HistoryOutput(format).write(reader, filter, table, [&](std::string_view piece) {
        written = std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
        return written;
    });
    // Pieces may still sit in the stream's buffer, so a full disk can show only at this flush;
    // ferror still knows of an earlier failure.
    if (std::fflush(out) != 0 || std::ferror(out))
        written = false;
    // Looked at before `written`: with both an error and lost output, the outcome is Refused.
    if (error) {
        printError(err, error->message);
        return Outcome::Refused;
    }
    return written ? Outcome::Printed : Outcome::OutputLost;
}
