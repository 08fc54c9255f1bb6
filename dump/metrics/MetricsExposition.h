#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dumpmetrics {

// How one followed roster stands, as the exposition shows it. The owner keeps one per roster and
// updates it after each load; nothing here reads a clock or a file.
struct RosterMetrics {
    // The roster as the user named it (a path or an address), as bytes: the label `roster`.
    std::string roster;
    // Whether the last load succeeded.
    bool up = false;
    // Rows of the last good load (0 before the first one).
    std::int64_t players = 0;
    // The roster's own playerscount and maxplayers of the last good load, when they are integers.
    std::optional<std::int64_t> playersReported;
    std::optional<std::int64_t> playerLimit;
    // When the roster shown was written, and when the last load (good or failed) was made, in
    // milliseconds since the epoch; absent when unknown or before the first load.
    std::optional<std::int64_t> rosterModifiedMs;
    std::optional<std::int64_t> lastLoadMs;
    std::uint64_t loadsOk = 0;
    std::uint64_t loadsFailed = 0;
    // Players who joined and left since the program started, counted as the live session does.
    std::uint64_t joins = 0;
    std::uint64_t leaves = 0;
    // The names of the last good load, in any order, repeated where the roster repeats them.
    // Exported only when the user asked for the players.
    std::vector<std::string> online;
};

// One load as the metrics count it, whatever came of it.
struct LoadForMetrics {
    bool ok = false;
    // When the load was made, and (a good one) when the roster it read was written, if known.
    std::int64_t atMs = 0;
    std::optional<std::int64_t> rosterModifiedMs;
    // A good load's rows, and its own counts when they are integers.
    std::vector<std::string> names;
    std::optional<std::int64_t> playersReported;
    std::optional<std::int64_t> playerLimit;
    // Players who joined and left since the last good load (a good load only).
    std::uint64_t joined = 0;
    std::uint64_t left = 0;
};

// Counts the load in: a good one replaces what the last good one showed, a failed one marks the
// roster down and counts, leaving the players, counts and time of the last good load as they
// were (what the window and the dump go on showing).
void recordLoad(RosterMetrics& metrics, const LoadForMetrics& load);

struct ExpositionOptions {
    // One series per player online: a name is personal data, so only on request.
    bool players = false;
};

// The rosters in Prometheus's text format, version 0.0.4: every family with its HELP and TYPE
// lines and one series per roster (per roster and name for the players), in the order given.
//
// Label values are escaped as the format requires (backslash, double quote, line feed). The
// format wants UTF-8; a byte that is not part of valid UTF-8 (a file name can hold any byte) is
// written as the four characters \xHH, so that two rosters named by different bytes stay two
// series. A roster named twice is exported once, as the first of them stands; a name standing
// twice in one roster is one series whose value is how many players bear it.
[[nodiscard]] std::string exposition(const std::vector<RosterMetrics>& rosters, ExpositionOptions options = {});

// What a scrape answers with, for the server and its tests.
inline constexpr std::string_view expositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as the exposition writes it between its double quotes.
[[nodiscard]] std::string escapeLabelValue(std::string_view bytes);

} // namespace dumpmetrics
