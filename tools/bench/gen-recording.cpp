// Writes a benchmark recording: a server whose players come and go, loaded every INTERVAL
// seconds for DAYS days up to now, through the recorder's own store (one transaction per load).

#include "HistoryTime.h"
#include "RecordingStore.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: gen-recording [--days DAYS] [--interval SECONDS] [--players N] [--crowd-every LOADS] OUT.sqlite\n"
    "\n"
    "Records DAYS days (default 365) of loads, one every SECONDS (default 5), ending now,\n"
    "of a roster \"bench.xml\" whose N players (default 100) on average come and go: each\n"
    "player on leaves with a chance of one in 720 a load (an hour at 5 s), and new ones\n"
    "join from a pool of 20 x N names to hold about N on; one load in 2,000 fails. With\n"
    "--crowd-every, every LOADS loads a crowd of 300 players never seen before joins at\n"
    "once (the store keeps it as one crowd row) and leaves LOADS / 2 loads later. The\n"
    "same options always give the same loads.\n";

// Accepts plain decimal digits that fill the whole text: "5s", "-5", an empty text and a number
// too big for 64 bits all fail. A failed call can still change value, since "5s" stores 5 first,
// so callers must not go on with it.
bool parseNumber(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// splitmix64: the same numbers on every platform.
struct Random {
    // The seed is fixed and shared by all draws of a run. How many draws a load takes depends on
    // who is online, so one draw more or less shifts all later loads.
    std::uint64_t state = 20261225;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // bound must not be zero. The remainder favours low numbers slightly, by an amount that does
    // not matter for bounds as small as these.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
};

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t days = 365, interval = 5, players = 100, crowdEvery = 0;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::uint64_t* target = arg == "--days"          ? &days
                                : arg == "--interval"    ? &interval
                                : arg == "--players"     ? &players
                                : arg == "--crowd-every" ? &crowdEvery
                                                         : nullptr;
        // A known option whose value is missing or malformed falls through to the usage text,
        // because the output name is considered only when target is null.
        if (target && i + 1 < argc && parseNumber(argv[i + 1], *target)) {
            ++i;
        } else if (!target && out.empty() && !arg.starts_with("-")) {
            out = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // The interval is a divisor below and the player count a bound for random numbers, so neither
    // may be zero. Zero days is accepted and records no loads.
    if (out.empty() || interval == 0 || players == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // 365 days at 5 seconds make 6,307,200 loads. Load 0 falls on start and the last one an
    // interval before now.
    const std::uint64_t loads = days * 86400 / interval;
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const auto start = now - std::chrono::seconds(loads * interval);
    // One recorder's run through the whole span, its clock at each load's time.
    follow::RecordTime recorderAt = start;
    follow::StoreOptions options;
    // The clock reads recorderAt by reference, so the variable must outlive the store, and setting
    // it before each record call moves the store's time along.
    options.clock = [&recorderAt] { return recorderAt; };
    auto opening = follow::RecordingStore::open(out, options);
    if (auto* error = std::get_if<follow::StoreError>(&opening)) {
        std::fprintf(stderr, "gen-recording: %s\n", error->message.c_str());
        return 1;
    }
    follow::RecordingStore& store = std::get<follow::RecordingStore>(opening);

    std::vector<std::string> pool;
    for (std::uint64_t n = 0; n < players * 20; ++n)
        pool.push_back("Hráč " + std::to_string(n) + " Dvořák");
    Random random;
    std::vector<std::uint32_t> online;
    // Mirrors online by pool index, so that a candidate is checked without a search and no name is
    // on twice.
    std::vector<bool> isOn(pool.size(), false);
    const follow::RecordedHeader header{"Hvozd", "Ota", std::to_string(players * 2), std::nullopt};
    std::vector<std::string_view> names;
    constexpr std::uint64_t kCrowd = 300;
    std::vector<std::string> crowd;
    const auto began = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < loads; ++i) {
        // A leaver's place is taken by the last entry, and k stays where it is so that the moved
        // player gets a draw of its own.
        for (std::size_t k = 0; k < online.size();) {
            if (random.below(720) == 0) {
                isOn[online[k]] = false;
                online[k] = online.back();
                online.pop_back();
            } else {
                ++k;
            }
        }
        // The fuller the roster, the likelier the loop stops: of 100 wanted with 60 on, it goes on
        // for draws from 30 to 99, or 70 times in 100. Each try, even one that hits a player
        // already on, then ends the joining with a chance of one in four, so a roster fills over
        // several loads.
        while (online.size() < players && random.below(players) >= online.size() / 2) {
            const auto candidate = static_cast<std::uint32_t>(random.below(pool.size()));
            if (!isOn[candidate]) {
                isOn[candidate] = true;
                online.push_back(candidate);
            }
            if (random.below(4) == 0)
                break;
        }
        // With 1000, a crowd joins at load 0, leaves at load 500, and the next joins at load 1000.
        // The crowd's number is part of each name, so no name returns with a later crowd.
        if (crowdEvery > 0 && i % crowdEvery == 0) {
            crowd.clear();
            for (std::uint64_t k = 0; k < kCrowd; ++k)
                crowd.push_back("Host " + std::to_string(i / crowdEvery) + "-" + std::to_string(k) + " Nováková");
        } else if (crowdEvery > 0 && i % crowdEvery == crowdEvery / 2) {
            crowd.clear();
        }
        follow::LoadToRecord load;
        load.roster = "bench.xml";
        load.loadedAt = start + std::chrono::seconds(i * interval);
        load.modified = load.loadedAt - std::chrono::milliseconds(1200);
        recorderAt = load.loadedAt;
        // A failed load carries no names or header, but the leaving and joining above has already
        // happened; it shows in the next good load.
        if (random.below(2000) == 0) {
            load.failure = "not well-formed XML (line 1, column 1)";
        } else {
            // The views point into the strings of pool and crowd, which must stay unchanged until
            // record has returned.
            names.clear();
            for (const std::uint32_t n : online)
                names.push_back(pool[n]);
            names.insert(names.end(), crowd.begin(), crowd.end());
            load.names = names;
            load.header = header;
            load.header[3] = std::to_string(names.size());
        }
        if (auto error = store.record(load)) {
            std::fprintf(stderr, "gen-recording: %s\n", error->message.c_str());
            return 1;
        }
        if ((i + 1) % 500000 == 0)
            std::fprintf(stderr, "gen-recording: %llu of %llu loads, %.0f s\n", static_cast<unsigned long long>(i + 1),
                         static_cast<unsigned long long>(loads),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    return 0;
}
