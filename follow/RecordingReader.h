#pragma once

#include "HistoryTime.h"
#include "StoreError.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace follow {

class SqliteDatabase;

// Which part of a recording to read. A row is in when its roster's name is `roster` (bytes, as
// recorded) and, for sessions and events, its player's name is `player`; times are in when
// since <= time < until. An unset field lets everything through.
struct RecordFilter {
    std::optional<std::string> roster{};
    std::optional<std::string> player{};
    std::optional<RecordTime> since{};
    std::optional<RecordTime> until{};
};

// One load. The texts are valid during the callback only.
struct LoadRow {
    std::string_view roster;
    RecordTime at;
    std::optional<RecordTime> modified;
    std::optional<std::int64_t> count; // nullopt for a failed load
    std::string_view failure;          // its cause; empty for a good load
};

// One session; in a range, the sessions that overlap it (joined before `until`, still on or
// left at `since` or later).
struct SessionRow {
    std::string_view roster;
    std::string_view name;
    RecordTime joined;
    std::optional<RecordTime> left; // nullopt: still on when last recorded
};

// The header's four texts (servername, owner, maxplayers, playerscount) from the load at `at`
// on, until the next row of the roster; a text that load didn't reach is nullopt.
struct HeaderRow {
    std::string_view roster;
    RecordTime at;
    std::array<std::optional<std::string_view>, 4> texts;
};

struct EventRow {
    enum class Kind { Left, Joined, Failed };
    RecordTime at;
    std::string_view roster;
    Kind kind;
    std::string_view name;  // empty for a failure
    std::string_view cause; // the failure's cause; empty otherwise
};

// The loads of one roster in [from, until) of a plot's column. A bucket without loads is a gap
// in recording; one whose loads all failed holds no count either (onlyFailures()).
struct CountBucket {
    RecordTime from;
    RecordTime until;
    std::int64_t loads = 0;
    std::int64_t good = 0;
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
    std::optional<double> mean;
    [[nodiscard]] bool onlyFailures() const { return loads > 0 && good == 0; }
};

// A recorder's run: from its start to its clean stop or, for one killed or still running, its
// last sign of life.
struct RunRow {
    RecordTime started;
    RecordTime end;
    bool ended = false; // its end written: a clean stop, or a killed run that the next recorder closed
};

// A load's time and count (nullopt for a failed load).
struct CountAt {
    RecordTime at;
    std::optional<std::int64_t> count;
};

// The first and the last load of a stretch of time; none where it holds no load.
struct FirstAndLastLoad {
    std::optional<CountAt> first;
    std::optional<CountAt> last;
};

// The names a roster's player rows and crowds added after the ones given, and the last of each,
// for the next reading to go on from.
struct AddedNames {
    std::vector<std::string> names; // in no order, a name perhaps more than once
    std::int64_t lastPlayer = 0;
    std::int64_t lastCrowd = 0;
};

// A query's value, or the error that stopped it (a damaged page, say).
template <typename T>
struct ReadResult {
    T value{};
    std::optional<StoreError> error;
};

// The reading side of a recording (see RecordingStore): opened read-only, never changing the
// file, and safe beside a recorder that writes it. Each query is one read transaction, so it
// sees whole loads only, and a later query sees what the recorder added since. Rows come in
// time order (within one load: those who left before those who joined, each in the order they
// came); the callbacks run on the caller's thread, in the query.
class RecordingReader {
public:
    // Refuses, untouched, a missing file, a file that is not a recording, a damaged one and one
    // of a newer schema. A recording of an older schema is read as it is: what it did not keep
    // yet (the recorder's runs) reads as none.
    [[nodiscard]] static std::variant<RecordingReader, StoreError> open(const std::string& path);
    RecordingReader(RecordingReader&&) noexcept;
    RecordingReader& operator=(RecordingReader&&) noexcept;
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;
    ~RecordingReader();

    // The rosters' names, in the order they were first recorded.
    [[nodiscard]] ReadResult<std::vector<std::string>> rosters();
    // The first and last load's time of `roster` (of all rosters when nullopt); nullopt if none.
    [[nodiscard]] ReadResult<std::optional<std::pair<RecordTime, RecordTime>>> span(
        std::optional<std::string_view> roster);

    [[nodiscard]] std::optional<StoreError> forEachLoad(const RecordFilter& filter,
                                                        const std::function<void(const LoadRow&)>& row);
    [[nodiscard]] std::optional<StoreError> forEachSession(const RecordFilter& filter,
                                                           const std::function<void(const SessionRow&)>& row);
    [[nodiscard]] std::optional<StoreError> forEachEvent(const RecordFilter& filter,
                                                         const std::function<void(const EventRow&)>& row);

    // The header rows recorded in the filter's range (its `player` is not looked at).
    [[nodiscard]] std::optional<StoreError> forEachHeader(const RecordFilter& filter,
                                                          const std::function<void(const HeaderRow&)>& row);

    // `buckets` equal columns of [from, until) for `roster`. Narrow columns are counted from the
    // loads themselves; a column of 2 minutes or more from the per-minute counts and one of 2
    // hours or more from the per-hour counts, each unit falling whole into the column it starts
    // in, so a column's edges are exact to a minute or an hour. So no query reads more than
    // some 120,000 rows, whatever the range: a year's 1,000 columns read its 8,760 hours.
    [[nodiscard]] ReadResult<std::vector<CountBucket>> countBuckets(std::string_view roster, RecordTime from,
                                                                    RecordTime until, std::size_t buckets);

    // The recorder's runs, oldest first; none in a file of a schema that kept none.
    [[nodiscard]] ReadResult<std::vector<RunRow>> runs();
    // The last load of `roster` before `before`, however long before; nullopt if none.
    [[nodiscard]] ReadResult<std::optional<CountAt>> lastLoadBefore(std::string_view roster, RecordTime before);

    // The first and the last load of `roster` in each of `stretches` ([since, until) each), in one
    // read transaction: where a plot's column begins and what it holds at its end.
    [[nodiscard]] ReadResult<std::vector<FirstAndLastLoad>> firstAndLastLoads(
        std::string_view roster, const std::vector<std::pair<RecordTime, RecordTime>>& stretches);

    // Up to `limit` distinct player names of `roster` that begin with `prefix` (bytes), in byte order.
    [[nodiscard]] ReadResult<std::vector<std::string>> namesStartingWith(std::string_view roster,
                                                                         std::string_view prefix, std::size_t limit);

    // The names (as namesStartingWith finds them) of `roster`'s player rows after the row
    // `afterPlayer` and of its crowds after the crowd `afterCrowd`, in one read transaction; from
    // 0 and 0, every name. A recorder adds rows and crowds of higher ids only, so that what came
    // since is read without reading every crowd again; only dropping old loads takes names away.
    [[nodiscard]] ReadResult<AddedNames> namesAddedAfter(std::string_view roster, std::int64_t afterPlayer,
                                                         std::int64_t afterCrowd);

private:
    explicit RecordingReader(std::string path, std::unique_ptr<SqliteDatabase> db);
    void connect();
    // A recorder that started since the reader opened the file is read from its WAL on.
    void refresh();
    template <typename Body>
    [[nodiscard]] std::optional<StoreError> guarded(Body&& body);
    std::string path_;
    std::unique_ptr<SqliteDatabase> db_;
    bool immutable_ = false;
};

} // namespace follow
