#pragma once

#include "Alerts.h"
#include "MetricsAddress.h"
#include "HistoryCommand.h"
#include "RosterAddress.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What vardello-dump was asked to do.
struct DumpCommandLine {
    enum class Action { Dump, History, Help, Version, UsageError };

    Action action = Action::UsageError;
    bool json = false;
    bool watch = false;
    // How often --watch asks again for a roster on the web, in seconds.
    int interval = 5;
    // The roster's name or address exactly as given, bytes in the local file-name encoding.
    std::string file;
    // The file was given as "-": the roster comes on standard input. A file
    // that really is called "-" is given as "./-".
    bool fromStdin = false;
    // What the file names, for a dump not from standard input: the local name to open (a file:
    // address's path) or the address to fetch; a refused one is a usage error.
    fetch::RosterAddress address = {};
    // --metrics: where to serve the metrics while watching, as given and as read.
    std::optional<follow::MetricsAddress> metrics;
    std::string metricsText;
    bool metricsPlayers = false;
    // What to tell while watching; a notice rule given puts "notices" in every JSON record.
    follow::AlertRules alerts = {};
    bool hasNoticeRule = false;
    bool untilNotified = false;
    // For History: what to print from which recording.
    HistoryCommand history = {};
    // With --watch, every roster followed, in the order given; the first is `file` and `address`.
    struct Roster {
        std::string name;
        fetch::RosterAddress address;
    };
    std::vector<Roster> rosters = {};
    // --record FILE: the recording every load is written into, the name's bytes as given.
    std::optional<std::string> record = {};
    // --keep DURATION: what the recording drops as too old.
    std::optional<std::chrono::milliseconds> keep = {};
    // For a usage error: what was wrong, in a few words, naming the argument.
    std::string error;

    [[nodiscard]] static DumpCommandLine parse(int argc, char** argv);
    // The help, from the first line to the exit statuses.
    [[nodiscard]] static std::string help();
};
