#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace follow {

// A thin owner of one SQLite connection and its prepared statements, for the recording's store
// and reader. Every value reaches SQL through a bound parameter; the only SQL text is the
// program's own.
class SqliteDatabase {
public:
    // Immutable reads the main file alone, read-only, with no locks and no -wal or -shm file:
    // for a look at a file that may not be ours, or one no writer has open.
    enum class Mode { ReadOnly, ReadWrite, Immutable };

    // One prepared statement, finalized when it goes out of scope; reset() readies it for its next use.
    class Statement {
    public:
        Statement(SqliteDatabase& db, const char* sql);
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        ~Statement();

        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, std::optional<std::int64_t> value);
        Statement& bindBlob(int index, std::string_view bytes);
        // The bytes as they stand, not copied: they must stay unchanged until the statement has
        // run (or is reset). A crowd's 2 MB are then not copied once more.
        Statement& bindBlobInPlace(int index, std::string_view bytes);
        Statement& bindText(int index, std::string_view text);
        Statement& bindNull(int index);
        // True while there is a row; false once done. Throws SqliteDatabase::Error on a failure.
        [[nodiscard]] bool step();
        void run(); // steps once, for a statement that returns nothing
        void reset();

        [[nodiscard]] bool isNull(int column) const;
        [[nodiscard]] std::int64_t integer(int column) const;
        [[nodiscard]] std::optional<std::int64_t> optionalInteger(int column) const;
        [[nodiscard]] double real(int column) const;
        // The column's bytes, valid until the next step.
        [[nodiscard]] std::string_view bytes(int column) const;

    private:
        SqliteDatabase* db_;
        sqlite3_stmt* statement_ = nullptr;
    };

    // What SQLite said, with its primary result code, for the caller to tell a full disk from a
    // foreign file.
    struct Error {
        int code = 0;
        std::string message;
    };

    SqliteDatabase(const std::string& path, Mode mode);
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    void execute(const char* sql);
    // Keeps the -wal and -shm files when the connection closes, so that a reader opening the
    // file later finds them and creates none.
    void keepWalFiles();
    [[nodiscard]] std::int64_t pragmaInteger(const char* pragma);
    [[nodiscard]] sqlite3* handle() const { return db_; }
    [[nodiscard]] std::int64_t lastInsertId() const;
    // Rows the last statement inserted, changed or deleted.
    [[nodiscard]] std::int64_t changes() const;
    // Throws an Error for `code` with the connection's message.
    [[noreturn]] void fail(int code) const;

private:
    sqlite3* db_ = nullptr;
};

} // namespace follow
