/*
 * Turns a parsed command line into one action and an exit status. Help, version, usage errors and
 * history finish at once; a dump then goes one of two ways. A single load comes from the web,
 * standard input or a local file as one LoadResult and is printed in one place. A watch sets up an
 * optional recorder and metrics exporter, hands both to one WatchedRoster per roster, prints the
 * first loads, and then stays in Qt's event loop until a signal, lost output or a notification
 * quits it.
 */
#include "DumpCommandLine.h"
#include "DumpFollower.h"
#include "ExitStatus.h"
#include "LoadRecorder.h"
#include "QuitOnSignal.h"
#include "SingleLoad.h"
#include "WatchedRoster.h"

#include "FetchedRoster.h"
#include "Fetcher.h"
#include "LoadResult.h"
#include "MetricsExporter.h"
#include "OptionTable.h"
#include "RosterAddress.h"
#include "RosterReader.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

int usageError(const std::string& why)
{
    std::fputs(commandline::usageErrorText("vardello-dump", why).c_str(), stderr);
    return exitWith(ExitStatus::Usage);
}

// How the failure line names the roster: as it was given, standard input in words.
std::string rosterName(const DumpCommandLine& line)
{
    return line.fromStdin ? std::string(kStandardInputName) : line.file;
}

// Makes the asynchronous fetch look like a blocking call: the application and its event loop live
// only inside this function, and the loop runs until the fetcher reports. The finished handler
// copies the result into a local, so loadFetched() can use it after the loop has ended.
roster::LoadResult fetchOnce(int argc, char** argv, const QUrl& url)
{
    QCoreApplication application(argc, argv);
    fetch::Fetcher fetcher;
    fetch::FetchResult fetched;
    QObject::connect(&fetcher, &fetch::Fetcher::finished, [&](const fetch::FetchResult& result) {
        fetched = result;
        QCoreApplication::quit();
    });
    fetcher.fetch(url);
    QCoreApplication::exec();
    return fetch::loadFetched(fetched);
}

// The one way a single load is printed, whatever it was read from.
int print(const roster::LoadResult& load, const DumpCommandLine& line)
{
    return printLoad(load, rosterName(line), line.json);
}

// The recording asked for, or why there is none: a store that is busy is a second recorder.
std::variant<std::optional<follow::LoadRecorder>, int> openRecording(const DumpCommandLine& line)
{
    // Three outcomes share the return type: an empty optional when no recording was asked for, a
    // filled one when the store opened, and an int holding the exit status when it didn't. The
    // caller must test for the int first.
    if (!line.record)
        return std::optional<follow::LoadRecorder>();
    auto opened = follow::RecordingStore::open(*line.record, {.keep = line.keep});
    if (auto* error = std::get_if<follow::StoreError>(&opened)) {
        std::fputs(("vardello-dump: " + error->message + "\n").c_str(), stderr);
        return exitWith(error->kind == follow::StoreError::Kind::Busy ? ExitStatus::RecorderBusy
                                                                      : ExitStatus::RecordingRefused);
    }
    // Builds the recorder in place inside the optional, moving the opened store into it.
    return std::optional<follow::LoadRecorder>(std::in_place, std::get<follow::RecordingStore>(std::move(opened)));
}

// Declaration order matters here: the rosters hold pointers to the recorder, the exporter and the
// alerts, so they are declared last and destroyed first.
int followRosters(int argc, char** argv, const DumpCommandLine& line)
{
    auto recording = openRecording(line);
    if (const int* status = std::get_if<int>(&recording))
        return *status;
    // A reference into the variant, not a copy. The rosters are given this recorder's address, so
    // `recording` must stay untouched while they exist.
    auto& recorder = std::get<std::optional<follow::LoadRecorder>>(recording);
    QCoreApplication application(argc, argv);
    // A reader that went away is an output that can't be written, not a reason to die unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends it as a kill does; a reader that stopped reading holds none of them up.
    const QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
    std::optional<dumpmetrics::MetricsExporter> exporter;
    if (line.metrics) {
        std::vector<std::string> names;
        for (const DumpCommandLine::Roster& roster : line.rosters)
            names.push_back(roster.name);
        // The names are in the order of line.rosters, the same order that numbers the
        // WatchedRoster objects below.
        exporter.emplace(names, dumpmetrics::ExpositionOptions{.players = line.metricsPlayers});
        // Listening comes before any roster starts, so an address that can't be served ends the
        // program with nothing printed on standard output.
        if (!exporter->listen(*line.metrics)) {
            std::fprintf(stderr, "vardello-dump: cannot serve the metrics on %s: %s\n", line.metricsText.c_str(),
                         exporter->errorString().toLocal8Bit().constData());
            return exitWith(ExitStatus::FailureShown);
        }
    }
    // What the rosters have in common. A null recorder, exporter or alerts pointer means that the
    // feature wasn't asked for, and `named` is set from two rosters on. Both callbacks merely quit
    // the event loop; which of them ended it is worked out afterwards from the rosters' own state.
    const WatchedRoster::Shared shared{
        .format = line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text,
        .interval = std::chrono::seconds(line.interval),
        .named = line.rosters.size() > 1,
        .recorder = recorder ? &*recorder : nullptr,
        .out = stdout,
        .onOutputLost = [] { QCoreApplication::quit(); },
        .exporter = exporter ? &*exporter : nullptr,
        .alerts = line.hasNoticeRule ? &line.alerts : nullptr,
        .untilNotified = line.untilNotified,
        .onNotified = [] { QCoreApplication::quit(); },
    };
    std::vector<std::unique_ptr<WatchedRoster>> rosters;
    for (std::size_t i = 0; i < line.rosters.size(); ++i)
        rosters.push_back(std::make_unique<WatchedRoster>(line.rosters[i], i, shared));
    const auto anyLost = [&] {
        return std::any_of(rosters.begin(), rosters.end(), [](const auto& one) { return one->outputLost(); });
    };
    // The first loads are printed before the event loop runs, and their output may be lost already.
    // An --until-notified watch may be done with a first load too: a roster started and stopped.
    std::size_t started = 0;
    // Looks only at the rosters already started, since the rest have had no chance to be on. With
    // none started the range is empty and the answer is true, which lets the loop below begin. If
    // the first of three turns off during its start, `started` is 1, the answer becomes false and
    // the other two are never started.
    const auto allOn = [&] {
        return std::all_of(rosters.begin(), rosters.begin() + static_cast<std::ptrdiff_t>(started),
                           [](const auto& one) { return one->isOn(); });
    };
    for (const auto& roster : rosters) {
        if (anyLost() || !allOn())
            break;
        roster->start();
        ++started;
    }
    // A quit() called before exec() has no effect, so a watch that ended during the first loads
    // must be caught here or the loop would run on.
    if (!anyLost() && allOn())
        QCoreApplication::exec();
    // The first roster in command line order that lost its output supplies the error. Otherwise
    // the watch ends as Loaded, even if some loads failed along the way.
    for (const auto& roster : rosters)
        if (roster->outputLost())
            return outputLost(roster->outputError());
    return exitWith(ExitStatus::Loaded);
}

int historyExit(HistoryCommand::Outcome outcome)
{
    switch (outcome) {
    case HistoryCommand::Outcome::Printed: return exitWith(ExitStatus::Loaded);
    case HistoryCommand::Outcome::Refused: return exitWith(ExitStatus::RecordingRefused);
    case HistoryCommand::Outcome::OutputLost: return outputLost();
    }
    // Reached only by a value outside the three cases, which then counts as a refusal and not as a
    // success.
    return exitWith(ExitStatus::RecordingRefused);
}

} // namespace

int main(int argc, char** argv)
{
    const DumpCommandLine line = DumpCommandLine::parse(argc, argv);
    switch (line.action) {
    case DumpCommandLine::Action::Help:
        if (const int error = printAll(DumpCommandLine::help()); error != 0)
            return outputLost(error);
        return exitWith(ExitStatus::Loaded);
    case DumpCommandLine::Action::Version:
        return printVersion();
    case DumpCommandLine::Action::UsageError:
        return usageError(line.error);
    case DumpCommandLine::Action::History:
        return historyExit(line.history.run(stdout, stderr));
    case DumpCommandLine::Action::Dump:
        break;
    }
    // Tested before the kind of address, because a watch takes its rosters from line.rosters, web
    // addresses included. The single loads below use line.address or standard input.
    if (line.watch)
        return followRosters(argc, argv, line);
    if (line.address.kind == fetch::RosterAddress::Kind::Web)
        return print(fetchOnce(argc, argv, line.address.url), line);
    if (line.fromStdin)
        return print(loadStandardInput(), line);
    return print(roster::RosterReader().load(line.address.localName.toStdString()), line);
}
