// Times the recorder's store and the recording's reader, for tools/bench/run-recording-benchmark.sh.

#include "HistoryOutput.h"
#include "RecordingReader.h"
#include "RecordingStore.h"

#include <algorithm>
#include <ctime>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: recording-bench record [PLAYERS]\n"
    "       recording-bench read RECORDING [ROSTER]\n"
    "\n"
    "record: the cost of recording a load into a new recording in a temporary folder: 3,000\n"
    "loads of 100 players of whom one leaves and one joins each time, then loads of PLAYERS\n"
    "players (default 100,000): the first (all join), 10 unchanged, 10 where one leaves and\n"
    "one joins, and 6 that alternate between two different crowds (all join and all leave\n"
    "each time).\n"
    "read: on RECORDING, the time to open it, the counts of ROSTER (default its first) over\n"
    "its whole span in 1,000 buckets, the zoom steps of a plot, the counts of the last 30\n"
    "days as CSV (written to /dev/null), a player's sessions and a name's completion.\n";

using Clock = std::chrono::steady_clock;

// The process's CPU time (user and system) in ms: the cost of a write, where the wall clock
// also counts the disk's flushes and the other work of a busy machine.
double cpuMillis()
{
    // Only differences between two calls mean anything to the callers here.
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double mean = 0, median = 0, p99 = 0, max = 0;
};

// Takes a copy because it sorts. The median is the upper of the two middle values for an even
// count: of 10 values, index 5. The 99th percentile of 3,000 values is index 2970, while of 10 it
// is index 9, the maximum. No values give all zeros.
Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    for (double v : values)
        s.mean += v;
    s.mean /= static_cast<double>(values.size());
    s.median = values[values.size() / 2];
    s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    s.max = values.back();
    return s;
}

// Names are numbered from offset, so two lists whose number ranges do not overlap share no name.
std::vector<std::string> crowd(std::size_t players, std::size_t offset)
{
    std::vector<std::string> names;
    names.reserve(players);
    for (std::size_t n = 0; n < players; ++n)
        names.push_back("Hráč " + std::to_string(n + offset) + " Dvořák");
    return names;
}

// Runs four kinds of load against one store in a fresh folder, under two roster names. The order
// of the large loads matters: each series starts from the names the one before it left in the
// store.
int record(std::size_t players)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/recording-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("recording-bench");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    int status = 0;
    {
        // The store lives in this inner block so that it is destroyed before its folder is
        // deleted.
        auto opening = follow::RecordingStore::open((folder / "bench.sqlite").string());
        if (auto* error = std::get_if<follow::StoreError>(&opening)) {
            std::fprintf(stderr, "recording-bench: %s\n", error->message.c_str());
            return 1;
        }
        follow::RecordingStore& store = std::get<follow::RecordingStore>(opening);
        // A made-up clock that moves 5 seconds a load, so times rise steadily over both rosters
        // without any waiting.
        auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        double cpu = 0; // of the last timed load
        // Each load's names stay as they are while the store holds them, as a load's do.
        using Names = std::shared_ptr<const std::vector<std::string>>;
        // Keeps the previous load's names alive during the next record call. If the store drops
        // its reference there, it is not the last one, and the freeing waits for the assignment
        // after the clocks are read.
        Names lastHeld;
        // Records one load and returns its wall time. The views and the load are built before the
        // clocks start, so only the record call is measured.
        const auto timed = [&](std::string_view roster, const Names& held) {
            const std::vector<std::string>& names = *held;
            std::vector<std::string_view> views(names.begin(), names.end());
            follow::LoadToRecord load;
            load.roster = roster;
            now += std::chrono::seconds(5);
            load.loadedAt = now;
            load.modified = now;
            load.names = std::move(views);
            load.header = {"Hvozd", "Ota", "200", std::to_string(names.size())};
            // As the live loop hands its load over: held by others, so the store need not copy the names.
            load.namesHolder = held;
            const auto start = Clock::now();
            const double cpuStart = cpuMillis();
            if (auto error = store.record(load)) {
                std::fprintf(stderr, "recording-bench: %s\n", error->message.c_str());
                std::exit(1);
            }
            // Left in the outer variable for the caller, who has to read it before the next timed
            // call overwrites it.
            cpu = cpuMillis() - cpuStart;
            const double took = millisSince(start);
            // The names the store let go of are freed here, outside the time: a load's names are a
            // few blocks, the benchmark's a string each.
            lastHeld = held;
            return took;
        };
        // Runs in step with times: both are cleared before each new series, or the means would mix
        // two kinds of load.
        std::vector<double> cpus;
        const auto timedWithCpu = [&](std::string_view roster, const Names& names) {
            const double took = timed(roster, names);
            cpus.push_back(cpu);
            return took;
        };

        std::vector<std::string> small = crowd(100, 0);
        std::vector<double> times;
        // Each load overwrites one slot, going round the 100: load 0 puts number 1000 in slot 0,
        // and load 100 puts number 1100 there. The numbers never repeat, so each joiner is a new
        // name. The very first load has all 100 joining and is part of the figures. The list is
        // copied for each load, outside the timing, so that earlier lists stay as they were
        // recorded.
        for (std::size_t i = 0; i < 3000; ++i) {
            small[i % small.size()] = "Hráč " + std::to_string(1000 + i) + " Novák";
            times.push_back(timedWithCpu("small.xml", std::make_shared<const std::vector<std::string>>(small)));
        }
        const Spread s = spreadOf(times);
        std::printf("record 100 players, one leaves and one joins: mean %.3f ms, median %.3f, p99 %.3f, max %.3f "
                    "(%zu loads; CPU mean %.3f ms)\n",
                    s.mean, s.median, s.p99, s.max, times.size(), spreadOf(cpus).mean);

        // The second list starts numbering where the first ends, so the two have no name in
        // common.
        const auto first = std::make_shared<const std::vector<std::string>>(crowd(players, 0));
        const auto second = std::make_shared<const std::vector<std::string>>(crowd(players, players));
        const double firstTook = timed("large.xml", first);
        std::printf("record %zu players, the first load (all join): %.1f ms (CPU %.1f ms)\n", players, firstTook, cpu);
        times.clear();
        cpus.clear();
        // Hands over the very same list object each time, not an equal copy.
        for (int i = 0; i < 10; ++i)
            times.push_back(timedWithCpu("large.xml", first));
        const Spread same = spreadOf(times);
        std::printf("record %zu players, unchanged: mean %.2f ms, median %.2f, max %.2f (10 loads; CPU mean %.2f ms)\n",
                    players, same.mean, same.median, same.max, spreadOf(cpus).mean);
        times.clear();
        cpus.clear();
        // A copy, since the untouched first list is needed again for the alternating loads.
        auto churned = *first;
        // With 100,000 players the leavers stand at 0, 7919, 15838 and so on up to 71271, spread
        // over the list rather than side by side. The modulus keeps the index in range for small
        // rosters. One goes and one comes, so the size stays the same.
        for (std::size_t i = 0; i < 10; ++i) {
            // As a server writes it: the one who left gone from the middle, the new one last.
            churned.erase(churned.begin() + static_cast<std::ptrdiff_t>((i * 7919) % churned.size()));
            churned.push_back("Hráč " + std::to_string(i) + " Svoboda");
            times.push_back(timedWithCpu("large.xml", std::make_shared<const std::vector<std::string>>(churned)));
        }
        const Spread one = spreadOf(times);
        std::printf("record %zu players, one leaves and one joins: mean %.2f ms, median %.2f, max %.2f (10 loads; CPU "
                    "mean %.2f ms)\n",
                    players, one.mean, one.median, one.max, spreadOf(cpus).mean);
        times.clear();
        cpus.clear();
        // Begins with the second list because the store last saw a variant of the first; that way
        // the first of the six loads also replaces everyone.
        for (int i = 0; i < 6; ++i)
            times.push_back(timedWithCpu("large.xml", i % 2 == 0 ? second : first));
        const Spread all = spreadOf(times);
        std::printf("record %zu players, all leave and as many join: mean %.1f ms, median %.1f, max %.1f (6 loads; CPU "
                    "mean %.1f ms)\n",
                    players, all.mean, all.median, all.max, spreadOf(cpus).mean);
    }
    // With an error code, a failed removal does not throw, and it does not change the status
    // either.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

// The best and the first of `runs` runs of `body`, in ms.
std::pair<double, double> bestOf(int runs, const std::function<void()>& body)
{
    // At least one run is needed, or this starting value would be returned. The body is run again
    // and again, so one that counts something must reset its counter itself.
    double best = 1e300, first = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        const double took = millisSince(start);
        if (i == 0)
            first = took;
        best = std::min(best, took);
    }
    // The first run leads the pair and the best follows, the order in which the callers unpack it.
    // They are reported apart because later runs can profit from caches the first one filled.
    return {first, best};
}

// Times each query on an existing recording, in an order where later ones use earlier results: the
// span sets the ranges, a name found by prefix sets the player, and the markers of one name query
// feed the next.
int read(const std::string& path, std::string roster)
{
    // Runs until the span is known, so the first figure includes opening the file and, when no
    // roster was given, looking one up.
    auto start = Clock::now();
    auto opening = follow::RecordingReader::open(path);
    if (auto* error = std::get_if<follow::StoreError>(&opening)) {
        std::fprintf(stderr, "recording-bench: %s\n", error->message.c_str());
        return 1;
    }
    follow::RecordingReader& reader = std::get<follow::RecordingReader>(opening);
    if (roster.empty()) {
        const auto rosters = reader.rosters().value;
        if (rosters.empty()) {
            std::fprintf(stderr, "recording-bench: %s holds no roster\n", path.c_str());
            return 1;
        }
        roster = rosters.front();
    }
    const auto span = reader.span(roster).value;
    std::printf("open and find the span: %.1f ms\n", millisSince(start));
    if (!span)
        return 1;
    const auto from = span->first;
    // One millisecond past the end of the span, so that a range that leaves out its end still
    // covers a load at that very time.
    const auto until = span->second + std::chrono::milliseconds(1);

    std::size_t loads = 0;
    const auto [allFirst, allBest] = bestOf(5, [&] {
        const auto buckets = reader.countBuckets(roster, from, until, 1000).value;
        // Reset in every run, as the body runs five times and the sum would otherwise be five
        // times too large.
        loads = 0;
        for (const auto& b : buckets)
            loads += static_cast<std::size_t>(b.loads);
    });
    std::printf("counts of the whole span (%.0f days, %zu loads) in 1,000 buckets: first %.1f ms, best of 5 %.1f ms\n",
                std::chrono::duration<double>(until - from).count() / 86400, loads, allFirst, allBest);

    // The zoom steps of a plot: each range a fifth of the one before it, ending at the last load.
    auto width = until - from;
    // Each step keeps four fifths of the width: 365 days become 292, then 233.6. The
    // multiplication comes first because the width is a whole number of ticks.
    for (int step = 1; step <= 8; ++step) {
        width = width * 4 / 5;
        // Steps 1, 3 and 5 narrow the width but are not timed, which leaves 2, 4, 6, 7 and 8 in
        // the output.
        if (step % 2 == 1 && step != 7)
            continue;
        const auto [first, best] = bestOf(3, [&] { (void)reader.countBuckets(roster, until - width, until, 1000); });
        std::printf("zoom step to %.2f days: first %.1f ms, best of 3 %.1f ms\n",
                    std::chrono::duration<double>(width).count() / 86400, first, best);
    }
    // These widths do not depend on the recording; for one shorter than 30 days, the range begins
    // before its first load.
    for (const auto days : {30, 7, 1}) {
        const auto w = std::chrono::hours(24 * days);
        const auto [first, best] = bestOf(3, [&] { (void)reader.countBuckets(roster, until - w, until, 1000); });
        std::printf("the last %d days in 1,000 buckets: first %.1f ms, best of 3 %.1f ms\n", days, first, best);
    }

    // Output thrown away by the system keeps the disk out of the figures, leaving the queries and
    // the formatting.
    std::FILE* null = std::fopen("/dev/null", "w");
    const std::pair<follow::HistoryTable, const char*> tables[] = {{follow::HistoryTable::Counts, "counts"},
                                                                  {follow::HistoryTable::Sessions, "sessions"},
                                                                  {follow::HistoryTable::Events, "events"}};
    for (const auto& [table, name] : tables) {
        std::size_t bytes = 0;
        const auto [csvFirst, csvBest] = bestOf(3, [&] {
            // Counts one run's output only; the value printed is that of the last run.
            bytes = 0;
            follow::RecordFilter filter;
            // This filter sets a start time but no roster, unlike the one for the sessions below.
            filter.since = until - std::chrono::hours(24 * 30);
            (void)follow::HistoryOutput(follow::HistoryFormat::Csv)
                .write(reader, filter, table, [&](std::string_view piece) {
                    // The writer hands over its output in pieces. Each call adds to the size and
                    // returns whether the whole piece was written.
                    bytes += piece.size();
                    return std::fwrite(piece.data(), 1, piece.size(), null) == piece.size();
                });
        });
        std::printf("%s of the last 30 days as CSV (%zu bytes): first %.0f ms, best of 3 %.0f ms\n", name, bytes,
                    csvFirst, csvBest);
    }

    // Picks a real name for the sessions query. The prefix matches the names gen-recording makes,
    // such as number 1 or 10 to 19. Only the first result is used.
    const auto names = reader.namesStartingWith(roster, "Hráč 1", 20).value;
    std::size_t sessions = 0;
    const auto [sessionsFirst, sessionsBest] = bestOf(3, [&] {
        sessions = 0;
        follow::RecordFilter filter;
        filter.roster = roster;
        if (!names.empty())
            filter.player = names.front();
        (void)reader.forEachSession(filter, [&](const follow::SessionRow&) { ++sessions; });
    });
    std::printf("one player's sessions over the whole span (%zu): first %.1f ms, best of 3 %.1f ms\n", sessions,
                sessionsFirst, sessionsBest);
    const auto [namesFirst, namesBest] = bestOf(3, [&] { (void)reader.namesStartingWith(roster, "Hráč 12", 20); });
    std::printf("names starting with a prefix (20 at most): first %.2f ms, best of 3 %.2f ms\n", namesFirst, namesBest);
    // The history window's completion: every name once, then, as a recorder adds loads, the names
    // of what came since.
    std::size_t every = 0;
    // The limit is far above the number of names a recording could hold, so it cuts nothing off.
    const auto [everyFirst, everyBest] = bestOf(3, [&] {
        every = reader.namesStartingWith(roster, "", std::numeric_limits<std::size_t>::max() / 2).value.size();
    });
    std::printf("every name, the crowds' members too (%zu): first %.1f ms, best of 3 %.1f ms\n", every, everyFirst,
                everyBest);
    // Declared outside the body so that the last run's result survives: its lastPlayer and
    // lastCrowd are where the next query starts.
    follow::AddedNames added;
    const auto [addedFirst, addedBest] = bestOf(3, [&] { added = reader.namesAddedAfter(roster, 0, 0).value; });
    std::printf("every name through the rows and crowds added (%zu): first %.1f ms, best of 3 %.1f ms\n",
                added.names.size(), addedFirst, addedBest);
    // Asks again from the markers just returned. With no recorder adding to the file meanwhile,
    // there is nothing new, so this is the cost of finding that out.
    const auto [sinceFirst, sinceBest] =
        bestOf(3, [&] { (void)reader.namesAddedAfter(roster, added.lastPlayer, added.lastCrowd); });
    std::printf("the names added since, none: first %.3f ms, best of 3 %.3f ms\n", sinceFirst, sinceBest);
    std::fclose(null);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Without arguments the command is empty, matches neither name and ends at the usage text.
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "record" && argc <= 3) {
        std::size_t players = 100000;
        if (argc == 3) {
            const std::string_view text = argv[2];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), players);
            // The whole argument must be a number. Zero is refused because record erases an entry
            // from the list and takes a remainder by its size, which an empty list does not allow.
            if (error != std::errc() || end != text.data() + text.size() || players == 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        }
        return record(players);
    }
    // Without a third argument, read gets an empty roster name and takes the recording's first
    // roster.
    if (command == "read" && (argc == 3 || argc == 4))
        return read(argv[2], argc == 4 ? argv[3] : "");
    std::fputs(kUsage, stderr);
    return 2;
}
