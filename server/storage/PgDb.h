#pragma once
// A thin layer over libpq: one connection, its prepared statements (prepared
// once per connection, on first use), errors as exceptions. Every value
// reaches SQL as a bound parameter, in text form.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/storage/StoreErrors.h"

struct pg_conn;
struct pg_result;

namespace hlv::server {

// The fault kind of a SQLSTATE.
StoreFault PgFaultOf(const std::string& sqlstate);

class PgError : public StoreFailure {
public:
    PgError(const std::string& sqlstate, const std::string& what)
        : StoreFailure(PgFaultOf(sqlstate), what), sqlstate_(sqlstate) {}
    const std::string& SqlState() const { return sqlstate_; }

private:
    std::string sqlstate_;
};

// A serialization failure, a deadlock, a lock not granted or a connection
// lost before the commit: the whole transaction can run again.
class PgRetryError : public StoreRetry {
public:
    PgRetryError(const std::string& sqlstate, const std::string& what) : StoreRetry(what), sqlstate_(sqlstate) {}
    const std::string& SqlState() const { return sqlstate_; }

private:
    std::string sqlstate_;
};

// True for the SQLSTATEs after which the transaction is worth running again.
bool PgIsRetryable(const std::string& sqlstate);

using PgParam = std::optional<std::string>;  // nullopt: NULL

// The rows a statement answered; values as text.
class PgRows {
public:
    explicit PgRows(pg_result* r) : r_(r) {}
    PgRows(PgRows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;
    PgRows& operator=(PgRows&&) = delete;
    ~PgRows();

    int Count() const;
    bool IsNull(int row, int col) const;
    std::string Text(int row, int col) const;  // "" for NULL
    std::int64_t Int(int row, int col) const;
    // Rows a command changed (UPDATE, DELETE, INSERT).
    long long Affected() const;

private:
    pg_result* r_;
};

// What to connect to: a libpq connection string ("host=... dbname=...") or a
// URI ("postgresql://user@host:port/db?..."). The password comes from
// `password` (read from a file by the caller), else from libpq's own
// PGPASSWORD or password file; never from the connection string itself.
struct PgTarget {
    std::string conninfo;
    std::string password;
};

// Throws UsageError-like std::invalid_argument for a connection string that
// libpq cannot read or that carries a password.
void CheckConnInfo(const std::string& conninfo);
// True when the connection string carries a password; throws
// std::invalid_argument when libpq cannot read it.
bool ConnInfoCarriesPassword(const std::string& conninfo);
// The connection string without any secret, for the log: host, port,
// database and user.
std::string DescribeConnInfo(const std::string& conninfo);

class PgConn {
public:
    explicit PgConn(PgTarget target);
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // Runs statements without parameters (schema, transaction control).
    void Exec(const std::string& sql);
    // Runs one statement with parameters $1..$n, prepared on this connection
    // the first time it is seen.
    PgRows Query(const std::string& sql, std::initializer_list<PgParam> params = {});
    PgRows Query(const std::string& sql, const std::vector<PgParam>& params);

    // True when the connection is gone; Reconnect opens it again (prepared
    // statements are prepared again as they are used).
    bool Broken() const;
    void Reconnect();
    // True while a transaction is open on the connection.
    bool InTransaction() const;

    pg_conn* Handle() const { return conn_; }

private:
    void Connect();
    [[noreturn]] void Fail(pg_result* r, const std::string& what);
    PgRows Check(pg_result* r, const std::string& what);

    PgTarget target_;
    pg_conn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // SQL -> statement name
};

}  // namespace hlv::server
