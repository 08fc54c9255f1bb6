#pragma once

#include "SqliteDatabase.h"
#include "StoreError.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace follow::recording {

// Marks the file as this program's recording, in the database header's application_id.
inline constexpr std::int64_t kApplicationId = 0x56524443; // "VRDC"
inline constexpr std::int64_t kSchemaVersion = 2;
inline constexpr std::int64_t kDroppedAt = std::numeric_limits<std::int64_t>::min();

// Times are milliseconds since the Unix epoch (UTC); names are BLOBs, as given.
// What the file holds, for a reader and the store alike:
//   roster(id, name)                       one row per roster name ever recorded
//   load(roster, at, modified, count, failure)   count NULL and failure its cause for a failed
//       load; kept in the order of (at, roster), with no row id and no index beside it, which
//       halves what a load costs on disk (a second load of a roster in the same millisecond is
//       recorded a millisecond later)
//   header(id, roster, at, servername, owner, maxplayers, playerscount)   when they change
//   player(id, roster, name)               one row per name seen on a roster
//   session(id, player, joined, left)      left NULL while the player is on
//   count_minute, count_hour(roster, start, loads, good, low, high, total)
//       the loads of each minute and hour that began at `start`: how many, how many good,
//       the lowest and highest count of the good ones and their sum; kept in each load's
//       transaction, so a plot of a year reads 8,760 rows rather than 6 million.
//   run(id, started, alive, ended)         (from version 2) one row per recorder's run (a store open): when it
//       began, when it last said it was following (at most once a minute), and when it stopped
//       cleanly; a run a killed recorder left has no `ended` and ends at `alive`. A count holds
//       until the roster's next load or the end of its run, so that a roster nobody rewrote is
//       held and a time the recorder was stopped is a gap. (The loads of an
//       older file lie outside every run.)
//   crowd(id, roster, joined, left, after, size, names)   (from version 2) the sessions a load
//       opened when it opened many: names packed in document order, each a session from `joined`
//       until its member's crowd_gone row or else `left`
//   crowd_gone(crowd, at, members)          members (packed indexes) who left at `at`, before the rest;
//       at kDroppedAt, those whose sessions were dropped as old while the crowd is still on

// Brings a file at `fromVersion` (0: an empty file) to kSchemaVersion, inside the caller's
// transaction.
void upgrade(SqliteDatabase& db, std::int64_t fromVersion);

// Why the connection's file is not a recording this program reads, or nullopt. Reads only;
// `path` names the file in the message.
[[nodiscard]] std::optional<StoreError> check(SqliteDatabase& db, const std::string& path);

// The schema version of the recording at `path`, or why it is refused (check()). Reads through
// a connection of readingMode(), so that a file that is not ours is read and nothing more: no
// -wal or -shm file left beside it, no checkpoint, no WAL removed.
[[nodiscard]] std::variant<std::int64_t, StoreError> probe(const std::string& path);

// How to read a recording without leaving anything beside it: a recorder keeps the -wal file
// once it has opened the file, and where there is none, no recorder has, and the main file is
// whole; a read-only connection would create a -wal and -shm file there and leave them.
[[nodiscard]] SqliteDatabase::Mode readingMode(const std::string& path);

// The message of an SQLite failure on `path`, in the kinds of StoreError.
[[nodiscard]] StoreError describe(const SqliteDatabase::Error& error, const std::string& path);

} // namespace follow::recording
