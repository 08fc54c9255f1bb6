#include "RecordingStore.h"

#include "FileDescriptorLock.h"
#include "PackedNames.h"
#include "RecordingSchema.h"
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace follow {
namespace {

using Statement = SqliteDatabase::Statement;
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kPruneEvery = kHour;

std::int64_t millis(RecordTime time)
{
    return time.time_since_epoch().count();
}

std::int64_t floorTo(std::int64_t value, std::int64_t unit)
{
    const std::int64_t q = value / unit;
    return (q * unit > value ? q - 1 : q) * unit;
}

// An open session: a session row's id (> 0), or a crowd's member (< 0, see memberRef).
using SessionRef = std::int64_t;

SessionRef memberRef(std::int64_t crowd, std::uint32_t member)
{
    return -((crowd << 32) | static_cast<std::int64_t>(member)) - 1;
}

std::int64_t crowdOf(SessionRef ref)
{
    return (-(ref + 1)) >> 32;
}

std::uint32_t memberOf(SessionRef ref)
{
    return static_cast<std::uint32_t>((-(ref + 1)) & 0xffffffff);
}

std::uint32_t hashOf(std::string_view name)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

// Who is on a roster: one entry per open session, with its name, its ref and when it opened (a
// count; of a name's sessions the latest opened closes first). Between loads the entries are the
// last good load's rows in their order, and their names are views into that load where the
// recorder handed over what holds it: a crowd of 100,000 is then no string, node or copy of the
// store's own, where a table of its own cost a third of recording the crowd. Read from the file
// (a new store, or after a failed write) the entries stand in the order the sessions opened.
struct OnList {
    std::shared_ptr<const void> holder; // what the names are views into
    std::vector<std::string_view> names;
    std::vector<SessionRef> refs;
    std::vector<std::uint64_t> opened;
    // Each name's hash once a comparison has needed them all (before that, empty): a load where
    // one leaves finds the leaver's other rows, if any, without hashing 100,000 names again.
    std::vector<std::uint32_t> hashes;
    bool inLoadOrder = false;

    [[nodiscard]] std::size_t size() const { return names.size(); }
    [[nodiscard]] bool empty() const { return names.empty(); }
    [[nodiscard]] bool hashed() const { return hashes.size() == names.size(); }
    const std::vector<std::uint32_t>& allHashes()
    {
        if (!hashed()) {
            hashes.resize(names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                hashes[i] = hashOf(names[i]);
        }
        return hashes;
    }
    [[nodiscard]] bool sameNames(const std::vector<std::string_view>& other) const
    {
        return inLoadOrder && names.size() == other.size() && std::equal(names.begin(), names.end(), other.begin());
    }
};

// The load's names as the next list of who is on, in its order; refs and times still to fill.
OnList listOf(const LoadToRecord& load)
{
    OnList list;
    list.inLoadOrder = true;
    if (load.namesHolder) {
        list.holder = load.namesHolder;
        list.names = load.names;
    } else {
        auto bytes = std::make_shared<std::string>();
        std::size_t size = 0;
        for (std::string_view name : load.names)
            size += name.size();
        bytes->reserve(size);
        for (std::string_view name : load.names)
            bytes->append(name);
        list.names.reserve(load.names.size());
        std::size_t start = 0;
        for (std::string_view name : load.names) {
            list.names.push_back(std::string_view(*bytes).substr(start, name.size()));
            start += name.size();
        }
        list.holder = std::move(bytes);
    }
    list.refs.resize(list.names.size());
    list.opened.resize(list.names.size());
    return list;
}

// Names given a number each, in the order first met, by open addressing over their hashes. A slot
// is 8 bytes, so that a table of 200,000 names stays in 4 MB; with a node per name (a string and
// a bucket) the comparison of two crowds took three times as long.
class DistinctNames {
public:
    explicit DistinctNames(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        slots_.resize(size);
        names_.reserve(expected);
    }
    // The name's number, given here if it is new.
    std::uint32_t add(std::string_view name, std::uint32_t hash)
    {
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (slot.id == 0) {
                names_.push_back(name);
                slot = Slot{hash, static_cast<std::uint32_t>(names_.size())};
                return slot.id - 1;
            }
            if (slot.hash == hash && names_[slot.id - 1] == name)
                return slot.id - 1;
        }
    }
    [[nodiscard]] std::optional<std::uint32_t> find(std::string_view name, std::uint32_t hash) const
    {
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.id == 0)
                return std::nullopt;
            if (slot.hash == hash && names_[slot.id - 1] == name)
                return slot.id - 1;
        }
    }
    [[nodiscard]] std::size_t size() const { return names_.size(); }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0; // the number plus one; 0 is a free slot
    };
    [[nodiscard]] std::size_t mask() const { return slots_.size() - 1; }
    std::vector<Slot> slots_;
    std::vector<std::string_view> names_;
};

// Rows grouped by a number each (a name's), keeping their order within a group: a counting sort,
// since the numbers are dense.
class RowsByName {
public:
    RowsByName(const std::vector<std::uint32_t>& idOfRow, std::size_t ids, std::size_t firstRow)
        : start_(ids + 1, 0), rows_(idOfRow.size())
    {
        for (std::uint32_t id : idOfRow)
            ++start_[id + 1];
        for (std::size_t id = 0; id < ids; ++id)
            start_[id + 1] += start_[id];
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < idOfRow.size(); ++i)
            rows_[next[idOfRow[i]]++] = static_cast<std::uint32_t>(firstRow + i);
    }
    [[nodiscard]] std::size_t count(std::uint32_t id) const { return start_[id + 1] - start_[id]; }
    [[nodiscard]] std::uint32_t row(std::uint32_t id, std::size_t k) const { return rows_[start_[id] + k]; }

private:
    std::vector<std::size_t> start_;
    std::vector<std::uint32_t> rows_;
};

// Whether a name of `names` stands in `last`, by a table of the last list's hashes and rows: the
// question of a crowd replaced whole, asked of 100,000 names against 100,000 with no table of names.
bool sharesAName(const std::vector<std::string_view>& last, const std::vector<std::uint32_t>& lastHashes,
                 const std::vector<std::string_view>& names, const std::vector<std::uint32_t>& hashes)
{
    std::size_t size = 16;
    while (size < last.size() * 2)
        size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots(size); // (hash, row + 1); 0: free
    for (std::size_t row = 0; row < last.size(); ++row) {
        std::size_t i = lastHashes[row] & mask;
        while (slots[i].second != 0)
            i = (i + 1) & mask;
        slots[i] = {lastHashes[row], static_cast<std::uint32_t>(row + 1)};
    }
    for (std::size_t row = 0; row < names.size(); ++row)
        for (std::size_t i = hashes[row] & mask; slots[i].second != 0; i = (i + 1) & mask)
            if (slots[i].first == hashes[row] && last[slots[i].second - 1] == names[row])
                return true;
    return false;
}

struct RosterState {
    std::int64_t id = 0;
    bool openRead = false;   // `on`, `crowdOpen` and `header` mirror the file
    bool restartDone = false; // the sessions a previous store left open are closed
    OnList on;
    std::unordered_map<std::int64_t, std::size_t> crowdOpen; // a crowd's members still on
    std::uint64_t opened = 0; // what the next session opened counts as its time of opening
    RecordedHeader header;
};

// The statements of every load, prepared once per connection.
struct Statements {
    explicit Statements(SqliteDatabase& db)
        : findRoster(db, "SELECT id FROM roster WHERE name = ?1"),
          addRoster(db, "INSERT INTO roster(name) VALUES(?1)"),
          openSessions(db, "SELECT p.name, s.id FROM session s JOIN player p ON p.id = s.player "
                           "WHERE s.left IS NULL AND p.roster = ?1 ORDER BY s.id"),
          lastHeader(db, "SELECT servername, owner, maxplayers, playerscount FROM header WHERE roster = ?1 "
                         "ORDER BY at DESC, id DESC LIMIT 1"),
          lastGood(db, "SELECT at FROM load WHERE roster = ?1 AND count IS NOT NULL ORDER BY at DESC LIMIT 1"),
          closeAll(db, "UPDATE session SET left = ?2 WHERE left IS NULL AND player IN "
                       "(SELECT id FROM player WHERE roster = ?1)"),
          closeCrowds(db, "UPDATE crowd SET left = ?2 WHERE roster = ?1 AND left IS NULL"),
          openCrowds(db, "SELECT id, after, names FROM crowd WHERE roster = ?1 AND left IS NULL ORDER BY id"),
          crowdGone(db, "SELECT members FROM crowd_gone WHERE crowd = ?1"),
          addCrowd(db, "INSERT INTO crowd(roster, joined, after, size, names) "
                       "VALUES(?1, ?2, (SELECT coalesce(max(id), 0) FROM session), ?3, ?4)"),
          closeCrowd(db, "UPDATE crowd SET left = ?2 WHERE id = ?1"),
          addGone(db, "INSERT INTO crowd_gone(crowd, at, members) VALUES(?1, ?2, ?3)"),
          addLoad(db, "INSERT OR IGNORE INTO load(roster, at, modified, count, failure) VALUES(?1, ?2, ?3, ?4, ?5)"),
          addHeader(db, "INSERT INTO header(roster, at, servername, owner, maxplayers, playerscount) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          findPlayer(db, "SELECT id FROM player WHERE roster = ?1 AND name = ?2"),
          addPlayer(db, "INSERT INTO player(roster, name) VALUES(?1, ?2)"),
          addSession(db, "INSERT INTO session(player, joined) VALUES(?1, ?2)"),
          closeSession(db, "UPDATE session SET left = ?2 WHERE id = ?1"),
          countMinute(db, countUpsert("count_minute").c_str()),
          countHour(db, countUpsert("count_hour").c_str()),
          markAlive(db, "UPDATE run SET alive = max(alive, ?2) WHERE id = ?1")
    {
    }
    // The scalar min() and max() of SQLite are NULL when either side is; a failed load has no count.
    static std::string countUpsert(const std::string& table)
    {
        return "INSERT INTO " + table + "(roster, start, loads, good, low, high, total) "
               "VALUES(?1, ?2, 1, ?3 IS NOT NULL, ?3, ?3, coalesce(?3, 0)) "
               "ON CONFLICT(roster, start) DO UPDATE SET loads = loads + 1, good = good + excluded.good, "
               "low = coalesce(min(low, excluded.low), low, excluded.low), "
               "high = coalesce(max(high, excluded.high), high, excluded.high), total = total + excluded.total";
    }
    Statement findRoster, addRoster, openSessions, lastHeader, lastGood, closeAll, closeCrowds, openCrowds, crowdGone,
        addCrowd, closeCrowd, addGone, addLoad, addHeader, findPlayer, addPlayer, addSession, closeSession, countMinute,
        countHour, markAlive;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class Transaction {
public:
    explicit Transaction(SqliteDatabase& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction()
    {
        if (!done_)
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        db_.execute("COMMIT");
        done_ = true;
    }

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

std::unique_ptr<SqliteDatabase> openWriting(const std::string& path)
{
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWrite);
    // Safe against a killed process in WAL mode; only a power cut may lose the last loads.
    db->execute("PRAGMA synchronous = NORMAL");
    db->execute("PRAGMA foreign_keys = OFF");
    // Room for the pages of a few crowds of 100,000 (2 MB each): a crowd replaced whole reads the
    // one that leaves to set its end, which with SQLite's 2 MB it read back from the file, 35 ms of
    // CPU against 24. Pages are taken as they are used, so a small roster's recording stays small.
    db->execute("PRAGMA cache_size = -8192");
    db->keepWalFiles();
    return db;
}

// The recorder's clock, for its run.
std::int64_t nowOf(const StoreOptions& options)
{
    return millis(options.clock ? options.clock()
                                : std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

} // namespace

class RecordingStore::Impl {
public:
    Impl(std::string path, FileDescriptorLock lock, StoreOptions options, std::int64_t started)
        : path_(std::move(path)), lock_(std::move(lock)), options_(std::move(options)), started_(started),
          alive_(started)
    {
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    std::optional<StoreError> record(const LoadToRecord& load);
    std::optional<StoreError> keepAlive();
    std::optional<StoreError> dropBefore(RecordTime before);
    void connect();

private:
    RosterState& rosterState(std::string_view name);
    void readOpen(RosterState& state);
    // Who is on after the load, or nullopt when its names are the last good load's.
    [[nodiscard]] std::optional<OnList> recordGood(RosterState& state, const LoadToRecord& load, std::int64_t at);
    // Fills `next` from the last good load's list, which `state.on` is.
    void applyChanges(RosterState& state, OnList& next, std::int64_t at);
    // Fills `next` from sessions read from the file, which stand in the order they opened.
    void compareWithOpen(RosterState& state, OnList& next, std::int64_t at);
    // Writes the sessions a load closes (their refs) and opens (the rows `opening` of `next`, in
    // document order), and gives those rows their refs and times of opening.
    void writeSessions(RosterState& state, const std::vector<SessionRef>& closing, OnList& next,
                       const std::vector<std::uint32_t>& opening, std::int64_t at);
    [[nodiscard]] std::int64_t playerId(RosterState& state, std::string_view name);
    // The members of crowds still on who left before `cutoff` go as session rows would: their
    // places move to the crowd's one row at kDroppedAt, which readers pass over.
    void dropGoneMembers(std::int64_t cutoff);
    void lose();

    std::string path_;
    FileDescriptorLock lock_;
    StoreOptions options_;
    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<Statements> statements_;
    std::map<std::string, RosterState, std::less<>> rosters_;
    std::optional<std::int64_t> lastPrune_;
    recording::NamePacker packer_;
    // The run's row, written with the first write that succeeds (a read-only file is opened
    // all the same and written once it can be), and alive as last written.
    [[nodiscard]] std::int64_t run();
    std::int64_t started_;
    std::int64_t run_ = 0;
    std::int64_t alive_;
};

// Inside the caller's transaction. The hold on the file says no other recorder runs: a run
// without an end was killed, and ends at its last sign of life.
std::int64_t RecordingStore::Impl::run()
{
    if (run_ != 0)
        return run_;
    db_->execute("UPDATE run SET ended = alive WHERE ended IS NULL");
    Statement(*db_, "INSERT INTO run(started, alive) VALUES(?1, ?1)").bind(1, started_).run();
    return db_->lastInsertId();
}

// A store that goes away stopped cleanly: its run ends now. Nothing more can be said of a
// failure here; the run then ends at its last sign of life, as a killed recorder's does.
RecordingStore::Impl::~Impl()
{
    if (run_ == 0)
        return;
    try {
        if (!db_)
            connect();
        Statement(*db_, "UPDATE run SET ended = max(alive, ?2) WHERE id = ?1").bind(1, run_).bind(2, nowOf(options_)).run();
    } catch (const SqliteDatabase::Error&) {
    }
}

std::optional<StoreError> RecordingStore::Impl::keepAlive()
{
    const std::int64_t now = nowOf(options_);
    if (run_ != 0 && now - alive_ < kMinute)
        return std::nullopt;
    try {
        if (!db_)
            connect();
        Transaction transaction(*db_);
        const std::int64_t id = run();
        statements_->markAlive.bind(1, id).bind(2, now).run();
        transaction.commit();
        run_ = id;
        alive_ = now;
    } catch (const SqliteDatabase::Error& error) {
        lose();
        StoreError failure = recording::describe(error, path_);
        failure.kind = StoreError::Kind::Write;
        return failure;
    }
    return std::nullopt;
}

void RecordingStore::Impl::connect()
{
    statements_.reset();
    db_.reset();
    db_ = openWriting(path_);
    statements_ = std::make_unique<Statements>(*db_);
}

// After a failed write the file holds what it held before that transaction, and the next load
// reads it afresh over a new connection.
void RecordingStore::Impl::lose()
{
    statements_.reset();
    db_.reset();
    for (auto& [name, state] : rosters_) {
        state.openRead = false;
        state.id = 0;
    }
}

RosterState& RecordingStore::Impl::rosterState(std::string_view name)
{
    auto found = rosters_.find(name);
    if (found == rosters_.end())
        found = rosters_.emplace(std::string(name), RosterState{}).first;
    RosterState& state = found->second;
    if (state.id == 0) {
        Statements& s = *statements_;
        s.findRoster.bindBlob(1, name);
        if (s.findRoster.step()) {
            state.id = s.findRoster.integer(0);
            s.findRoster.reset();
        } else {
            s.findRoster.reset();
            s.addRoster.bindBlob(1, name).run();
            state.id = db_->lastInsertId();
        }
    }
    return state;
}

void RecordingStore::Impl::readOpen(RosterState& state)
{
    Statements& s = *statements_;
    state.on = OnList{};
    state.crowdOpen.clear();
    // Session rows and crowd members in the order they came: a row by its id, a crowd's members
    // after the session rows that were there before it and after the crowds made before it.
    struct Found {
        std::tuple<std::int64_t, std::int64_t, std::int64_t> order;
        std::size_t start;
        std::size_t size;
        SessionRef ref;
    };
    auto bytes = std::make_shared<std::string>();
    std::vector<Found> found;
    const auto keep = [&](std::string_view name, std::tuple<std::int64_t, std::int64_t, std::int64_t> order,
                          SessionRef ref) {
        found.push_back({order, bytes->size(), name.size(), ref});
        bytes->append(name);
    };
    s.openSessions.bind(1, state.id);
    while (s.openSessions.step()) {
        const std::int64_t id = s.openSessions.integer(1);
        keep(s.openSessions.bytes(0), {id, 0, 0}, id);
    }
    s.openSessions.reset();
    s.openCrowds.bind(1, state.id);
    while (s.openCrowds.step()) {
        const std::int64_t crowd = s.openCrowds.integer(0);
        const std::int64_t after = s.openCrowds.integer(1);
        const auto names = recording::unpackNames(s.openCrowds.bytes(2));
        if (!names)
            throw SqliteDatabase::Error{SQLITE_CORRUPT, "a crowd's names are not a packed list"};
        std::vector<bool> gone(names->size(), false);
        s.crowdGone.bind(1, crowd);
        while (s.crowdGone.step()) {
            const auto members = recording::unpackIndexes(s.crowdGone.bytes(0));
            if (!members)
                throw SqliteDatabase::Error{SQLITE_CORRUPT, "a crowd's members are not a packed list"};
            for (std::uint32_t member : *members)
                if (member < gone.size())
                    gone[member] = true;
        }
        s.crowdGone.reset();
        std::size_t on = 0;
        for (std::uint32_t member = 0; member < names->size(); ++member) {
            if (gone[member])
                continue;
            ++on;
            keep((*names)[member], {after, crowd, 1 + static_cast<std::int64_t>(member)}, memberRef(crowd, member));
        }
        if (on > 0)
            state.crowdOpen[crowd] = on;
    }
    s.openCrowds.reset();
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
    OnList& on = state.on;
    on.names.reserve(found.size());
    on.refs.reserve(found.size());
    on.opened.reserve(found.size());
    for (const Found& f : found) {
        on.names.push_back(std::string_view(*bytes).substr(f.start, f.size));
        on.refs.push_back(f.ref);
        on.opened.push_back(on.opened.size());
    }
    on.holder = std::move(bytes);
    state.opened = on.opened.size();
    state.header = {};
    s.lastHeader.bind(1, state.id);
    if (s.lastHeader.step())
        for (int i = 0; i < 4; ++i)
            if (!s.lastHeader.isNull(i))
                state.header[static_cast<std::size_t>(i)] = std::string(s.lastHeader.bytes(i));
    s.lastHeader.reset();
    state.openRead = true;
}

std::int64_t RecordingStore::Impl::playerId(RosterState& state, std::string_view name)
{
    Statements& s = *statements_;
    s.findPlayer.bind(1, state.id).bindBlob(2, name);
    if (s.findPlayer.step()) {
        const auto id = s.findPlayer.integer(0);
        s.findPlayer.reset();
        return id;
    }
    s.findPlayer.reset();
    s.addPlayer.bind(1, state.id).bindBlob(2, name).run();
    return db_->lastInsertId();
}

// The open sessions are the last good load's names, so only where the lists differ can a
// session open or close: past their common beginning and end, a name standing more often in
// the new list opens sessions (at its first rows there, in document order), one standing less
// often closes its latest (wherever its rows stand in the list).
void RecordingStore::Impl::applyChanges(RosterState& state, OnList& next, std::int64_t at)
{
    OnList& last = state.on;
    const std::vector<std::uint32_t>& lastHashes = last.allHashes();
    const std::vector<std::string_view>& names = next.names;
    const std::size_t lastSize = last.size();
    const std::size_t size = names.size();
    std::size_t head = 0;
    while (head < lastSize && head < size && last.names[head] == names[head])
        ++head;
    std::size_t tail = 0;
    while (tail < lastSize - head && tail < size - head && last.names[lastSize - 1 - tail] == names[size - 1 - tail])
        ++tail;
    const std::size_t lastEnd = lastSize - tail;
    const std::size_t end = size - tail;

    next.hashes.resize(size);
    const auto carry = [&](std::size_t from, std::size_t to) {
        next.refs[to] = last.refs[from];
        next.opened[to] = last.opened[from];
        next.hashes[to] = lastHashes[from];
    };
    for (std::size_t i = 0; i < head; ++i)
        carry(i, i);
    for (std::size_t k = 0; k < tail; ++k)
        carry(lastEnd + k, end + k);

    // Within the middles, the rows that stand in both with a few gone or come between them are
    // paired as they stand (one who leaves from the middle shifts all after by one), so that only
    // the names of the rows left unpaired are hashed and counted: where one of 100,000 left, the
    // whole shifted middle counted in a table made the load 12 ms, paired 4 (the pairing 0.6).
    // Lists that share no stretch (a crowd replaced whole) are given up on after a few rows.
    constexpr std::size_t kLookAhead = 8;
    constexpr std::size_t kGiveUpAfter = 64;
    std::vector<std::uint32_t> lastUnpaired;
    std::vector<std::uint32_t> unpaired;
    bool paired = false;
    {
        std::size_t li = head;
        std::size_t ni = head;
        std::size_t misses = 0;
        while (li < lastEnd && ni < end && misses < kGiveUpAfter) {
            if (last.names[li] == names[ni]) {
                carry(li++, ni++);
                paired = true;
                misses = 0;
                continue;
            }
            // The nearest row ahead on either side that meets the other's: the rows before it are
            // gone or came. Neither: both rows are unpaired.
            std::size_t gone = 0;
            std::size_t came = 0;
            for (std::size_t k = 1; k <= kLookAhead && gone == 0 && came == 0; ++k) {
                if (li + k < lastEnd && last.names[li + k] == names[ni])
                    gone = k;
                else if (ni + k < end && last.names[li] == names[ni + k])
                    came = k;
            }
            if (gone == 0 && came == 0)
                gone = came = 1;
            for (; gone > 0; --gone)
                lastUnpaired.push_back(static_cast<std::uint32_t>(li++));
            for (; came > 0; --came)
                unpaired.push_back(static_cast<std::uint32_t>(ni++));
            ++misses;
        }
        for (; li < lastEnd; ++li)
            lastUnpaired.push_back(static_cast<std::uint32_t>(li));
        for (; ni < end; ++ni)
            unpaired.push_back(static_cast<std::uint32_t>(ni));
    }
    for (std::uint32_t row : unpaired)
        next.hashes[row] = hashOf(names[row]);
    if (head == 0 && tail == 0 && !paired && !sharesAName(last.names, lastHashes, names, next.hashes)) {
        // A crowd replaced whole: everyone leaves in two statements and the new list opens as a
        // first load does.
        Statements& s = *statements_;
        s.closeAll.bind(1, state.id).bind(2, at).run();
        s.closeCrowds.bind(1, state.id).bind(2, at).run();
        state.crowdOpen.clear();
        writeSessions(state, {}, next, unpaired, at);
        return;
    }

    DistinctNames distinct(lastUnpaired.size() + unpaired.size());
    std::vector<std::uint32_t> lastIds;
    lastIds.reserve(lastUnpaired.size());
    for (std::uint32_t row : lastUnpaired)
        lastIds.push_back(distinct.add(last.names[row], lastHashes[row]));
    std::vector<std::uint32_t> ids;
    ids.reserve(unpaired.size());
    for (std::uint32_t row : unpaired)
        ids.push_back(distinct.add(names[row], next.hashes[row]));
    std::vector<std::uint32_t> inLast(distinct.size(), 0);
    std::vector<std::uint32_t> inNew(distinct.size(), 0);
    for (std::uint32_t id : lastIds)
        ++inLast[id];
    for (std::uint32_t id : ids)
        ++inNew[id];

    const auto closes = [&](std::uint32_t id) { return inLast[id] > inNew[id]; };
    const auto opens = [&](std::uint32_t id) { return inNew[id] > inLast[id]; };
    // The rows of each name that closes sessions, in all of either list, and of each that opens
    // them, in the middles: found by their hashes, a table probe a row.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lastRows; // (name, row)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> newRows;
    const auto look = [&](const std::vector<std::string_view>& list, const std::vector<std::uint32_t>& hashes,
                          std::size_t from, std::size_t to, bool closing, auto& into) {
        for (std::size_t i = from; i < to; ++i)
            if (const auto id = distinct.find(list[i], hashes[i]); id && (closing ? closes(*id) : opens(*id)))
                into.emplace_back(*id, static_cast<std::uint32_t>(i));
    };
    if (std::any_of(lastIds.begin(), lastIds.end(), closes)) {
        look(last.names, lastHashes, 0, lastSize, true, lastRows);
        look(names, next.hashes, 0, size, true, newRows);
    }
    if (std::any_of(ids.begin(), ids.end(), opens)) {
        look(last.names, lastHashes, head, lastEnd, false, lastRows);
        look(names, next.hashes, head, end, false, newRows);
    }
    std::sort(lastRows.begin(), lastRows.end());
    std::sort(newRows.begin(), newRows.end());

    std::vector<SessionRef> closing;
    std::vector<std::uint32_t> opening;
    std::vector<std::uint32_t> from;
    for (auto l = lastRows.begin(), n = newRows.begin(); l != lastRows.end() || n != newRows.end();) {
        const std::uint32_t id = l != lastRows.end() && (n == newRows.end() || l->first <= n->first) ? l->first : n->first;
        from.clear();
        for (; l != lastRows.end() && l->first == id; ++l)
            from.push_back(l->second);
        auto to = n;
        for (; n != newRows.end() && n->first == id; ++n) {
        }
        if (closes(id)) {
            std::sort(from.begin(), from.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return last.opened[a] < last.opened[b]; });
            const std::size_t kept = from.size() - (inLast[id] - inNew[id]);
            for (std::size_t k = kept; k < from.size(); ++k)
                closing.push_back(last.refs[from[k]]);
            for (std::size_t k = 0; k < kept; ++k, ++to)
                carry(from[k], to->second);
        } else {
            for (std::uint32_t k = 0; k < inNew[id] - inLast[id]; ++k, ++to)
                opening.push_back(to->second);
            for (std::size_t k = 0; to != n; ++k, ++to)
                carry(from[k], to->second);
        }
    }
    // A name standing as often as before in the middles: its unpaired rows take the sessions of
    // its unpaired rows before.
    const RowsByName lastUnpairedOf(lastIds, distinct.size(), 0);
    std::vector<std::uint32_t> taken(distinct.size(), 0);
    for (std::size_t k = 0; k < unpaired.size(); ++k) {
        const std::uint32_t id = ids[k];
        if (inNew[id] == inLast[id])
            carry(lastUnpaired[lastUnpairedOf.row(id, taken[id]++)], unpaired[k]);
    }
    std::sort(opening.begin(), opening.end());
    writeSessions(state, closing, next, opening, at);
}

void RecordingStore::Impl::compareWithOpen(RosterState& state, OnList& next, std::int64_t at)
{
    const std::vector<std::string_view>& names = next.names;
    const std::vector<std::uint32_t>& hashes = next.allHashes();
    DistinctNames distinct(names.size());
    std::vector<std::uint32_t> ids(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ids[i] = distinct.add(names[i], hashes[i]);
    std::vector<std::uint32_t> wanted(distinct.size(), 0);
    for (std::uint32_t id : ids)
        ++wanted[id];
    // Oldest first: a name keeps as many of its sessions as it has rows, the latest close.
    OnList& on = state.on;
    std::vector<std::size_t> order(on.size());
    for (std::size_t e = 0; e < order.size(); ++e)
        order[e] = e;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return on.opened[a] < on.opened[b]; });
    std::vector<SessionRef> closing;
    std::vector<std::vector<std::size_t>> kept(distinct.size());
    for (std::size_t e : order) {
        const auto id = distinct.find(on.names[e], hashOf(on.names[e]));
        if (id && kept[*id].size() < wanted[*id])
            kept[*id].push_back(e);
        else
            closing.push_back(on.refs[e]);
    }
    // In document order, a name's first rows carry its sessions and the rest open new ones.
    std::vector<std::uint32_t> taken(distinct.size(), 0);
    std::vector<std::uint32_t> opening;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint32_t id = ids[i];
        if (taken[id] < kept[id].size()) {
            const std::size_t e = kept[id][taken[id]++];
            next.refs[i] = on.refs[e];
            next.opened[i] = on.opened[e];
        } else {
            opening.push_back(static_cast<std::uint32_t>(i));
        }
    }
    writeSessions(state, closing, next, opening, at);
}

void RecordingStore::Impl::writeSessions(RosterState& state, const std::vector<SessionRef>& closing, OnList& next,
                                         const std::vector<std::uint32_t>& opening, std::int64_t at)
{
    Statements& s = *statements_;
    std::map<std::int64_t, std::vector<std::uint32_t>> crowdsClosing;
    for (SessionRef ref : closing) {
        if (ref > 0)
            s.closeSession.bind(1, ref).bind(2, at).run();
        else
            crowdsClosing[crowdOf(ref)].push_back(memberOf(ref));
    }
    // One row a load and crowd for its members who leave before the rest.
    for (auto& [crowd, members] : crowdsClosing) {
        auto open = state.crowdOpen.find(crowd);
        if (open == state.crowdOpen.end() || members.size() >= open->second) {
            s.closeCrowd.bind(1, crowd).bind(2, at).run();
            if (open != state.crowdOpen.end())
                state.crowdOpen.erase(open);
            continue;
        }
        open->second -= members.size();
        std::sort(members.begin(), members.end());
        s.addGone.bind(1, crowd).bind(2, at).bindBlob(3, recording::packIndexes(members)).run();
    }
    if (!opening.empty() && opening.size() >= options_.crowdFrom) {
        s.addCrowd.bind(1, state.id).bind(2, at).bind(3, static_cast<std::int64_t>(opening.size()));
        s.addCrowd.bindBlobInPlace(4, packer_.pack(next.names, opening)).run();
        const std::int64_t crowd = db_->lastInsertId();
        state.crowdOpen[crowd] = opening.size();
        std::uint32_t member = 0;
        for (std::uint32_t row : opening) {
            next.refs[row] = memberRef(crowd, member++);
            next.opened[row] = state.opened++;
        }
        return;
    }
    for (std::uint32_t row : opening) {
        s.addSession.bind(1, playerId(state, next.names[row])).bind(2, at).run();
        next.refs[row] = db_->lastInsertId();
        next.opened[row] = state.opened++;
    }
}

std::optional<OnList> RecordingStore::Impl::recordGood(RosterState& state, const LoadToRecord& load, std::int64_t at)
{
    Statements& s = *statements_;
    if (load.header != state.header) {
        s.addHeader.bind(1, state.id).bind(2, at);
        for (int i = 0; i < 4; ++i) {
            const auto& text = load.header[static_cast<std::size_t>(i)];
            if (text)
                s.addHeader.bindBlob(i + 3, *text);
        }
        s.addHeader.run();
    }
    // A load of the very same list (a server rewriting an unchanged roster) changes no session,
    // told by one comparison: 1 ms instead of 140 for 100,000 players.
    if (state.on.sameNames(load.names))
        return std::nullopt;
    OnList next = listOf(load);
    if (state.on.inLoadOrder) {
        applyChanges(state, next, at);
    } else if (state.on.empty()) {
        // Nobody on (a new recording, or after a restart): every row opens a session.
        std::vector<std::uint32_t> all(next.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<std::uint32_t>(i);
        writeSessions(state, {}, next, all, at);
    } else {
        compareWithOpen(state, next, at);
    }
    return next;
}

std::optional<StoreError> RecordingStore::Impl::record(const LoadToRecord& load)
{
    std::int64_t at = millis(load.loadedAt);
    try {
        if (!db_)
            connect();
        {
            Transaction transaction(*db_);
            RosterState& state = rosterState(load.roster);
            if (!state.openRead)
                readOpen(state);
            Statements& s = *statements_;
            if (!state.restartDone && !state.on.empty()) {
                s.lastGood.bind(1, state.id);
                const std::int64_t lastGood = s.lastGood.step() ? s.lastGood.integer(0) : at;
                s.lastGood.reset();
                s.closeAll.bind(1, state.id).bind(2, lastGood).run();
                s.closeCrowds.bind(1, state.id).bind(2, lastGood).run();
                state.on = OnList{};
                state.crowdOpen.clear();
            }
            const std::optional<std::int64_t> count =
                load.failure ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(load.names.size()));
            // A load of the roster in the same millisecond already there: this one goes a millisecond later.
            for (;; ++at) {
                s.addLoad.bind(1, state.id).bind(2, at);
                s.addLoad.bind(3, load.modified ? std::optional<std::int64_t>(millis(*load.modified)) : std::nullopt);
                s.addLoad.bind(4, count);
                if (load.failure)
                    s.addLoad.bindText(5, *load.failure);
                s.addLoad.run();
                if (db_->changes() > 0)
                    break;
            }
            for (Statement* rollup : {&s.countMinute, &s.countHour}) {
                rollup->bind(1, state.id).bind(2, floorTo(at, rollup == &s.countMinute ? kMinute : kHour)).bind(3, count);
                rollup->run();
            }
            std::optional<OnList> next = load.failure ? std::nullopt : recordGood(state, load, at);
            // Every load marks the run alive in its own transaction, so that a killed recorder's run
            // ends no earlier than its last recorded load; only the timer's keepAlive() waits a minute.
            const std::int64_t now = std::max(nowOf(options_), at);
            const std::int64_t id = run();
            s.markAlive.bind(1, id).bind(2, now).run();
            transaction.commit();
            run_ = id;
            alive_ = now;
            state.restartDone = true;
            if (!load.failure) {
                if (state.header != load.header)
                    state.header = load.header;
                if (next) {
                    state.on = std::move(*next);
                } else if (load.namesHolder && load.namesHolder != state.on.holder) {
                    // The same names in the newer load: the older one need not be held any longer.
                    std::copy(load.names.begin(), load.names.end(), state.on.names.begin());
                    state.on.holder = load.namesHolder;
                }
            }
        }
    } catch (const SqliteDatabase::Error& error) {
        lose();
        StoreError failure = recording::describe(error, path_);
        failure.kind = StoreError::Kind::Write;
        return failure;
    }
    if (options_.keep && (!lastPrune_ || at - *lastPrune_ >= kPruneEvery)) {
        lastPrune_ = at;
        return dropBefore(load.loadedAt - *options_.keep);
    }
    return std::nullopt;
}

void RecordingStore::Impl::dropGoneMembers(std::int64_t cutoff)
{
    std::map<std::int64_t, std::vector<std::uint32_t>> dropped;
    {
        Statement old(*db_, "SELECT crowd, members FROM crowd_gone WHERE at < ?1");
        old.bind(1, cutoff);
        while (old.step()) {
            const auto members = recording::unpackIndexes(old.bytes(1));
            if (!members)
                throw SqliteDatabase::Error{SQLITE_CORRUPT, "a crowd's members are not a packed list"};
            auto& all = dropped[old.integer(0)];
            all.insert(all.end(), members->begin(), members->end());
        }
    }
    Statement remove(*db_, "DELETE FROM crowd_gone WHERE crowd = ?1 AND at < ?2");
    Statement add(*db_, "INSERT INTO crowd_gone(crowd, at, members) VALUES(?1, ?2, ?3)");
    for (auto& [crowd, members] : dropped) {
        std::sort(members.begin(), members.end());
        remove.bind(1, crowd).bind(2, cutoff).run();
        add.bind(1, crowd).bind(2, recording::kDroppedAt).bindBlob(3, recording::packIndexes(members)).run();
    }
}

std::optional<StoreError> RecordingStore::Impl::dropBefore(RecordTime before)
{
    const std::int64_t cutoff = millis(before);
    try {
        if (!db_)
            connect();
        Transaction transaction(*db_);
        Statement(*db_, "DELETE FROM load WHERE at < ?1").bind(1, cutoff).run();
        Statement(*db_, "DELETE FROM session WHERE left < ?1").bind(1, cutoff).run();
        Statement(*db_, "DELETE FROM crowd_gone WHERE crowd IN (SELECT id FROM crowd WHERE left < ?1)").bind(1, cutoff).run();
        Statement(*db_, "DELETE FROM crowd WHERE left < ?1").bind(1, cutoff).run();
        dropGoneMembers(cutoff);
        Statement(*db_, "DELETE FROM header WHERE at < ?1 AND id NOT IN (SELECT max(id) FROM header GROUP BY roster)")
            .bind(1, cutoff)
            .run();
        Statement(*db_, "DELETE FROM count_minute WHERE start + 60000 <= ?1").bind(1, cutoff).run();
        Statement(*db_, "DELETE FROM count_hour WHERE start + 3600000 <= ?1").bind(1, cutoff).run();
        Statement(*db_, "DELETE FROM run WHERE coalesce(ended, alive) < ?1 AND id <> ?2").bind(1, cutoff).bind(2, run_).run();
        Statement(*db_, "DELETE FROM player WHERE NOT EXISTS (SELECT 1 FROM session WHERE session.player = player.id)")
            .run();
        transaction.commit();
    } catch (const SqliteDatabase::Error& error) {
        lose();
        StoreError failure = recording::describe(error, path_);
        failure.message += " (old loads not dropped)";
        failure.kind = StoreError::Kind::Write;
        return failure;
    }
    return std::nullopt;
}

std::variant<RecordingStore, StoreError> RecordingStore::open(const std::string& path, StoreOptions options)
{
    auto lock = FileDescriptorLock::acquire(path);
    if (auto* error = std::get_if<StoreError>(&lock))
        return std::move(*error);
    FileDescriptorLock& held = std::get<FileDescriptorLock>(lock);
    try {
        std::int64_t size = held.size();
        std::error_code ignored;
        if (size > 0 && std::filesystem::file_size(path + "-journal", ignored) > 0 && !ignored) {
            // A recorder killed inside a transaction of the rollback journal (the file's creation)
            // left a hot journal beside it; only a writing connection rolls it back, to the file as
            // it stood before that transaction, which for a new recording is empty.
            auto recovering = openWriting(path);
            static_cast<void>(recovering->pragmaInteger("PRAGMA user_version"));
            recovering.reset();
            size = static_cast<std::int64_t>(std::filesystem::file_size(path, ignored));
        }
        if (size > 0) {
            // Looked at without writing first: a writing connection checkpoints the file and
            // removes its WAL as it closes, and a file that isn't ours is never changed.
            auto probed = recording::probe(path);
            if (auto* refused = std::get_if<StoreError>(&probed))
                return std::move(*refused);
        }
        auto db = openWriting(path);
        {
            // In the rollback journal when the file is new, so that a process killed while
            // creating it leaves it empty, as it found it, rather than an SQLite file without our
            // tables. The version that decides the upgrade is the one read inside its transaction.
            Transaction transaction(*db);
            const std::int64_t version = db->pragmaInteger("PRAGMA user_version");
            if (version < recording::kSchemaVersion)
                recording::upgrade(*db, version);
            transaction.commit();
        }
        db->execute("PRAGMA journal_mode = WAL");
        const std::int64_t started = nowOf(options);
        auto impl = std::make_unique<Impl>(path, std::move(held), std::move(options), started);
        db.reset();
        impl->connect();
        return RecordingStore(std::move(impl));
    } catch (const SqliteDatabase::Error& error) {
        return recording::describe(error, path);
    }
}

RecordingStore::RecordingStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RecordingStore::RecordingStore(RecordingStore&&) noexcept = default;
RecordingStore& RecordingStore::operator=(RecordingStore&&) noexcept = default;
RecordingStore::~RecordingStore() = default;

std::optional<StoreError> RecordingStore::record(const LoadToRecord& load)
{
    return impl_->record(load);
}

std::optional<StoreError> RecordingStore::dropBefore(RecordTime before)
{
    return impl_->dropBefore(before);
}

std::optional<StoreError> RecordingStore::keepAlive()
{
    return impl_->keepAlive();
}

} // namespace follow
