#include "server/storage/PgDb.h"

#include <libpq-fe.h>

#include <charconv>
#include <memory>
#include <stdexcept>

namespace hlv::server {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using ConnInfoOptions = std::unique_ptr<PQconninfoOption, OptionsFree>;

ConnInfoOptions Parse(const std::string& conninfo) {
    char* err = nullptr;
    ConnInfoOptions options(PQconninfoParse(conninfo.c_str(), &err));
    if (!options) {
        std::string why = err ? err : "out of memory";
        PQfreemem(err);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        throw std::invalid_argument("a string de conexão do banco não pôde ser lida: " + why);
    }
    return options;
}

std::string SqlStateOf(const pg_result* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

bool PgIsRetryable(const std::string& sqlstate) {
    return sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03";
}

StoreFault PgFaultOf(const std::string& sqlstate) {
    if (sqlstate == "53100") return StoreFault::DiskFull;
    if (sqlstate == "XX001" || sqlstate == "XX002") return StoreFault::Damaged;
    // A read-only transaction (a standby) or a role without the right to write.
    if (sqlstate == "25006" || sqlstate == "42501") return StoreFault::ReadOnly;
    if (sqlstate == "58030" || sqlstate.rfind("08", 0) == 0) return StoreFault::Io;
    return StoreFault::Other;
}

bool ConnInfoCarriesPassword(const std::string& conninfo) {
    auto options = Parse(conninfo);
    for (auto* o = options.get(); o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) return true;
    return false;
}

void CheckConnInfo(const std::string& conninfo) {
    if (ConnInfoCarriesPassword(conninfo))
        throw std::invalid_argument(
                "a string de conexão do banco traz uma senha; dê a senha num arquivo de senhas "
                "(--db-password-file, PGPASSFILE) ou em PGPASSWORD, para que não apareça em linha de comando nem em log");
}

std::string DescribeConnInfo(const std::string& conninfo) {
    ConnInfoOptions options;
    try {
        options = Parse(conninfo);
    } catch (const std::invalid_argument&) {
        return "PostgreSQL (unreadable connection string)";
    }
    std::string out = "PostgreSQL";
    for (const char* wanted : {"host", "hostaddr", "port", "dbname", "user"})
        for (auto* o = options.get(); o->keyword; ++o)
            if (std::string(o->keyword) == wanted && o->val && *o->val) out += std::string(" ") + wanted + "=" + o->val;
    return out;
}

PgRows::~PgRows() {
    if (r_) PQclear(r_);
}

int PgRows::Count() const { return PQntuples(r_); }

bool PgRows::IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }

std::string PgRows::Text(int row, int col) const {
    if (IsNull(row, col)) return {};
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
}

std::int64_t PgRows::Int(int row, int col) const {
    std::string t = Text(row, col);
    std::int64_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        throw std::runtime_error("database value '" + t + "' is not a whole number");
    return v;
}

long long PgRows::Affected() const {
    const char* n = PQcmdTuples(r_);
    return (n && *n) ? std::stoll(n) : 0;
}

PgConn::PgConn(PgTarget target) : target_(std::move(target)) { Connect(); }

PgConn::~PgConn() {
    if (conn_) PQfinish(conn_);
}

void PgConn::Connect() {
    CheckConnInfo(target_.conninfo);
    // The connection string first, expanded; then our own settings, which win.
    std::vector<const char*> keys = {"dbname", "application_name", "client_encoding"};
    std::vector<const char*> values = {target_.conninfo.c_str(), "hlv-server", "UTF8"};
    if (!target_.password.empty()) keys.push_back("password"), values.push_back(target_.password.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1);
    if (!conn_) throw StoreFailure(StoreFault::Other, "PostgreSQL: out of memory opening a connection");
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string why = Trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreFailure(StoreFault::Io, "cannot connect to " + DescribeConnInfo(target_.conninfo) + ": " + why);
    }
    prepared_.clear();
    // Dates as ISO text and no surprise from a server's defaults.
    Exec("SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'; SET standard_conforming_strings = on");
}

bool PgConn::Broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

void PgConn::Reconnect() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    Connect();
}

bool PgConn::InTransaction() const {
    if (!conn_) return false;
    auto s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConn::Fail(pg_result* r, const std::string& what) {
    std::string state = SqlStateOf(r);
    std::string msg = what + ": " + Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (r) PQclear(r);
    // A connection that went away mid-transaction took the transaction with it.
    if (state.empty() && Broken()) throw PgRetryError("08006", msg);
    if (PgIsRetryable(state)) throw PgRetryError(state, msg);
    throw PgError(state, msg);
}

PgRows PgConn::Check(pg_result* r, const std::string& what) {
    auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(r, what);
    return PgRows(r);
}

void PgConn::Exec(const std::string& sql) {
    if (!conn_) Connect();
    pg_result* r = PQexec(conn_, sql.c_str());
    Check(r, "PostgreSQL");
}

PgRows PgConn::Query(const std::string& sql, std::initializer_list<PgParam> params) {
    return Query(sql, std::vector<PgParam>(params));
}

PgRows PgConn::Query(const std::string& sql, const std::vector<PgParam>& params) {
    if (!conn_) Connect();
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        std::string name = "hlv" + std::to_string(prepared_.size() + 1);
        Check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), "PostgreSQL prepare");
        it = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    pg_result* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(),
                                  nullptr, nullptr, 0);
    return Check(r, "PostgreSQL");
}

}  // namespace hlv::server
