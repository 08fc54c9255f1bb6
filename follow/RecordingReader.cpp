/*
 * Reads a recording out of its SQLite file. `open` checks the file and connects; from then on the
 * database work of each query runs inside `guarded`, which reconnects if needed and turns a
 * database error into a StoreError. The for-each queries hand rows to a callback while SQLite
 * steps, the others collect them in a ReadResult. Sessions are stored in two shapes, as rows of
 * their own and packed in crowds: the session and event queries merge both into one order, and the
 * name queries gather from both. Times are int64 milliseconds in the SQL and RecordTime outside
 * it.
 */
#include "RecordingReader.h"

#include "PackedNames.h"
#include "RecordingSchema.h"
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace follow {
namespace {

using Statement = SqliteDatabase::Statement;
// In milliseconds, the unit of the stored times. `span` and `lastLoadBefore` take kHour
// (3,600,000) as the length of the stretch that a count_hour row stands for, so it has to agree
// with how those rows are cut.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

RecordTime timeOf(std::int64_t millis)
{
    return RecordTime(std::chrono::milliseconds(millis));
}

// An unset bound becomes the lowest int64, so the SQL can compare with >= in every case and needs
// no second form without a lower bound. The count is bound as it stands: RecordTime has to tick in
// the same milliseconds that `timeOf` takes.
std::int64_t sinceOf(const RecordFilter& filter)
{
    return filter.since ? filter.since->time_since_epoch().count() : std::numeric_limits<std::int64_t>::min();
}

// The upper counterpart of `sinceOf`. The queries compare with <, so even an unset bound shuts out
// a time equal to the highest int64.
std::int64_t untilOf(const RecordFilter& filter)
{
    return filter.until ? filter.until->time_since_epoch().count() : std::numeric_limits<std::int64_t>::max();
}

// A deferred read transaction: the queries inside it see one state of the file.
class ReadTransaction {
public:
    // BEGIN takes no snapshot yet; SQLite fixes the state at the first read that follows. SQLite
    // doesn't nest BEGIN either, so a row callback must not start another query of the same reader
    // that opens a transaction of its own.
    explicit ReadTransaction(SqliteDatabase& db) : db_(db) { db_.execute("BEGIN"); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    // Goes to sqlite3_exec directly and drops the result, because a destructor that threw while an
    // error is unwinding would end the program. Statements declared after the transaction are
    // destroyed before it, so they are finished when COMMIT runs.
    ~ReadTransaction() { sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr); }

private:
    SqliteDatabase& db_;
};

// Maps roster ids to copies of their names. The copies let a callback's view of the name outlast
// the step that read it, and spare the row queries a join.
std::map<std::int64_t, std::string> rosterNames(SqliteDatabase& db)
{
    std::map<std::int64_t, std::string> names;
    Statement list(db, "SELECT id, name FROM roster");
    while (list.step())
        names.emplace(list.integer(0), std::string(list.bytes(1)));
    return names;
}

// Binds the roster's name, or NULL for every roster.
void bindRoster(Statement& statement, int index, const std::optional<std::string>& roster)
{
    // Serves for player names too. NULL and an unknown name act differently: NULL satisfies `?1 IS
    // NULL` and lets every roster through, while an unknown name makes the subquery yield NULL,
    // which equals nothing, so no row comes back.
    if (roster)
        statement.bindBlob(index, *roster);
    else
        statement.bindNull(index);
}

// One member of a crowd (the sessions a load opened together): its session, and where it stands
// among session rows, which come before it when their id is `after` or less, and other crowds'
// members, after those of crowds made before it.
struct CrowdMember {
    std::int64_t crowd;
    std::int64_t roster;
    // A view into Crowds::packed, usable only as long as the Crowds it came with.
    std::string_view name;
    std::int64_t joined;
    // The member's own leaving time where crowd_gone has one, otherwise the crowd's; nullopt when
    // neither is set.
    std::optional<std::int64_t> left;
    std::int64_t after;
    std::uint32_t member;
};

// The crowds of a range, with their names held for the members' views.
struct Crowds {
    std::vector<std::string> packed;
    std::vector<CrowdMember> members;
};

// Throws the same error type as a failing SQLite call, so contents that can't be unpacked reach
// the caller through `guarded` as a StoreError too.
[[noreturn]] void damaged(const char* what)
{
    throw SqliteDatabase::Error{SQLITE_CORRUPT, what};
}

// Has to be asked before a statement on crowd is prepared: SQLite refuses to prepare one that
// names a missing table, and an older recording would then read as an error instead of as having
// no crowds.
bool hasCrowds(SqliteDatabase& db)
{
    // A recording of the first schema, read as it is, has none.
    Statement query(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'crowd'");
    return query.step();
}

// The members of the crowds that joined before `until` and were on at `since` or later (each
// one's own leaving is judged by the caller), of the roster (NULL: every one) and, when
// `player` is set, of that name only.
Crowds readCrowds(SqliteDatabase& db, const std::optional<std::string>& roster,
                  const std::optional<std::string>& player, std::int64_t since, std::int64_t until)
{
    Crowds crowds;
    if (!hasCrowds(db))
        return crowds;
    Statement query(db, "SELECT id, roster, joined, left, after, names FROM crowd WHERE joined < ?3 "
                        "AND (left IS NULL OR left >= ?2) AND (?1 IS NULL OR roster = "
                        "(SELECT id FROM roster WHERE name = ?1)) ORDER BY id");
    bindRoster(query, 1, roster);
    query.bind(2, since).bind(3, until);
    // Prepared once and run again for each crowd, with a new id bound each time.
    Statement gone(db, "SELECT at, members FROM crowd_gone WHERE crowd = ?1");
    struct Row {
        std::int64_t id, roster, joined;
        std::optional<std::int64_t> left;
        std::int64_t after;
    };
    // The rows are gathered in full before a name is unpacked. The members hold views into the
    // strings of `packed`, and a vector that grew after a view was taken could move a short
    // string's bytes from under it. Returning the Crowds is fine, since moving a vector keeps its
    // elements where they are.
    std::vector<Row> rows;
    while (query.step()) {
        rows.push_back({query.integer(0), query.integer(1), query.integer(2), query.optionalInteger(3), query.integer(4)});
        crowds.packed.emplace_back(query.bytes(5));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const auto names = recording::unpackNames(crowds.packed[i]);
        if (!names)
            damaged("a crowd's names are not a packed list");
        // Everyone starts with the crowd's own leaving time, and crowd_gone then overrides it
        // member by member. In a crowd of three with no leaving time and a row that gives time 500
        // for index 1, the result is {none, 500, none}.
        std::vector<std::optional<std::int64_t>> left(names->size(), row.left);
        std::vector<bool> dropped(names->size(), false);
        gone.bind(1, row.id);
        while (gone.step()) {
            const std::int64_t at = gone.integer(0);
            const auto members = recording::unpackIndexes(gone.bytes(1));
            if (!members)
                damaged("a crowd's members are not a packed list");
            // An index past the end of the names is passed over, while a list that doesn't unpack
            // at all counts as damage.
            for (std::uint32_t member : *members)
                if (member < left.size()) {
                    // kDroppedAt is a mark and not a time, so `dropped` remembers it apart and the
                    // member is left out below, before that value can be taken for a leaving time.
                    left[member] = at;
                    dropped[member] = at == recording::kDroppedAt;
                }
        }
        // SQLite accepts new bindings only on a statement that has been reset, and the next crowd
        // binds its id to this one.
        gone.reset();
        // The player filter is applied here because the names are packed inside a blob that the
        // SQL can't look into. `member` stays the index in the full list, so the order within the
        // crowd survives the filtering.
        for (std::uint32_t member = 0; member < names->size(); ++member)
            if (!dropped[member] && (!player || (*names)[member] == *player))
                crowds.members.push_back({row.id, row.roster, (*names)[member], row.joined, left[member], row.after, member});
    }
    return crowds;
}

} // namespace

// Runs one query's body and returns nullopt on success. Only SqliteDatabase::Error is caught;
// anything else, such as an exception from a row callback, passes through to the caller. After an
// error, rows already handed out or values already collected stay as they are, so the error has to
// be looked at before a result is taken as complete.
template <typename Body>
std::optional<StoreError> RecordingReader::guarded(Body&& body)
{
    try {
        // Comes before the body because it may replace `*db_`, which the body's statements and
        // transaction refer to.
        refresh();
        body();
        return std::nullopt;
    } catch (const SqliteDatabase::Error& error) {
        return recording::describe(error, path_);
    }
}

std::variant<RecordingReader, StoreError> RecordingReader::open(const std::string& path)
{
    std::error_code ignored;
    // With the error code the check doesn't throw: a path that can't be examined counts as no
    // recording, just like a missing one.
    if (!std::filesystem::is_regular_file(path, ignored))
        return StoreError{StoreError::Kind::Unavailable, path + ": no such recording"};
    // Everything that can refuse the file by its contents is asked before the reader connects, and
    // a refusal is passed on unchanged.
    auto probed = recording::probe(path);
    if (auto* refused = std::get_if<StoreError>(&probed))
        return std::move(*refused);
    try {
        // Built without a database first, so that the opening goes through `connect`, the same way
        // a later reconnect does.
        RecordingReader reader(path, nullptr);
        reader.connect();
        return reader;
    } catch (const SqliteDatabase::Error& error) {
        return recording::describe(error, path);
    }
}

RecordingReader::RecordingReader(std::string path, std::unique_ptr<SqliteDatabase> db)
    : path_(std::move(path)), db_(std::move(db))
{
}
// Chooses the mode from the state of the file at this moment and remembers whether it was the
// immutable one, which is what `refresh` goes by. The old connection is closed before the new one
// is opened, so statements on it must be gone by then.
void RecordingReader::connect()
{
    const auto mode = recording::readingMode(path_);
    immutable_ = mode == SqliteDatabase::Mode::Immutable;
    db_.reset();
    db_ = std::make_unique<SqliteDatabase>(path_, mode);
}

void RecordingReader::refresh()
{
    std::error_code ignored;
    // Only an immutable connection needs this: SQLite takes such a file as unchanging and doesn't
    // look at its WAL. A `-wal` file beside the recording shows that a writer has come since, so
    // the mode is chosen anew. In any other mode the connection is kept.
    if (immutable_ && std::filesystem::exists(path_ + "-wal", ignored))
        connect();
}

// Defaulted here and not in the header, where SqliteDatabase is only declared: destroying the
// unique_ptr's object needs the complete type.
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;
RecordingReader::~RecordingReader() = default;

ReadResult<std::vector<std::string>> RecordingReader::rosters()
{
    ReadResult<std::vector<std::string>> result;
    result.error = guarded([&] {
        Statement list(*db_, "SELECT name FROM roster ORDER BY id");
        while (list.step())
            result.value.emplace_back(list.bytes(0));
    });
    return result;
}

ReadResult<std::optional<std::pair<RecordTime, RecordTime>>> RecordingReader::span(
    std::optional<std::string_view> roster)
{
    ReadResult<std::optional<std::pair<RecordTime, RecordTime>>> result;
    result.error = guarded([&] {
        if (!roster) {
            // min() and max() alone read the ends of the time index.
            Statement query(*db_, "SELECT min(at), max(at) FROM load");
            // An aggregate without GROUP BY gives one row even for an empty table, with NULLs in
            // it, so the null test is what tells that there are no loads.
            if (query.step() && !query.isNull(0))
                result.value = std::pair{timeOf(query.integer(0)), timeOf(query.integer(1))};
            return;
        }
        // The roster's first and last hour from its hour counts, then the load within each.
        Statement hours(*db_, "SELECT min(start), max(start) FROM count_hour WHERE roster = "
                              "(SELECT id FROM roster WHERE name = ?1)");
        // Two narrow searches take the place of a walk through the roster's loads. With loads from
        // 10:20 to 13:45 the hours found are 10:00 and 13:00; the smallest time in [10:00, 11:00)
        // is 10:20 and the largest in [13:00, 14:00) is 13:45.
        hours.bindBlob(1, *roster);
        if (!hours.step() || hours.isNull(0))
            return;
        const std::int64_t firstHour = hours.integer(0);
        const std::int64_t lastHour = hours.integer(1);
        Statement within(*db_, "SELECT min(at), max(at) FROM load WHERE at >= ?2 AND at < ?3 AND roster = "
                               "(SELECT id FROM roster WHERE name = ?1)");
        within.bindBlob(1, *roster).bind(2, firstHour).bind(3, firstHour + kHour);
        if (!within.step() || within.isNull(0))
            return;
        const std::int64_t first = within.integer(0);
        // `first` is copied out before this, as the statement is bound anew for the last hour.
        within.reset();
        within.bindBlob(1, *roster).bind(2, lastHour).bind(3, lastHour + kHour);
        if (!within.step() || within.isNull(0))
            return;
        result.value = std::pair{timeOf(first), timeOf(within.integer(1))};
    });
    return result;
}

std::optional<StoreError> RecordingReader::forEachLoad(const RecordFilter& filter,
                                                       const std::function<void(const LoadRow&)>& row)
{
    return guarded([&] {
        ReadTransaction transaction(*db_);
        // Read in the same transaction as the rows below, so a roster that a recorder adds in
        // between can't turn up in a row without being in the map, where `at` would throw
        // something `guarded` doesn't catch.
        const auto names = rosterNames(*db_);
        Statement query(*db_, "SELECT roster, at, modified, count, failure FROM load "
                              "WHERE at >= ?2 AND at < ?3 AND (?1 IS NULL OR roster = "
                              "(SELECT id FROM roster WHERE name = ?1)) ORDER BY at, roster");
        bindRoster(query, 1, filter.roster);
        query.bind(2, sinceOf(filter)).bind(3, untilOf(filter));
        while (query.step()) {
            const auto modified = query.optionalInteger(2);
            row(LoadRow{names.at(query.integer(0)), timeOf(query.integer(1)),
                        modified ? std::optional(timeOf(*modified)) : std::nullopt, query.optionalInteger(3),
                        query.bytes(4)});
        }
    });
}

std::optional<StoreError> RecordingReader::forEachSession(const RecordFilter& filter,
                                                          const std::function<void(const SessionRow&)>& row)
{
    return guarded([&] {
        ReadTransaction transaction(*db_);
        const auto names = rosterNames(*db_);
        // A player's sessions are found through that player, the others through the time they
        // left (or that they are still on); the CROSS JOINs and the unary + keep SQLite from
        // walking another index instead, 0.3 s for a player of a year's recording, 0.17 s for a
        // month of it, against 2 ms and 20 ms. The id goes out as an expression: as a bare
        // column of the ORDER BY, SQLite merges the two halves and walks session_joined for
        // the second, 0.19 s for a month's sessions against 0.12 s.
        Statement query(*db_, filter.player
                                  ? "SELECT p.roster, p.name, s.joined, s.left, s.id FROM player p CROSS JOIN session s ON s.player = p.id "
                                    "WHERE p.name = ?2 AND (?1 IS NULL OR p.roster = (SELECT id FROM roster WHERE name = ?1)) "
                                    "AND +s.joined < ?4 AND (s.left IS NULL OR +s.left >= ?3) ORDER BY s.joined, s.id"
                                  : R"sql(
SELECT roster, name, joined, left, id + 0 FROM (
  SELECT p.roster AS roster, p.name AS name, s.joined AS joined, s.left AS left, s.id AS id
    FROM session s CROSS JOIN player p ON p.id = s.player
    WHERE s.left IS NULL AND +s.joined < ?4 AND (?1 IS NULL OR p.roster = (SELECT id FROM roster WHERE name = ?1))
  UNION ALL
  SELECT p.roster, p.name, s.joined, s.left, s.id
    FROM session s CROSS JOIN player p ON p.id = s.player
    WHERE s.left >= ?3 AND +s.joined < ?4 AND (?1 IS NULL OR p.roster = (SELECT id FROM roster WHERE name = ?1))
) ORDER BY joined, id)sql");
        bindRoster(query, 1, filter.roster);
        // Only the form of the query for one player uses this value; in the other form ?2 doesn't
        // appear.
        bindRoster(query, 2, filter.player);
        query.bind(3, sinceOf(filter)).bind(4, untilOf(filter));
        // The crowds' members go in among the rows where they came.
        Crowds crowds = readCrowds(*db_, filter.roster, filter.player, sinceOf(filter), untilOf(filter));
        // `readCrowds` tests the range against the crowd's leaving time, which one member's may
        // precede. If the crowd is still on and a member left at 500, a range from 800 gets the
        // crowd, and that member is taken out here. Members without a leaving time stay.
        std::erase_if(crowds.members, [&](const CrowdMember& m) { return m.left && *m.left < sinceOf(filter); });
        // The merge below walks both lists once, so the members have to be in the order of the
        // session rows: by time of joining, then by the session id they follow, then by crowd and
        // place in it.
        std::sort(crowds.members.begin(), crowds.members.end(), [](const CrowdMember& a, const CrowdMember& b) {
            return std::tie(a.joined, a.after, a.crowd, a.member) < std::tie(b.joined, b.after, b.crowd, b.member);
        });
        auto next = crowds.members.begin();
        const auto member = [&](const CrowdMember& m) {
            row(SessionRow{names.at(m.roster), m.name, timeOf(m.joined), m.left ? std::optional(timeOf(*m.left)) : std::nullopt});
        };
        while (query.step()) {
            const std::int64_t joined = query.integer(2);
            const std::int64_t id = query.integer(4);
            // Gives out the members that belong before this row. For the same time, a member with
            // `after` 41 isn't less than row 41 and waits; against row 42 it is less and goes out,
            // so it lands between the two.
            for (; next != crowds.members.end() && std::tie(next->joined, next->after) < std::tie(joined, id); ++next)
                member(*next);
            const auto left = query.optionalInteger(3);
            row(SessionRow{names.at(query.integer(0)), query.bytes(1), timeOf(joined),
                           left ? std::optional(timeOf(*left)) : std::nullopt});
        }
        // Members that come after the last session row, or all of them when the query found none.
        for (; next != crowds.members.end(); ++next)
            member(*next);
    });
}

std::optional<StoreError> RecordingReader::forEachEvent(const RecordFilter& filter,
                                                        const std::function<void(const EventRow&)>& row)
{
    return guarded([&] {
        ReadTransaction transaction(*db_);
        const auto names = rosterNames(*db_);
        // Kind 0 left, 1 joined, 2 failed: within one load those who left come first.
        // A player's events are found through that player's sessions, the others by time (the
        // CROSS JOIN keeps SQLite from going through every player's sessions instead: 4 s for a
        // month of a year's recording, against 0.1 s).
        Statement query(*db_, filter.player ? R"sql(
WITH wanted(player) AS (SELECT id FROM player WHERE name = ?2 AND roster IN
                          (SELECT id FROM roster WHERE ?1 IS NULL OR name = ?1))
SELECT t, kind, roster, name, cause, seq FROM (
  SELECT s.left AS t, 0 AS kind, p.roster AS roster, p.name AS name, NULL AS cause, s.id AS seq
    FROM session s JOIN player p ON p.id = s.player
    WHERE s.player IN wanted AND +s.left >= ?3 AND +s.left < ?4
  UNION ALL
  SELECT s.joined, 1, p.roster, p.name, NULL, s.id
    FROM session s JOIN player p ON p.id = s.player
    WHERE s.player IN wanted AND +s.joined >= ?3 AND +s.joined < ?4
) ORDER BY t, kind, seq)sql"
                                            : R"sql(
WITH wanted(roster) AS (SELECT id FROM roster WHERE ?1 IS NULL OR name = ?1)
SELECT t, kind, roster, name, cause, seq FROM (
  SELECT s.left AS t, 0 AS kind, p.roster AS roster, p.name AS name, NULL AS cause, s.id AS seq
    FROM session s CROSS JOIN player p ON p.id = s.player
    WHERE s.left >= ?3 AND s.left < ?4 AND p.roster IN wanted
  UNION ALL
  SELECT s.joined, 1, p.roster, p.name, NULL, s.id
    FROM session s CROSS JOIN player p ON p.id = s.player
    WHERE s.joined >= ?3 AND s.joined < ?4 AND p.roster IN wanted
  UNION ALL
  SELECT at, 2, roster, NULL, failure, 0 FROM load
    WHERE count IS NULL AND at >= ?3 AND at < ?4 AND roster IN wanted
) ORDER BY t, kind, seq)sql");
        // Both forms of the query share the four parameters. The form for one player has no part
        // for failed loads, since a failure has no player name to match.
        bindRoster(query, 1, filter.roster);
        bindRoster(query, 2, filter.player);
        const std::int64_t since = sinceOf(filter);
        const std::int64_t until = untilOf(filter);
        query.bind(3, since).bind(4, until);
        // The crowds' members' comings and goings, each where a session row's would stand:
        // (time, kind, the session rows before it, its crowd, its place in the crowd).
        using Order = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
        // Points into `crowds.members`, which is const and stays alive through the merge, so
        // sorting the events moves only the keys and pointers.
        struct Event {
            Order order;
            const CrowdMember* member;
        };
        const Crowds crowds = readCrowds(*db_, filter.roster, filter.player, since, until);
        std::vector<Event> events;
        for (const CrowdMember& m : crowds.members) {
            // Joining before `until` is already ensured by `readCrowds`, so only the lower bound
            // is tested. One member can give two events, one or none: in a range from 100 to 200,
            // a stay from 50 to 150 gives only the leaving.
            if (m.joined >= since)
                events.push_back({{m.joined, 1, m.after, m.crowd, 1 + m.member}, &m});
            if (m.left && *m.left >= since && *m.left < until)
                events.push_back({{*m.left, 0, m.after, m.crowd, 1 + m.member}, &m});
        }
        // The kind is the second part of the key, so at equal times those who left come before
        // those who joined, as in the SQL's ORDER BY.
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.order < b.order; });
        auto next = events.begin();
        const auto member = [&](const Event& e) {
            const auto kind = std::get<1>(e.order) == 0 ? EventRow::Kind::Left : EventRow::Kind::Joined;
            row(EventRow{timeOf(std::get<0>(e.order)), names.at(e.member->roster), kind, e.member->name, {}});
        };
        while (query.step()) {
            // The zeros put a session row before the crowd members that follow it. Row 41 has (t,
            // 1, 41, 0, 0), and the first member of crowd 7 with `after` 41 has (t, 1, 41, 7, 1),
            // which is greater. Failures have kind 2, so crowd events of the same time precede
            // them.
            const Order order{query.integer(0), query.integer(1), query.integer(5), 0, 0};
            for (; next != events.end() && next->order < order; ++next)
                member(*next);
            // The kinds written as literals in the SQL are the enumerators' values, so the order
            // in EventRow::Kind can't change without the queries.
            const auto kind = static_cast<EventRow::Kind>(query.integer(1));
            row(EventRow{timeOf(query.integer(0)), names.at(query.integer(2)), kind, query.bytes(3), query.bytes(4)});
        }
        for (; next != events.end(); ++next)
            member(*next);
    });
}

std::optional<StoreError> RecordingReader::forEachHeader(const RecordFilter& filter,
                                                         const std::function<void(const HeaderRow&)>& row)
{
    return guarded([&] {
        ReadTransaction transaction(*db_);
        const auto names = rosterNames(*db_);
        Statement query(*db_, "SELECT roster, at, servername, owner, maxplayers, playerscount FROM header "
                              "WHERE at >= ?2 AND at < ?3 AND (?1 IS NULL OR roster = "
                              "(SELECT id FROM roster WHERE name = ?1)) ORDER BY at, id");
        bindRoster(query, 1, filter.roster);
        query.bind(2, sinceOf(filter)).bind(3, untilOf(filter));
        while (query.step()) {
            HeaderRow header{names.at(query.integer(0)), timeOf(query.integer(1)), {}};
            // Columns 2 to 5 fill texts 0 to 3 in the order of the SELECT list. A NULL leaves its
            // text nullopt, which keeps it apart from an empty text.
            for (int i = 0; i < 4; ++i)
                if (!query.isNull(i + 2))
                    header.texts[static_cast<std::size_t>(i)] = query.bytes(i + 2);
            row(header);
        }
    });
}

ReadResult<std::vector<CountBucket>> RecordingReader::countBuckets(std::string_view roster, RecordTime from,
                                                                   RecordTime until, std::size_t buckets)
{
    ReadResult<std::vector<CountBucket>> result;
    const std::int64_t start = from.time_since_epoch().count();
    const std::int64_t end = until.time_since_epoch().count();
    // No columns or an empty range is an empty result and not an error, and the database isn't
    // touched. It also keeps the width below above zero.
    if (buckets == 0 || end <= start)
        return result;
    const auto width = static_cast<double>(end - start) / static_cast<double>(buckets);
    result.value.resize(buckets);
    // The edges are computed from the start each time, so rounding doesn't add up, and neighbours
    // share an edge. From 0 to 1000 in three columns the width is 333.33 and the edges are 0, 333,
    // 666 and 1000, the last taken from `until` itself.
    for (std::size_t i = 0; i < buckets; ++i) {
        result.value[i].from = timeOf(start + static_cast<std::int64_t>(width * static_cast<double>(i)));
        result.value[i].until =
            i + 1 == buckets ? until : timeOf(start + static_cast<std::int64_t>(width * static_cast<double>(i + 1)));
    }
    std::vector<std::int64_t> totals(buckets, 0);
    const auto bucketOf = [&](std::int64_t at) {
        // A minute or an hour that begins before `from` belongs to the first column, and a
        // negative quotient must not reach the cast to an unsigned index. At the other end, min()
        // catches a quotient that rounds up to the number of columns.
        if (at <= start)
            return std::size_t{0};
        const auto index = static_cast<std::size_t>(static_cast<double>(at - start) / width);
        return std::min(index, buckets - 1);
    };
    // Merges one row into its column, be it a single load or the counts of a minute or an hour.
    // `low` and `high` are missing when no load succeeded and then leave the column's extremes
    // alone.
    const auto add = [&](std::int64_t at, std::int64_t loads, std::int64_t good, std::optional<std::int64_t> low,
                         std::optional<std::int64_t> high, std::int64_t total) {
        const std::size_t i = bucketOf(at);
        CountBucket& bucket = result.value[i];
        bucket.loads += loads;
        bucket.good += good;
        if (low)
            bucket.low = bucket.low ? std::min(*bucket.low, *low) : *low;
        if (high)
            bucket.high = bucket.high ? std::max(*bucket.high, *high) : *high;
        totals[i] += total;
    };
    result.error = guarded([&] {
        // The three queries return the same six columns and take the same parameters, so one loop
        // reads any of them. Here a load counts as one; a failed one adds to the loads but gives 0
        // good, no low or high and 0 to the total.
        const char* sql = "SELECT at, 1, count IS NOT NULL, count, count, coalesce(count, 0) FROM load "
                          "WHERE at >= ?2 AND at < ?3 AND roster = (SELECT id FROM roster WHERE name = ?1)";
        std::int64_t unit = 1;
        // The unit follows from the width of a column. With 1,000 columns, a day gives 86.4
        // seconds each and reads the loads, a week gives about 10 minutes and reads the minutes,
        // and a year gives 8.76 hours and reads the hours.
        if (width >= 2.0 * kHour) {
            sql = "SELECT start, loads, good, low, high, total FROM count_hour WHERE roster = "
                  "(SELECT id FROM roster WHERE name = ?1) AND start >= ?2 AND start < ?3";
            unit = kHour;
        } else if (width >= 2.0 * kMinute) {
            sql = "SELECT start, loads, good, low, high, total FROM count_minute WHERE roster = "
                  "(SELECT id FROM roster WHERE name = ?1) AND start >= ?2 AND start < ?3";
            unit = kMinute;
        }
        Statement query(*db_, sql);
        // The unit that holds `from` counts in the first column, as far as it goes.
        const std::int64_t first = start - ((start % unit) + unit) % unit;
        // `first` is the start rounded down to the unit, also below zero, where % gives a negative
        // remainder. With minutes, 90,000 becomes 60,000 and -30,000 becomes -60,000. With a unit
        // of 1 it is the start itself.
        query.bindBlob(1, roster).bind(2, first).bind(3, end);
        while (query.step())
            add(query.integer(0), query.integer(1), query.integer(2), query.optionalInteger(3),
                query.optionalInteger(4), query.integer(5));
    });
    // Divides the column's whole total by its good loads, so minutes or hours with more loads
    // weigh more than an average of averages would let them. Columns without a good load keep no
    // mean.
    for (std::size_t i = 0; i < buckets; ++i)
        if (result.value[i].good > 0)
            result.value[i].mean = static_cast<double>(totals[i]) / static_cast<double>(result.value[i].good);
    return result;
}

ReadResult<std::vector<RunRow>> RecordingReader::runs()
{
    ReadResult<std::vector<RunRow>> result;
    result.error = guarded([&] {
        // Without this test a recording that has no run table would fail when the next statement
        // is prepared; this way it gives an empty list.
        Statement exists(*db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'run'");
        if (!exists.step())
            return;
        // A run without a written end takes `alive` as its end, and the third column tells the two
        // cases apart.
        Statement list(*db_, "SELECT started, coalesce(ended, alive), ended IS NOT NULL FROM run ORDER BY started, id");
        while (list.step())
            result.value.push_back({timeOf(list.integer(0)), timeOf(list.integer(1)), list.integer(2) != 0});
    });
    return result;
}

ReadResult<std::optional<CountAt>> RecordingReader::lastLoadBefore(std::string_view roster, RecordTime before)
{
    ReadResult<std::optional<CountAt>> result;
    const std::int64_t end = before.time_since_epoch().count();
    result.error = guarded([&] {
        ReadTransaction transaction(*db_);
        // Through the roster's hour counts to the last hour that holds a load, then within it: a
        // roster silent for a month is found as fast as one loaded a second ago.
        Statement hour(*db_, "SELECT max(start) FROM count_hour WHERE roster = "
                             "(SELECT id FROM roster WHERE name = ?1) AND start < ?2");
        Statement last(*db_, "SELECT at, count FROM load WHERE at >= ?2 AND at < ?3 AND roster = "
                             "(SELECT id FROM roster WHERE name = ?1) ORDER BY at DESC LIMIT 1");
        std::int64_t below = end;
        // The hour that holds `before` may have its loads after it only; then the one before.
        for (int tries = 0; tries < 2; ++tries) {
            // Example: loads at 13:50 and 14:40, asked before 14:20. The first try finds the hour
            // 14:00, but [14:00, 14:20) holds no load; the second looks below 14:00, finds 13:00
            // and there the load of 13:50.
            hour.bindBlob(1, roster).bind(2, below);
            if (!hour.step() || hour.isNull(0))
                return;
            const std::int64_t start = hour.integer(0);
            hour.reset();
            // min() matters for the hour that holds `before`, where loads at or after it must not
            // count. An earlier hour ends before that anyway.
            last.bindBlob(1, roster).bind(2, start).bind(3, std::min(end, start + kHour));
            if (last.step()) {
                result.value = CountAt{timeOf(last.integer(0)), last.optionalInteger(1)};
                return;
            }
            // Both statements are reset before the second try, as SQLite takes no new bindings on
            // a statement that has been stepped.
            last.reset();
            below = start;
        }
    });
    return result;
}

ReadResult<std::vector<FirstAndLastLoad>> RecordingReader::firstAndLastLoads(
    std::string_view roster, const std::vector<std::pair<RecordTime, RecordTime>>& stretches)
{
    ReadResult<std::vector<FirstAndLastLoad>> result;
    result.error = guarded([&] {
        ReadTransaction transaction(*db_);
        Statement id(*db_, "SELECT id FROM roster WHERE name = ?1");
        id.bindBlob(1, roster);
        // For an unknown roster the result stays empty, without an error, instead of holding one
        // entry for each stretch. A caller that pairs results with stretches by index has to check
        // the size first.
        if (!id.step())
            return;
        const std::int64_t rosterId = id.integer(0);
        // Through the loads' own order of time: one step into the table at each end of a stretch.
        Statement first(*db_, "SELECT at, count FROM load WHERE at >= ?2 AND at < ?3 AND roster = ?1 ORDER BY at LIMIT 1");
        Statement last(*db_, "SELECT at, count FROM load WHERE at >= ?2 AND at < ?3 AND roster = ?1 ORDER BY at DESC LIMIT 1");
        result.value.reserve(stretches.size());
        for (const auto& [since, until] : stretches) {
            FirstAndLastLoad found;
            // Both ends are asked with the same bindings. A stretch with a single load gives that
            // load as first and last; one without loads leaves both nullopt but still gets its
            // entry, which keeps the results in step with the stretches.
            for (Statement* query : {&first, &last}) {
                query->bind(1, rosterId).bind(2, since.time_since_epoch().count()).bind(3, until.time_since_epoch().count());
                if (query->step())
                    (query == &first ? found.first : found.last) = CountAt{timeOf(query->integer(0)), query->optionalInteger(1)};
                query->reset();
            }
            result.value.push_back(found);
        }
    });
    return result;
}

ReadResult<AddedNames> RecordingReader::namesAddedAfter(std::string_view roster, std::int64_t afterPlayer,
                                                        std::int64_t afterCrowd)
{
    ReadResult<AddedNames> result;
    // Set before reading, so that when nothing new is found the caller gets its own marks back and
    // can pass them in again.
    result.value.lastPlayer = afterPlayer;
    result.value.lastCrowd = afterCrowd;
    result.error = guarded([&] {
        ReadTransaction transaction(*db_);
        // The unary + keeps SQLite off the roster's index, which walks every row of the roster
        // (0.9 ms for nothing new on a year of crowds): through the ids, what came since is a step.
        Statement players(*db_, "SELECT id, name FROM player WHERE id > ?2 AND +roster = "
                                "(SELECT id FROM roster WHERE name = ?1) ORDER BY id");
        players.bindBlob(1, roster).bind(2, afterPlayer);
        while (players.step()) {
            // The rows come by rising id, so the last one read leaves the highest.
            result.value.lastPlayer = players.integer(0);
            result.value.names.emplace_back(players.bytes(1));
        }
        if (!hasCrowds(*db_))
            return;
        // A member whose session was dropped as old is passed over, as everywhere else.
        Statement crowds(*db_, "SELECT c.id, c.names, g.members FROM crowd c LEFT JOIN crowd_gone g ON g.crowd = c.id "
                               "AND g.at = ?3 WHERE c.id > ?2 AND +c.roster = (SELECT id FROM roster WHERE name = ?1) "
                               "ORDER BY c.id");
        // The test for kDroppedAt stands in the join's ON and not in WHERE, so a crowd without
        // such a row still comes, with NULL for its members. Members who merely left aren't looked
        // up, as their names still count.
        crowds.bindBlob(1, roster).bind(2, afterCrowd).bind(3, recording::kDroppedAt);
        while (crowds.step()) {
            // Moves on even when every member of the crowd turns out to be dropped, so the next
            // reading doesn't unpack that crowd again.
            result.value.lastCrowd = crowds.integer(0);
            const auto names = recording::unpackNames(crowds.bytes(1));
            if (!names)
                damaged("a crowd's names are not a packed list");
            std::vector<bool> dropped(names->size(), false);
            if (!crowds.isNull(2)) {
                const auto members = recording::unpackIndexes(crowds.bytes(2));
                if (!members)
                    damaged("a crowd's members are not a packed list");
                for (std::uint32_t member : *members)
                    if (member < dropped.size())
                        dropped[member] = true;
            }
            for (std::size_t member = 0; member < names->size(); ++member)
                if (!dropped[member])
                    result.value.names.emplace_back((*names)[member]);
        }
    });
    return result;
}

ReadResult<std::vector<std::string>> RecordingReader::namesStartingWith(std::string_view roster,
                                                                        std::string_view prefix, std::size_t limit)
{
    ReadResult<std::vector<std::string>> result;
    result.error = guarded([&] {
        // The (roster, name) index in byte order: the names with the prefix follow one another.
        Statement query(*db_, "SELECT name FROM player WHERE roster = (SELECT id FROM roster WHERE name = ?1) "
                              "AND name >= ?2 ORDER BY name");
        query.bindBlob(1, roster).bindBlob(2, prefix);
        // A set, because a name may be found both in a player row and in crowds; it is sorted by
        // bytes like the query, which the trimming below relies on.
        std::set<std::string, std::less<>> found;
        // The size is tested before the step, so a limit of 0 reads no row. Since the names are in
        // order, the first one without the prefix ends the search.
        while (found.size() < limit && query.step()) {
            const std::string_view name = query.bytes(0);
            if (!name.starts_with(prefix))
                break;
            found.emplace(name);
        }
        // Names that came only in crowds have no player row.
        const Crowds crowds = readCrowds(*db_, std::string(roster), std::nullopt, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max());
        // Crowds aren't sorted by name, so a full set still takes a name that sorts before its
        // last one. With a limit of 2 and {anna, anton}, "andy" goes in and "anton" drops out,
        // while "anna" again changes nothing. The test of `limit` comes first because rbegin() of
        // an empty set must not be read.
        for (const CrowdMember& m : crowds.members)
            if (limit > 0 && m.name.starts_with(prefix) && (found.size() < limit || m.name < *found.rbegin())) {
                found.emplace(m.name);
                if (found.size() > limit)
                    found.erase(std::prev(found.end()));
            }
        result.value.assign(found.begin(), found.end());
    });
    return result;
}

} // namespace follow
