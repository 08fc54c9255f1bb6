#pragma once

// A recording looked at with SQLite itself, as another program would: the tests that check
// what the store left on disk. The test program links SQLite.

#include <sqlite3.h>

#include <string>

namespace testsupport {

// What PRAGMA integrity_check says of the file ("ok" when whole), opened read-only.
inline std::string integrityOf(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::string result;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

// Runs `statements` on the file; SQLite's message when they fail, empty when they ran.
[[nodiscard]] inline std::string runSql(const std::string& path, const char* statements)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        return "cannot open: " + message;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &message);
    std::string text = rc == SQLITE_OK ? "" : (message ? message : "failed");
    sqlite3_free(message);
    sqlite3_close(db);
    return text;
}

} // namespace testsupport
