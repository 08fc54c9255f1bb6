/*
 * Wraps an SQLite connection and its prepared statements so that they are released by their
 * destructors and failures to open, prepare or step are thrown as Error. A Statement is prepared
 * against a database, bound, stepped row by row or run to its end, and reset before it is used
 * again. It keeps a pointer to the SqliteDatabase and reads error messages through it, so the
 * database object must outlive the stepping and must not move meanwhile.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>

namespace follow {

namespace {

// The path as a file: URI, every byte but the unreserved ones and '/' percent-encoded.
std::string immutableUri(const std::string& path)
{
    // Encoding keeps a '?' or '#' in a file name from ending the path: "/a b?.db" becomes
    // "file:/a%20b%3F.db?immutable=1".
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[u >> 4];
            uri += hex[u & 0xF];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Mode mode)
{
    // No mode asks SQLite to create the file, so a missing one is an error. NOMUTEX means that two
    // threads must not use the connection at the same time.
    int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    if (mode == Mode::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = immutableUri(path);
    }
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    // SQLite usually gives a handle even when the open fails. It holds the message, so that is
    // read before the close, and it must be closed here because the destructor doesn't run after a
    // constructor throws.
    if (rc != SQLITE_OK) {
        Error error{rc & 0xff, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
    // A reader beside a writer waits out the writer's short checkpoints instead of failing.
    sqlite3_busy_timeout(db_, 2000);
}

SqliteDatabase::~SqliteDatabase()
{
    // This form of close accepts statements not yet finalized: the connection lingers until the
    // last of them goes.
    sqlite3_close_v2(db_);
}

void SqliteDatabase::fail(int code) const
{
    // Keeps the primary code alone: the extended SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
    // SQLITE_BUSY.
    throw Error{code & 0xff, sqlite3_errmsg(db_)};
}

void SqliteDatabase::execute(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

// Leaves the write-ahead log and its shared-memory file on disk when the last connection closes,
// where SQLite would otherwise delete them.
void SqliteDatabase::keepWalFiles()
{
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

std::int64_t SqliteDatabase::pragmaInteger(const char* pragma)
{
    Statement statement(*this, pragma);
    return statement.step() ? statement.integer(0) : 0;
}

std::int64_t SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t SqliteDatabase::changes() const
{
    return sqlite3_changes64(db_);
}

// Compiles only the first statement in `sql`; text after it is ignored.
SqliteDatabase::Statement::Statement(SqliteDatabase& db, const char* sql) : db_(&db)
{
    const int rc = sqlite3_prepare_v2(db.db_, sql, -1, &statement_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

// The source is left with a null statement, which its destructor may finalize without effect.
SqliteDatabase::Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr))
{
}

SqliteDatabase::Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

// Parameters are numbered from 1, though the columns read after step() are numbered from 0.
SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, std::optional<std::int64_t> value)
{
    return value ? bind(index, *value) : bindNull(index);
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bindBlob(int index, std::string_view bytes)
{
    // A zero-length blob still binds as a blob, not as NULL.
    sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

// SQLite keeps the pointer and makes no copy, so the bytes must stay alive and unchanged until the
// parameter is bound again, reset() is called or the statement is destroyed.
SqliteDatabase::Statement& SqliteDatabase::Statement::bindBlobInPlace(int index, std::string_view bytes)
{
    sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bindText(int index, std::string_view text)
{
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bindNull(int index)
{
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool SqliteDatabase::Statement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is taken before the reset. The bindings survive this reset, unlike the one in
    // reset().
    const Error error{rc & 0xff, sqlite3_errmsg(db_->db_)};
    sqlite3_reset(statement_);
    throw error;
}

// Throws away any rows. If step() throws, the reset below is skipped and the parameters stay
// bound.
void SqliteDatabase::Statement::run()
{
    while (step()) {
    }
    reset();
}

void SqliteDatabase::Statement::reset()
{
    sqlite3_reset(statement_);
    // SQLite's own reset keeps the bindings; clearing them makes a parameter not bound again NULL
    // instead of the last run's value.
    sqlite3_clear_bindings(statement_);
}

bool SqliteDatabase::Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteDatabase::Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SqliteDatabase::Statement::optionalInteger(int column) const
{
    // Without this test a NULL would read as 0.
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

double SqliteDatabase::Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

// The view points into SQLite's memory and ends with the next step(), reset() or the statement
// itself. NULL and a zero-length blob both give an empty view; isNull() tells them apart.
std::string_view SqliteDatabase::Statement::bytes(int column) const
{
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr)
        return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

} // namespace follow
