#pragma once

#include "HistoryTime.h"
#include "StoreError.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace follow {

// The header's four texts as a load found them: servername, owner, maxplayers, playerscount.
// A text the load didn't reach is nullopt.
using RecordedHeader = std::array<std::optional<std::string>, 4>;

// One load of one roster, as the recorder hands it to the store: the load that is shown or
// printed (a follower's final outcome after its retries, not each try).
struct LoadToRecord {
    std::string_view roster;           // the roster's name as given (a path or an address), any bytes
    RecordTime loadedAt;               // when the load ran
    std::optional<RecordTime> modified; // when the roster was written, if known
    // A failed load has its cause here (one line) and nothing else counts. A good load has none,
    // and `names` holds every row's name in document order (its size is the load's count).
    std::optional<std::string> failure;
    std::vector<std::string_view> names;
    RecordedHeader header;
    // What holds the bytes of `names` (the load they are read from), if anything does. The store
    // keeps who is on as the last good load's names until the next load: with a holder it keeps
    // these views and the holder, without one a copy of the bytes.
    std::shared_ptr<const void> namesHolder{};
};

struct StoreOptions {
    // Loads, sessions and counts older than this are dropped: by the store itself, in record(),
    // after the load's own transaction, on its first load and then at most once an hour of the
    // loads' time. nullopt keeps everything.
    std::optional<std::chrono::milliseconds> keep{};
    // The recorder's clock, for its run's times; the system's when none is given.
    std::function<RecordTime()> clock{};
    // A load that opens this many sessions or more keeps them as one row of packed names (a
    // crowd) rather than a player and a session row each; readers see the same sessions either
    // way. 100,000 players joining cost 0.8 s in rows of their own.
    std::size_t crowdFrom = 256;
};

// The writing side of a recording: an SQLite file (WAL mode, schema version in user_version)
// that holds, per roster, every load (when it ran, when the roster was written, its count or
// its failure's cause), the header's texts whenever they change, and every player's sessions.
//
// - open() creates the file when missing (or empty) and refuses, never changing it, a file that
//   is not a recording, is damaged or was written by a newer schema; an older schema is upgraded
//   in one transaction. A file that another store holds open is refused (StoreError::Busy: the
//   caller prints the message as one line and exits 2); the hold is an exclusive flock on the
//   file, released when the store goes away. Readers (RecordingReader) are not held back.
// - record() writes one load in one transaction: a reader sees whole loads only, and a process
//   killed at any moment leaves every load but the one being written. A load that can't be
//   written (a full disk, a read-only file or folder) returns its error, one line; nothing
//   already recorded is lost, the store stays usable and the next record() tries afresh (it
//   opens the file again, so a file made writable again is written again).
// - Sessions: the store compares a good load's names, as a multiset, with the sessions it holds
//   open for that roster; a name standing once more than before opens one more session at the
//   load's time (two "Alena" are two sessions), a name standing fewer times closes the latest
//   opened. A failed load closes nothing (who is on is unknown) and a good load of nobody
//   closes every session. All times of sessions and events are loads' `loadedAt`.
// - A restart: sessions a previous store left open (it was stopped or killed) are closed at the
//   time of that roster's last good load before this store's first load of the roster, in that
//   load's transaction; the players that load finds open new sessions. So a gap in recording
//   is never counted as time online.
// - A run: open() records that a recorder started (and ends, at their last sign of life, the
//   runs of recorders that were killed); record() and keepAlive() say at most once a minute that
//   it still follows; the store's end is the run's clean end. A count holds through its run.
// - Many sessions opened by one load (StoreOptions::crowdFrom) are one crowd row; its members
//   who leave before the rest are one row per load, and the rest leave with one update.
// - The header is recorded with a good load whose four texts differ from the last recorded.
// - Keeping (StoreOptions::keep) is the store's own business: the caller only passes the option.
// - The recording's -wal and -shm files stay beside it when the store closes, so that a reader,
//   which must not write, never has to create them.
// - One store per file in a process, and within a process, readers of the same file closed
//   before the store: closing any descriptor of a file drops the POSIX locks that SQLite holds
//   on it in that process, and the store's hold is such a descriptor.
// - Not thread-safe; call it from one thread (a reader may live on another).
class RecordingStore {
public:
    [[nodiscard]] static std::variant<RecordingStore, StoreError> open(const std::string& path,
                                                                      StoreOptions options = {});
    RecordingStore(RecordingStore&&) noexcept;
    RecordingStore& operator=(RecordingStore&&) noexcept;
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;
    ~RecordingStore();

    // nullopt when the load is recorded (and, where due, the old part dropped), or why not.
    [[nodiscard]] std::optional<StoreError> record(const LoadToRecord& load);

    // That the recorder still follows, with no load to record (a roster left unchanged): written
    // when the last sign was a minute ago or more. nullopt when written or not due, or why not.
    [[nodiscard]] std::optional<StoreError> keepAlive();

    // Drops loads, closed sessions, counts, runs and headers (all but each roster's latest) older
    // than `before`, and players left with no session; open sessions stay. One transaction.
    [[nodiscard]] std::optional<StoreError> dropBefore(RecordTime before);

private:
    class Impl;
    explicit RecordingStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace follow
