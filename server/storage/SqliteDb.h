#pragma once
// A thin layer over the SQLite C API: one connection, its prepared statements
// (kept and reused), and errors as exceptions. Every value reaches SQL as a
// bound parameter.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "server/storage/StoreErrors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hlv::server {

// The fault kind of an SQLite result code.
StoreFault FaultOf(int code);

class SqliteError : public StoreFailure {
public:
    SqliteError(int code, const std::string& what) : StoreFailure(FaultOf(code), what), code_(code) {}
    int Code() const { return code_; }  // extended result code
private:
    int code_;
};

// SQLITE_BUSY or SQLITE_LOCKED: the work can be tried again.
class SqliteBusyError : public StoreRetry {
public:
    SqliteBusyError(int code, const std::string& what) : StoreRetry(what), code_(code) {}
    int Code() const { return code_; }
private:
    int code_;
};

class SqliteDb;

// A prepared statement borrowed from the connection's cache; it is reset and
// its parameters cleared when the borrower lets it go.
class SqliteStmt {
public:
    SqliteStmt(SqliteDb& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
    SqliteStmt(SqliteStmt&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;
    SqliteStmt& operator=(SqliteStmt&&) = delete;
    ~SqliteStmt();

    // Parameters are numbered from 1.
    SqliteStmt& Bind(int index, const std::string& text);
    SqliteStmt& Bind(int index, std::int64_t value);
    SqliteStmt& Bind(int index, double value);
    SqliteStmt& BindNull(int index);
    // Binds NULL for an empty text.
    SqliteStmt& BindTextOrNull(int index, const std::string& text);

    // Steps once: true when a row is there to read.
    bool Step();
    // Steps to the end, for statements that answer no rows.
    void Run();

    bool IsNull(int col) const;
    std::string Text(int col) const;  // "" for NULL
    std::int64_t Int(int col) const;
    double Real(int col) const;

private:
    SqliteDb* db_;
    sqlite3_stmt* stmt_;
};

class SqliteDb {
public:
    // Opens (and creates when missing) the database at `path`; ":memory:" for
    // a private in-memory database.
    explicit SqliteDb(const std::string& path);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs one or more statements without parameters (schema, pragmas).
    void Exec(const std::string& sql);
    SqliteStmt Prepare(const std::string& sql);
    // Rows changed by the last statement.
    int Changes() const;
    // The first column of the first row of a parameterless query.
    std::string QueryText(const std::string& sql);
    std::int64_t QueryInt(const std::string& sql);

    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

    // Throws the matching exception when rc is an error.
    void Check(int rc, const char* what) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace hlv::server
