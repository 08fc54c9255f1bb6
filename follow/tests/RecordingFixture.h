#pragma once

// Recordings for the store's and the reader's tests: loads written through the real store at
// times a test chooses, and the rows read back as plain values to compare.

#include "RecordingReader.h"
#include "RecordingStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace follow::testing {

// Seconds after a fixed moment (2026-12-24 17:00:00 UTC), as a recording's time.
inline RecordTime at(double seconds)
{
    constexpr std::int64_t kBase = 1798131600000; // 2026-12-24T17:00:00Z
    return RecordTime(std::chrono::milliseconds(kBase + static_cast<std::int64_t>(seconds * 1000)));
}

inline double secondsOf(RecordTime time)
{
    return static_cast<double>(time.time_since_epoch().count() - at(0).time_since_epoch().count()) / 1000.0;
}

inline LoadToRecord goodLoad(std::string_view roster, double seconds, const std::vector<std::string_view>& names,
                             RecordedHeader header = {})
{
    LoadToRecord load;
    load.roster = roster;
    load.loadedAt = at(seconds);
    load.modified = at(seconds - 1);
    load.names = names;
    load.header = std::move(header);
    return load;
}

inline LoadToRecord failedLoad(std::string_view roster, double seconds, std::string cause)
{
    LoadToRecord load;
    load.roster = roster;
    load.loadedAt = at(seconds);
    load.failure = std::move(cause);
    return load;
}

template <typename T>
T opened(std::variant<T, StoreError>&& opening)
{
    if (auto* error = std::get_if<StoreError>(&opening))
        throw std::runtime_error("cannot open: " + error->message);
    return std::move(std::get<T>(opening));
}

inline RecordingStore openStore(const std::string& path, StoreOptions options = {})
{
    return opened(RecordingStore::open(path, options));
}

inline RecordingReader openReader(const std::string& path)
{
    return opened(RecordingReader::open(path));
}

// A session as seconds; left < 0 for a session still open.
struct Session {
    std::string roster;
    std::string name;
    double joined;
    double left;
    bool operator==(const Session&) const = default;
    friend void PrintTo(const Session& s, std::ostream* out)
    {
        *out << s.roster << ":" << s.name << " " << s.joined << ".." << (s.left < 0 ? std::string("open") : std::to_string(s.left));
    }
};

inline std::vector<Session> sessionsOf(RecordingReader& reader, const RecordFilter& filter = {})
{
    std::vector<Session> sessions;
    const auto error = reader.forEachSession(filter, [&](const SessionRow& row) {
        sessions.push_back({std::string(row.roster), std::string(row.name), secondsOf(row.joined),
                            row.left ? secondsOf(*row.left) : -1});
    });
    EXPECT_FALSE(error) << error->message;
    return sessions;
}

// A load as seconds and count; count -1 for a failure.
struct Load {
    std::string roster;
    double at;
    long long count;
    bool operator==(const Load&) const = default;
    friend void PrintTo(const Load& l, std::ostream* out) { *out << l.roster << "@" << l.at << "=" << l.count; }
};

inline std::vector<Load> loadsOf(RecordingReader& reader, const RecordFilter& filter = {})
{
    std::vector<Load> loads;
    const auto error = reader.forEachLoad(filter, [&](const LoadRow& row) {
        loads.push_back({std::string(row.roster), secondsOf(row.at), row.count ? *row.count : -1});
    });
    EXPECT_FALSE(error) << error->message;
    return loads;
}

} // namespace follow::testing
