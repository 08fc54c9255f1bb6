/*
 * Turns the arguments of vardello-dump into one filled DumpCommandLine, or into a usage error with
 * its reason. The arguments pass through the shared option table first; the code here then checks
 * how the options combine and converts their texts into typed values. Help, version and history
 * return early with just the fields they need, while a plain dump or a watch goes on to the later
 * checks. The first check that fails decides the message. Order matters: conversions without a
 * test of their own rely on the table, and the roster list relies on standard input having been
 * dealt with before it.
 */
#include "DumpCommandLine.h"

#include "AlertOptions.h"
#include "Alerts.h"
#include "CheckedOptions.h"
#include "DumpProgram.h"
#include "OptionTable.h"

#include <QByteArray>
#include <QString>

#include <chrono>

#include <limits>
#include <span>
#include <variant>
#include <string_view>
#include <vector>

namespace {

// A recording is read without a roster; one given anyway is named in the usage error.
constexpr commandline::ProgramSpec kHistoryProgram{
    .name = "vardello-dump", .program = commandline::Dump, .minArguments = 0, .maxArguments = 1};

// Split from kHelpEnd so that help() can put the listing generated from the option table between
// the two; an option's own description therefore doesn't belong in either text.
constexpr std::string_view kHelpStart =
    "usage: vardello-dump [OPTION]... FILE\n"
    "       vardello-dump [OPTION]... URL\n"
    "       vardello-dump --history RECORDING (--counts | --sessions | --events)\n"
    "                     [--roster NAME] [--since WHEN] [--until WHEN] [--json | --csv]\n"
    "       vardello-dump --watch [--json] [--record FILE [--keep DURATION]] ROSTER...\n"
    "Loads the roster FILE, or the roster at the http or https URL, as the window's\n"
    "load button does and prints what the window would show: the header labels the\n"
    "load set, one line per player row, and the failure message if the load showed\n"
    "it. When FILE is -, the roster is read from standard input. A load that fails,\n"
    "a fetch included, also says why on standard error, in one line:\n"
    "\"vardello-dump: FILE: cause\".\n"
    "\n";

// Describes behaviour that is coded elsewhere, such as the record fields and "Notice:" lines built
// in DumpFollower, so a change there has to be carried over here by hand.
constexpr std::string_view kHelpEnd =
    "\n"
    "With --watch, FILE written in place is loaded again once its writer has closed\n"
    "it and it has stayed as it was for 50 ms, or while held open once it has been\n"
    "quiet for a second; a new file renamed over it is loaded at once. One that\n"
    "never stays quiet fails as \"the file keeps changing\" after three seconds. A\n"
    "load that fails is tried again three times, 0.3 s apart, before its failure is\n"
    "printed, once until the outcome changes (a file that is gone prints it once).\n"
    "The text output shows the first good load in full, then for each later one a\n"
    "line \"- NAME\" per player who left and after those a line \"+ NAME\" per player\n"
    "who joined; a failed load prints the message line. With --json each load prints\n"
    "the object above on one line, with \"joined\" and \"left\" added, the names that\n"
    "came and went since the last good load, and \"modified\", when the roster shown\n"
    "was written; a failed load's object carries the last good load's labels and\n"
    "rows. A roster with no player in players is a server with nobody online, not a\n"
    "failure. With a URL, --watch asks for the roster again every --interval\n"
    "seconds; an answer that it has not changed prints nothing, and a failed request\n"
    "is tried again three times within the interval before its failure is printed,\n"
    "its cause on standard error; \"modified\" is then the response's Last-Modified,\n"
    "else when it was fetched.\n"
    "It runs until SIGINT, SIGTERM or SIGHUP, and then exits 0, even\n"
    "while its reader has stopped reading.\n"
    "With several rosters (files or addresses), --watch follows each on its own, and\n"
    "each record names its roster: \"roster\" in JSON, a first line \"Roster: NAME\" in\n"
    "text. With one, the records are as above.\n"
    "With --record FILE, --watch writes every load it prints, of every roster, into\n"
    "the recording FILE, an SQLite file created when missing: the load's time, the\n"
    "roster's, the count or the failure's cause, the header's texts when they\n"
    "change and every player's sessions. A recording that another recorder is\n"
    "writing is refused (exit 2), as is a file that is no recording (exit 1); a\n"
    "load that can't be written says so in one line and the watch goes on, writing\n"
    "again once it can. --keep DURATION (90d, 12h, 1h30m) drops what is older, at\n"
    "most once an hour.\n"
    "With a notice rule (--notify, --notify-full, --notify-count, --notify-down),\n"
    "each JSON record carries \"notices\", the notices its load caused ([] when\n"
    "none); the text prints a line \"Notice: TEXT\" for each. A roster that stays\n"
    "down tells so when its time is up, in a record of its own: {\"notices\": [...]}.\n"
    "With --history, the dump prints one table of a recording, also while a\n"
    "recorder writes it: every load (--counts: time, roster, modified, count,\n"
    "failure), the players' sessions that overlap the range (--sessions: roster,\n"
    "name, joined, left) or the joins, leaves and failures (--events: time,\n"
    "roster, name, event, cause). It prints CSV with a header line unless --json\n"
    "asks for one JSON object per line. Times are local, with their offset; a\n"
    "session still on has no time it left.\n"
    "Without --record the dump only reads: it writes no file; it listens only with\n"
    "--metrics.\n"
    "\n"
    "Exit status: 0 loaded or printed, 1 the load showed its failure message, the\n"
    "recording can't be opened or read, or the metrics' address can't be had,\n"
    "2 usage error, or another recorder is writing the recording, 3 the output\n"
    "could not be written.\n";

// Starts from a fresh DumpCommandLine, whose action is UsageError by default, so nothing that
// parse() had already filled in reaches the caller beside the error.
DumpCommandLine usageError(std::string why)
{
    DumpCommandLine line;
    line.error = std::move(why);
    return line;
}

} // namespace

// Fills `line` step by step; a failed check leaves through usageError(), and the action becomes
// Dump only at the very end.
DumpCommandLine DumpCommandLine::parse(int argc, char** argv)
{
    // Skips the program's name. With argc 3 the vector holds argv[1] and argv[2]; with argc 1 or 0
    // both ends are argv, so it is empty and argv[1] is not touched.
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    commandline::ParsedArguments parsed =
        commandline::parseArguments(kDumpProgram, arguments, follow::checkedOptions());
    // The same arguments are read again under the history limits of zero to one positional
    // argument. The second result replaces the first entirely, so a complaint of the first parse
    // about a missing roster no longer counts.
    if (parsed.isSet("history"))
        parsed = commandline::parseArguments(kHistoryProgram, arguments, follow::checkedOptions());
    using Parsed = commandline::ParsedArguments::Action;
    DumpCommandLine line;
    // Run is the one outcome that goes on below; the other three return from inside the switch.
    switch (parsed.action) {
    case Parsed::UsageError:
        return usageError(parsed.error);
    case Parsed::Help:
        line.action = Action::Help;
        return line;
    case Parsed::Version:
        line.action = Action::Version;
        return line;
    case Parsed::Run:
        break;
    }
    if (parsed.isSet("history")) {
        // The result holds either the reason for refusing, as a string, or the finished command.
        // The current time is passed in, cut to whole milliseconds.
        auto history = HistoryCommand::from(parsed, std::chrono::time_point_cast<std::chrono::milliseconds>(
                                                        std::chrono::system_clock::now()));
        if (auto* why = std::get_if<std::string>(&history))
            return usageError(std::move(*why));
        // The string case has returned above, so std::get finds the command here.
        line.history = std::move(std::get<HistoryCommand>(history));
        line.action = Action::History;
        // Leaves before the roster part, so file, address and rosters keep their defaults for a
        // history.
        return line;
    }
    // Reached only without --history; an answer here is the text of the usage error.
    if (auto why = HistoryCommand::misplaced(parsed))
        return usageError(std::move(*why));
    // front() needs at least one argument, so a Run outcome of the kDumpProgram parse has to
    // guarantee one.
    line.file = parsed.arguments.front();
    // Only the exact text "-" counts; "./-" goes on to be read as a name below.
    line.fromStdin = line.file == "-";
    line.watch = parsed.isSet("watch");
    // Only a watch follows several rosters; a single dump names the first one too many.
    if (!line.watch && parsed.arguments.size() > 1)
        return usageError("extra argument '" + parsed.arguments[1] + "'");
    const auto record = parsed.last("record");
    const auto keep = parsed.last("keep");
    // Tested before --keep, so that the next check need not ask for --watch itself: --keep passes
    // only with --record, and --record only with --watch.
    if (record && !line.watch)
        return usageError("--record needs --watch: only a watch has loads to record");
    if (keep && !record)
        return usageError("--keep needs --record: it drops the old part of a recording");
    if (record)
        line.record = record->front();
    // The result is dereferenced without a test, which holds only as long as the table refuses
    // what parseDuration can't read. A duration of 1h30m is kept as 5400000 ms.
    if (keep)
        line.keep = std::chrono::duration_cast<std::chrono::milliseconds>(
            *follow::parseDuration(QString::fromStdString(keep->front()))); // checked by the table
    // Standard input is read once; there is no file to follow.
    if (line.fromStdin && line.watch)
        return usageError("--watch cannot follow standard input ('-')");
    // Without --interval the default of 5 seconds from the header stands. std::stoi throws on text
    // that is no number, hence the need for the table's check.
    if (const auto interval = parsed.last("interval"))
        line.interval = std::stoi(interval->front()); // checked by the table
    line.json = parsed.isSet("json");
    // What only a watch does: one load has nothing to compare with and nobody to scrape it.
    for (const commandline::ParsedArguments::Given& given : parsed.given) {
        // The prefix test covers --notify, --notify-full, --notify-count and --notify-down at
        // once, and would also take in a new option whose name begins that way. --metrics-players
        // is not listed: it needs --metrics below, which in turn needs --watch.
        const std::string_view name = given.option->name;
        const bool watchOnly = name == "metrics" || name == "until-notified" || name.starts_with("notify");
        if (watchOnly && !line.watch)
            return usageError("--" + std::string(name) + " needs --watch");
    }
    // The text is kept as given beside the parsed address. std::get throws if parseMetricsAddress
    // answers with anything but an address, so the table must have refused such text already.
    if (const auto metrics = parsed.last("metrics")) {
        line.metricsText = metrics->front();
        line.metrics = std::get<follow::MetricsAddress>(
            follow::parseMetricsAddress(QString::fromLocal8Bit(line.metricsText))); // checked by the table
    }
    line.metricsPlayers = parsed.isSet("metrics-players");
    if (line.metricsPlayers && !line.metrics)
        return usageError("--metrics-players needs --metrics");
    line.alerts = follow::alertRules(parsed);
    // Worked out from the rules as read, not from the option names, so a further kind of rule has
    // to be added to this condition or --until-notified would refuse it.
    line.hasNoticeRule = line.alerts.full || !line.alerts.counts.empty() || line.alerts.down ||
                         !line.alerts.names.empty();
    line.untilNotified = parsed.isSet("until-notified");
    if (line.untilNotified && !line.hasNoticeRule)
        return usageError("--until-notified needs a notice: --notify, --notify-full, --notify-count or --notify-down");
    // For standard input both rosters and address stay at their defaults; a caller has to look at
    // fromStdin before using them.
    if (!line.fromStdin) {
        for (const std::string& name : parsed.arguments) {
            // Standard input is read once; there is nothing of it to follow beside other rosters.
            if (name == "-")
                return usageError("--watch cannot follow standard input ('-')");
            // The name is classified once here, and the result is moved into the list only after a
            // refusal has been ruled out, since the error needs its reason. With "--watch a.json
            // -" the first name is added and the second ends in the usage error above.
            fetch::RosterAddress address = fetch::RosterAddress::ofName(QByteArray::fromStdString(name));
            if (address.kind == fetch::RosterAddress::Kind::Refused)
                return usageError(address.reason.toStdString());
            line.rosters.push_back({name, std::move(address)});
        }
        // The list can't be empty: the loop adds one entry per argument or returns. A single dump
        // can therefore use `address` and needn't look at the list.
        line.address = line.rosters.front().address;
    }
    line.action = Action::Dump;
    return line;
}

// The first piece is made a std::string because a string_view can't be joined with + to a
// std::string here.
std::string DumpCommandLine::help()
{
    return std::string(kHelpStart) + commandline::optionsHelp(commandline::Dump) + std::string(kHelpEnd);
}
