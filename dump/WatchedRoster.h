#pragma once

#include "DumpCommandLine.h"
#include "DumpFollower.h"

#include "RosterReader.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace follow {
class LoadRecorder;
}

// One roster of vardello-dump --watch: its own reader and follower, and what becomes of each
// load that counts beside its record (the recording, when asked for). Several rosters are
// several of these, each going its own way; what they share is passed in.
class WatchedRoster {
public:
    struct Shared {
        DumpFollower::Format format = DumpFollower::Format::Text;
        std::chrono::seconds interval{5};
        // More than one roster is watched: each record names its own.
        bool named = false;
        // Where the loads are recorded; none when not asked for.
        follow::LoadRecorder* recorder = nullptr;
        std::FILE* out = stdout;
        std::function<void()> onOutputLost;
        // Where each roster's loads are counted for Prometheus, by its place among the rosters;
        // none when not asked for.
        dumpmetrics::MetricsExporter* exporter = nullptr;
        // What to tell of each roster; none when no notice rule is given.
        const follow::AlertRules* alerts = nullptr;
        bool untilNotified = false;
        std::function<void()> onNotified;
    };

    // `index` is the roster's place on the command line.
    WatchedRoster(const DumpCommandLine::Roster& roster, std::size_t index, const Shared& shared);
    WatchedRoster(const WatchedRoster&) = delete;
    WatchedRoster& operator=(const WatchedRoster&) = delete;

    // Follows the file or polls the address; the first load is printed at once.
    void start();
    [[nodiscard]] bool outputLost() const { return follower_.outputLost(); }
    [[nodiscard]] int outputError() const { return follower_.outputError(); }
    [[nodiscard]] bool isOn() const { return follower_.isOn(); }

private:
    void record(const roster::LoadResult& load, const follow::LiveSession::SharedLoad& held);

    DumpCommandLine::Roster roster_;
    std::chrono::seconds interval_;
    follow::LoadRecorder* recorder_;
    roster::RosterReader reader_;
    DumpFollower follower_;
};
