#include "RecordingStore.h"

#include "FileDescriptorLock.h"
#include "PackedNames.h"
#include "RecordingSchema.h"
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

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

// A name's open sessions, oldest first. Most names have one, kept inline: a crowd of 100,000
// would otherwise be 100,000 more allocations.
class OpenSessions {
public:
    void push_back(SessionRef ref)
    {
        if (count_ > 0)
            more_.push_back(ref);
        else
            first_ = ref;
        ++count_;
    }
    [[nodiscard]] SessionRef back() const { return count_ > 1 ? more_.back() : first_; }
    void pop_back()
    {
        if (count_ > 1)
            more_.pop_back();
        --count_;
    }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool onlyCrowds() const
    {
        return (count_ == 0 || first_ < 0) && std::all_of(more_.begin(), more_.end(), [](SessionRef r) { return r < 0; });
    }

private:
    SessionRef first_ = 0;
    std::vector<SessionRef> more_;
    std::size_t count_ = 0;
};

// A player's open sessions on one roster. `player` is 0 while the name has only crowd members:
// its player row is made when a session row first needs it.
struct OpenPlayer {
    std::int64_t player = 0;
    OpenSessions sessions;
};

// Names of one load's comparison to a value each, by open addressing over the names' own bytes:
// with a node per name, 200,000 names took three times as long.
template <typename Value>
class NameTable {
public:
    explicit NameTable(std::size_t expected) : slots_(expected + expected / 2 + 16) {}

    Value& operator[](std::string_view name)
    {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t i = hash % slots_.size();
        for (;; i = i + 1 == slots_.size() ? 0 : i + 1) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = Slot{name.data(), name.size(), hash, Value{}, true};
                return slot.value;
            }
            if (slot.hash == hash && slot.name() == name)
                return slot.value;
        }
    }
    // The value of a name known to be there.
    Value& at(std::string_view name) { return (*this)[name]; }
    [[nodiscard]] Value* find(std::string_view name)
    {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        for (std::size_t i = hash % slots_.size();; i = i + 1 == slots_.size() ? 0 : i + 1) {
            Slot& slot = slots_[i];
            if (!slot.used)
                return nullptr;
            if (slot.hash == hash && slot.name() == name)
                return &slot.value;
        }
    }

    template <typename Body>
    void forEach(Body&& body)
    {
        for (Slot& slot : slots_)
            if (slot.used)
                body(slot.name(), slot.value);
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::size_t size = 0;
        std::size_t hash = 0;
        Value value{};
        bool used = false;
        [[nodiscard]] std::string_view name() const { return {data, size}; }
    };
    std::vector<Slot> slots_;
};

// The names of a load in their order, in one buffer.
class NameList {
public:
    void assign(const std::vector<std::string_view>& names)
    {
        bytes_.clear();
        ends_.clear();
        for (std::string_view name : names) {
            bytes_.append(name);
            ends_.push_back(bytes_.size());
        }
        known_ = true;
    }
    void forget() { known_ = false; }
    [[nodiscard]] bool known() const { return known_; }
    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(start, ends_[i] - start);
    }
    [[nodiscard]] bool equals(const std::vector<std::string_view>& names) const
    {
        if (!known_ || names.size() != ends_.size())
            return false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::string_view(bytes_).substr(start, ends_[i] - start) != names[i])
                return false;
            start = ends_[i];
        }
        return true;
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
    bool known_ = false;
};

struct RosterState {
    std::int64_t id = 0;
    bool openRead = false;   // `open` and `header` mirror the file
    bool restartDone = false; // the sessions a previous store left open are closed
    std::unordered_map<std::string, OpenPlayer, StringHash, std::equal_to<>> open;
    std::unordered_map<std::int64_t, std::size_t> crowdOpen; // a crowd's members still on
    RecordedHeader header;
    // The last good load's names as recorded since `open` was read. A load of the very same list
    // (a server rewriting an unchanged roster) changes no session, told by one comparison: 1 ms
    // instead of 140 for 100,000 players; another is compared with it where the two differ.
    NameList last;
};

// The statements of every load, prepared once per connection.
struct Statements {
    explicit Statements(SqliteDatabase& db)
        : findRoster(db, "SELECT id FROM roster WHERE name = ?1"),
          addRoster(db, "INSERT INTO roster(name) VALUES(?1)"),
          openSessions(db, "SELECT p.id, p.name, s.id FROM session s JOIN player p ON p.id = s.player "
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
    // Whether the names differ from the last good load's.
    bool recordGood(RosterState& state, const LoadToRecord& load, std::int64_t at);
    void applyChanges(RosterState& state, const std::vector<std::string_view>& names, std::int64_t at);
    // Writes the sessions a load closes (their refs) and opens (their names, in document order)
    // and adds the opened ones to `state.open`.
    void writeSessions(RosterState& state, const std::vector<SessionRef>& closing,
                       const std::vector<std::string_view>& opening, std::int64_t at);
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
    state.open.clear();
    state.crowdOpen.clear();
    // Session rows and crowd members in the order they came: a row by its id, a crowd's members
    // after the session rows that were there before it and after the crowds made before it.
    struct Found {
        std::tuple<std::int64_t, std::int64_t, std::int64_t> order;
        OpenPlayer* player;
        SessionRef ref;
    };
    std::vector<Found> found;
    s.openSessions.bind(1, state.id);
    while (s.openSessions.step()) {
        OpenPlayer& player = state.open[std::string(s.openSessions.bytes(1))];
        player.player = s.openSessions.integer(0);
        const std::int64_t id = s.openSessions.integer(2);
        found.push_back({{id, 0, 0}, &player, id});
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
            OpenPlayer& player = state.open[std::string((*names)[member])];
            found.push_back({{after, crowd, 1 + static_cast<std::int64_t>(member)}, &player, memberRef(crowd, member)});
        }
        if (on > 0)
            state.crowdOpen[crowd] = on;
    }
    s.openCrowds.reset();
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
    for (const Found& f : found)
        f.player->sessions.push_back(f.ref);
    state.last.forget();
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

namespace {

// Whether no name of `last` stands in `names`.
bool disjoint(const NameList& last, const std::vector<std::string_view>& names)
{
    NameTable<char> fresh(names.size());
    for (std::string_view name : names)
        fresh[name] = 1;
    for (std::size_t i = 0; i < last.size(); ++i)
        if (fresh.find(last[i]))
            return false;
    return true;
}

} // namespace

// The open sessions are the last good load's names, so only where the lists differ can a
// session open or close: past their common beginning and end, a name standing more often in
// the new list opens sessions, one standing less often closes its latest.
void RecordingStore::Impl::applyChanges(RosterState& state, const std::vector<std::string_view>& names, std::int64_t at)
{
    const NameList& last = state.last;
    std::size_t head = 0;
    while (head < last.size() && head < names.size() && last[head] == names[head])
        ++head;
    std::size_t tail = 0;
    while (tail < last.size() - head && tail < names.size() - head &&
           last[last.size() - 1 - tail] == names[names.size() - 1 - tail])
        ++tail;
    if (head == 0 && tail == 0 && disjoint(last, names)) {
        // A crowd replaced whole: everyone leaves in two statements and the new list opens as a
        // first load does, without a name looked up in the open sessions.
        Statements& s = *statements_;
        s.closeAll.bind(1, state.id).bind(2, at).run();
        s.closeCrowds.bind(1, state.id).bind(2, at).run();
        state.open.clear();
        state.crowdOpen.clear();
        writeSessions(state, {}, names, at);
        return;
    }
    NameTable<std::ptrdiff_t> change(last.size() - head - tail + names.size() - head - tail);
    for (std::size_t i = head; i + tail < last.size(); ++i)
        --change[last[i]];
    for (std::size_t i = head; i + tail < names.size(); ++i)
        ++change[names[i]];
    std::vector<SessionRef> closing;
    change.forEach([&](std::string_view name, std::ptrdiff_t delta) {
        if (delta >= 0)
            return;
        const auto found = state.open.find(name);
        for (; delta < 0 && found != state.open.end() && !found->second.sessions.empty(); ++delta) {
            closing.push_back(found->second.sessions.back());
            found->second.sessions.pop_back();
        }
        if (found != state.open.end() && found->second.sessions.empty())
            state.open.erase(found);
    });
    std::vector<std::string_view> opening;
    for (std::size_t i = head; i + tail < names.size(); ++i) {
        auto& delta = change.at(names[i]);
        if (delta <= 0)
            continue;
        --delta;
        opening.push_back(names[i]);
    }
    writeSessions(state, closing, opening, at);
}

void RecordingStore::Impl::writeSessions(RosterState& state, const std::vector<SessionRef>& closing,
                                         const std::vector<std::string_view>& opening, std::int64_t at)
{
    Statements& s = *statements_;
    std::map<std::int64_t, std::vector<std::uint32_t>> crowdsClosing;
    for (SessionRef ref : closing) {
        if (ref > 0)
            s.closeSession.bind(1, ref).bind(2, at).run();
        else
            crowdsClosing[crowdOf(ref)].push_back(memberOf(ref));
    }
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
    // Grown once for a crowd; reserve() alone would rehash every load to the nearest size.
    const std::size_t wanted = state.open.size() + opening.size();
    if (static_cast<double>(wanted) > static_cast<double>(state.open.bucket_count()) * state.open.max_load_factor())
        state.open.reserve(wanted);
    if (!opening.empty() && opening.size() >= options_.crowdFrom) {
        s.addCrowd.bind(1, state.id).bind(2, at).bind(3, static_cast<std::int64_t>(opening.size()));
        s.addCrowd.bindBlob(4, recording::packNames(opening)).run();
        const std::int64_t crowd = db_->lastInsertId();
        state.crowdOpen[crowd] = opening.size();
        std::uint32_t member = 0;
        // One lookup a name: most of a crowd is new.
        for (std::string_view name : opening)
            state.open.try_emplace(std::string(name)).first->second.sessions.push_back(memberRef(crowd, member++));
        return;
    }
    for (std::string_view name : opening) {
        auto found = state.open.find(name);
        if (found == state.open.end())
            found = state.open.emplace(std::string(name), OpenPlayer{}).first;
        if (found->second.player == 0)
            found->second.player = playerId(state, name);
        s.addSession.bind(1, found->second.player).bind(2, at).run();
        found->second.sessions.push_back(db_->lastInsertId());
    }
}

bool RecordingStore::Impl::recordGood(RosterState& state, const LoadToRecord& load, std::int64_t at)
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

    if (state.last.equals(load.names))
        return false;
    if (state.last.known()) {
        applyChanges(state, load.names, at);
        return true;
    }

    // Nobody on (a new recording, or after a restart): every row opens a session.
    if (state.open.empty()) {
        writeSessions(state, {}, load.names, at);
        return true;
    }

    // Per distinct name: how often it stands, how many of its rows were met so far, and its open sessions.
    struct Wanted {
        std::size_t count = 0;
        std::size_t seen = 0;
        OpenPlayer* open = nullptr;
    };
    NameTable<Wanted> wanted(load.names.size());
    for (std::string_view name : load.names)
        ++wanted[name].count;

    // Those gone, and the surplus of a name that stands fewer times: the latest sessions close.
    std::vector<SessionRef> closing;
    for (auto& [name, player] : state.open) {
        Wanted* found = wanted.find(name);
        const std::size_t keep = found ? found->count : 0;
        if (found)
            found->open = &player;
        while (player.sessions.size() > keep) {
            closing.push_back(player.sessions.back());
            player.sessions.pop_back();
        }
    }
    // The new ones, in document order: a name's rows beyond its open sessions.
    std::vector<std::string_view> opening;
    for (std::string_view name : load.names) {
        Wanted& entry = wanted.at(name);
        const std::size_t index = entry.seen++;
        if (entry.open && index < entry.open->sessions.size())
            continue;
        opening.push_back(name);
    }
    std::erase_if(state.open, [](const auto& entry) { return entry.second.sessions.empty(); });
    writeSessions(state, closing, opening, at);
    return true;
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
            if (!state.restartDone && !state.open.empty()) {
                s.lastGood.bind(1, state.id);
                const std::int64_t lastGood = s.lastGood.step() ? s.lastGood.integer(0) : at;
                s.lastGood.reset();
                s.closeAll.bind(1, state.id).bind(2, lastGood).run();
                s.closeCrowds.bind(1, state.id).bind(2, lastGood).run();
                state.open.clear();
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
            const bool namesChanged = !load.failure && recordGood(state, load, at);
            const std::int64_t now = nowOf(options_);
            const bool aliveDue = run_ == 0 || now - alive_ >= kMinute;
            const std::int64_t id = run();
            if (aliveDue)
                s.markAlive.bind(1, id).bind(2, now).run();
            transaction.commit();
            run_ = id;
            if (aliveDue)
                alive_ = now;
            state.restartDone = true;
            if (!load.failure) {
                if (state.header != load.header)
                    state.header = load.header;
                if (namesChanged)
                    state.last.assign(load.names);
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
    // Player rows went: those of open session rows have sessions and stay, but a name on only as
    // a crowd's member may have lost its row, so it is looked up again when it next needs one.
    for (auto& [roster, state] : rosters_)
        for (auto& [name, player] : state.open)
            if (player.sessions.onlyCrowds())
                player.player = 0;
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
