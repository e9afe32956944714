#include "server/storage/SqliteDb.h"

#include <sqlite3.h>

namespace hlv::server {

namespace {

bool IsBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void Throw(sqlite3* db, int rc, const char* what) {
    std::string msg = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (IsBusy(rc)) throw SqliteBusyError(rc, msg);
    throw SqliteError(rc, msg);
}

}  // namespace

StoreFault FaultOf(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL: return StoreFault::DiskFull;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return StoreFault::Damaged;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN: return StoreFault::ReadOnly;
        case SQLITE_IOERR: return StoreFault::Io;
        default: return StoreFault::Other;
    }
}

SqliteStmt::~SqliteStmt() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

SqliteStmt& SqliteStmt::Bind(int index, const std::string& text) {
    db_->Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
               "bind");
    return *this;
}

SqliteStmt& SqliteStmt::Bind(int index, std::int64_t value) {
    db_->Check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

SqliteStmt& SqliteStmt::Bind(int index, double value) {
    db_->Check(sqlite3_bind_double(stmt_, index, value), "bind");
    return *this;
}

SqliteStmt& SqliteStmt::BindNull(int index) {
    db_->Check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

SqliteStmt& SqliteStmt::BindTextOrNull(int index, const std::string& text) {
    return text.empty() ? BindNull(index) : Bind(index, text);
}

bool SqliteStmt::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement must be reset before it can run again after an error.
    sqlite3_reset(stmt_);
    Throw(db_->Handle(), rc, "step");
}

void SqliteStmt::Run() {
    while (Step()) {
    }
}

bool SqliteStmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string SqliteStmt::Text(int col) const {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::int64_t SqliteStmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqliteStmt::Real(int col) const { return sqlite3_column_double(stmt_, col); }

SqliteDb::SqliteDb(const std::string& path) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "cannot open database '" + path + "': " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, msg);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

void SqliteDb::Check(int rc, const char* what) const {
    if (rc != SQLITE_OK) Throw(db_, rc, what);
}

void SqliteDb::Exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (IsBusy(rc)) throw SqliteBusyError(rc, msg);
        throw SqliteError(rc, msg);
    }
}

SqliteStmt SqliteDb::Prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
        if (rc != SQLITE_OK) Throw(db_, rc, "prepare");
        it = cache_.emplace(sql, stmt).first;
    }
    return SqliteStmt(*this, it->second);
}

int SqliteDb::Changes() const { return sqlite3_changes(db_); }

std::string SqliteDb::QueryText(const std::string& sql) {
    auto st = Prepare(sql);
    return st.Step() ? st.Text(0) : std::string();
}

std::int64_t SqliteDb::QueryInt(const std::string& sql) {
    auto st = Prepare(sql);
    return st.Step() ? st.Int(0) : 0;
}

}  // namespace hlv::server
