#include "RecordingSchema.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <set>

namespace follow::recording {
namespace {

// Step i takes a file from version i to i + 1. A new version appends its step; a file of any
// older version runs the steps it lacks in one transaction.
constexpr const char* kFirstTables = R"sql(
CREATE TABLE roster(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE);
CREATE TABLE load(roster INTEGER NOT NULL REFERENCES roster(id), at INTEGER NOT NULL, modified INTEGER,
                  count INTEGER, failure TEXT, PRIMARY KEY(at, roster)) WITHOUT ROWID;
CREATE TABLE header(id INTEGER PRIMARY KEY, roster INTEGER NOT NULL REFERENCES roster(id), at INTEGER NOT NULL,
                    servername BLOB, owner BLOB, maxplayers BLOB, playerscount BLOB);
CREATE INDEX header_roster ON header(roster, at);
CREATE TABLE player(id INTEGER PRIMARY KEY, roster INTEGER NOT NULL REFERENCES roster(id), name BLOB NOT NULL,
                    UNIQUE(roster, name));
CREATE TABLE session(id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES player(id),
                     joined INTEGER NOT NULL, left INTEGER);
CREATE INDEX session_player ON session(player);
CREATE INDEX session_joined ON session(joined);
CREATE INDEX session_left ON session(left);
CREATE TABLE count_minute(roster INTEGER NOT NULL, start INTEGER NOT NULL, loads INTEGER NOT NULL,
                          good INTEGER NOT NULL, low INTEGER, high INTEGER, total INTEGER NOT NULL,
                          PRIMARY KEY(roster, start)) WITHOUT ROWID;
CREATE TABLE count_hour(roster INTEGER NOT NULL, start INTEGER NOT NULL, loads INTEGER NOT NULL,
                        good INTEGER NOT NULL, low INTEGER, high INTEGER, total INTEGER NOT NULL,
                        PRIMARY KEY(roster, start)) WITHOUT ROWID;
)sql";

// Version 2. The recorder's runs tell a roster left unchanged from a recorder stopped. A load that
// opens many sessions at once keeps them as one crowd row (their names packed, see PackedNames.h)
// rather than a player and a session row each; members that leave before the rest are one
// crowd_gone row per load, their indexes packed, and the rest leave when the crowd's `left` is
// set. `after` is the last session id when the crowd came, so that sessions and crowd members
// keep the one order of their coming.
constexpr const char* kRunsAndCrowds = R"sql(
CREATE TABLE run(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, alive INTEGER NOT NULL, ended INTEGER);
CREATE TABLE crowd(id INTEGER PRIMARY KEY, roster INTEGER NOT NULL REFERENCES roster(id), joined INTEGER NOT NULL,
                   left INTEGER, after INTEGER NOT NULL, size INTEGER NOT NULL, names BLOB NOT NULL);
CREATE INDEX crowd_roster ON crowd(roster, joined);
CREATE TABLE crowd_gone(crowd INTEGER NOT NULL REFERENCES crowd(id), at INTEGER NOT NULL, members BLOB NOT NULL,
                        PRIMARY KEY(crowd, at)) WITHOUT ROWID;
)sql";

constexpr std::array kSteps = {kFirstTables, kRunsAndCrowds};
static_assert(kSteps.size() == kSchemaVersion);

const std::set<std::string> kTables = {"roster",       "load",       "header", "player", "session",
                                       "count_minute", "count_hour", "run",    "crowd",  "crowd_gone"};

} // namespace

void upgrade(SqliteDatabase& db, std::int64_t fromVersion)
{
    for (auto version = fromVersion; version < kSchemaVersion; ++version)
        db.execute(kSteps[static_cast<std::size_t>(version)]);
    // PRAGMA takes no parameters; these are the program's own constants.
    db.execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    db.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

namespace {

std::optional<StoreError> checkHeader(SqliteDatabase& db, const std::string& path)
{
    const auto application = db.pragmaInteger("PRAGMA application_id");
    const auto version = db.pragmaInteger("PRAGMA user_version");
    if (application != kApplicationId)
        return StoreError{StoreError::Kind::NotARecording,
                          path + ": not a recording (an SQLite database of another kind)"};
    if (version > kSchemaVersion)
        return StoreError{StoreError::Kind::Newer, path + ": recorded by a newer version (schema " +
                                                       std::to_string(version) + ", this one knows " +
                                                       std::to_string(kSchemaVersion) + ")"};
    return std::nullopt;
}

} // namespace

std::optional<StoreError> check(SqliteDatabase& db, const std::string& path)
{
    try {
        if (auto refused = checkHeader(db, path))
            return refused;
        const auto version = db.pragmaInteger("PRAGMA user_version");
        std::set<std::string> tables;
        SqliteDatabase::Statement list(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        while (list.step())
            tables.emplace(list.bytes(0));
        for (const std::string& table : kTables)
            if (version == kSchemaVersion && !tables.contains(table))
                return StoreError{StoreError::Kind::Damaged, path + ": damaged recording (no table " + table + ")"};
        return std::nullopt;
    } catch (const SqliteDatabase::Error& error) {
        return describe(error, path);
    }
}

std::variant<std::int64_t, StoreError> probe(const std::string& path)
{
    try {
        SqliteDatabase db(path, readingMode(path));
        if (auto refused = check(db, path))
            return std::move(*refused);
        return db.pragmaInteger("PRAGMA user_version");
    } catch (const SqliteDatabase::Error& error) {
        return describe(error, path);
    }
}

SqliteDatabase::Mode readingMode(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path + "-wal", ignored) ? SqliteDatabase::Mode::ReadOnly
                                                           : SqliteDatabase::Mode::Immutable;
}

StoreError describe(const SqliteDatabase::Error& error, const std::string& path)
{
    switch (error.code) {
    case SQLITE_NOTADB:
        return {StoreError::Kind::NotARecording, path + ": not a recording (not an SQLite database)"};
    case SQLITE_CORRUPT:
        return {StoreError::Kind::Damaged, path + ": damaged recording (" + error.message + ")"};
    case SQLITE_CANTOPEN:
        return {StoreError::Kind::Unavailable, path + ": cannot open (" + error.message + ")"};
    default:
        return {StoreError::Kind::Write, path + ": " + error.message};
    }
}

} // namespace follow::recording
