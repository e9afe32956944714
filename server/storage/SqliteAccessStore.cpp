// The users, rights and audit trail of the SQLite store.

#include <stdexcept>

#include "server/storage/SqliteStore.h"

namespace hlv::server {

namespace {

UserRecord ReadUser(const SqliteStmt& st) {
    return UserRecord{st.Text(0), st.Text(1), st.Text(2) == "S"};
}

Right StoredRight(const std::string& name) {
    auto r = RightFromName(name);
    if (!r) throw std::runtime_error("stored right '" + name + "' is unknown");
    return *r;
}

}  // namespace

std::optional<UserRecord> SqliteStore::FindUser(const std::string& name) {
    auto st = db_.Prepare("SELECT NMUSUARIO, DSSENHAHASH, IDATIVO FROM USUARIO WHERE NMUSUARIO = ?1");
    st.Bind(1, name);
    if (!st.Step()) return std::nullopt;
    return ReadUser(st);
}

std::vector<UserRecord> SqliteStore::ListUsers() {
    auto st = db_.Prepare("SELECT NMUSUARIO, DSSENHAHASH, IDATIVO FROM USUARIO ORDER BY NMUSUARIO");
    std::vector<UserRecord> out;
    while (st.Step()) out.push_back(ReadUser(st));
    return out;
}

void SqliteStore::InsertUser(const UserRecord& u) {
    auto st = db_.Prepare("INSERT INTO USUARIO (NMUSUARIO, DSSENHAHASH, IDATIVO) VALUES (?1, ?2, ?3)");
    st.Bind(1, u.name).Bind(2, u.passwordHash).Bind(3, std::string(u.active ? "S" : "N")).Run();
}

void SqliteStore::UpdateUser(const UserRecord& u) {
    auto st = db_.Prepare("UPDATE USUARIO SET DSSENHAHASH = ?2, IDATIVO = ?3 WHERE NMUSUARIO = ?1");
    st.Bind(1, u.name).Bind(2, u.passwordHash).Bind(3, std::string(u.active ? "S" : "N")).Run();
}

bool SqliteStore::HasRight(const std::string& user, Right right, const std::string& scope) {
    auto st = db_.Prepare(
        "SELECT 1 FROM DIREITO d JOIN USUARIO u ON u.NMUSUARIO = d.NMUSUARIO "
        "WHERE d.NMUSUARIO = ?1 AND u.IDATIVO = 'S' AND d.IDDIREITO = ?2 AND d.CDESCOPO IN (?3, '*') LIMIT 1");
    st.Bind(1, user).Bind(2, std::string(RightName(right))).Bind(3, scope);
    return st.Step();
}

std::vector<RightGrant> SqliteStore::ListRights(const std::string& user) {
    auto st = db_.Prepare(
        "SELECT NMUSUARIO, IDDIREITO, CDESCOPO FROM DIREITO WHERE ?1 = '' OR NMUSUARIO = ?1 "
        "ORDER BY NMUSUARIO, IDDIREITO, CDESCOPO");
    st.Bind(1, user);
    std::vector<RightGrant> out;
    while (st.Step()) out.push_back(RightGrant{st.Text(0), StoredRight(st.Text(1)), st.Text(2)});
    return out;
}

bool SqliteStore::InsertRight(const RightGrant& g) {
    auto st = db_.Prepare("INSERT INTO DIREITO (NMUSUARIO, IDDIREITO, CDESCOPO) VALUES (?1, ?2, ?3) "
                          "ON CONFLICT DO NOTHING");
    st.Bind(1, g.user).Bind(2, std::string(RightName(g.right))).Bind(3, g.scope).Run();
    return db_.Changes() > 0;
}

bool SqliteStore::DeleteRight(const RightGrant& g) {
    auto st = db_.Prepare("DELETE FROM DIREITO WHERE NMUSUARIO = ?1 AND IDDIREITO = ?2 AND CDESCOPO = ?3");
    st.Bind(1, g.user).Bind(2, std::string(RightName(g.right))).Bind(3, g.scope).Run();
    return db_.Changes() > 0;
}

void SqliteStore::AppendAudit(const AuditEntry& e) {
    auto st = db_.Prepare(
        "INSERT INTO AUDITORIA (DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO, CDEMPRESA, CDSIMPLESNACIONAL, "
        "DTREFRECEITABR, DSANTES, DSDEPOIS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.Bind(1, e.when).Bind(2, e.actor.user).Bind(3, e.actor.address).Bind(4, e.action);
    st.BindTextOrNull(5, e.company).BindTextOrNull(6, e.table);
    st.BindTextOrNull(7, e.month ? e.month->Key() : std::string());
    st.BindTextOrNull(8, e.before).BindTextOrNull(9, e.after).Run();
}

std::vector<AuditEntry> SqliteStore::ListAudit(const AuditFilter& f) {
    // Optional filters are bound as NULL when absent; the newest `limit`
    // entries are taken first, then put back in the order of writing.
    auto st = db_.Prepare(
        "SELECT * FROM (SELECT NRAUDITORIA, DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO, CDEMPRESA, "
        "CDSIMPLESNACIONAL, DTREFRECEITABR, DSANTES, DSDEPOIS FROM AUDITORIA "
        "WHERE (?1 IS NULL OR CDEMPRESA = ?1) AND (?2 IS NULL OR DTREFRECEITABR >= ?2) "
        "AND (?3 IS NULL OR DTREFRECEITABR <= ?3) AND (?4 IS NULL OR NMUSUARIO = ?4) "
        "ORDER BY NRAUDITORIA DESC LIMIT ?5) ORDER BY NRAUDITORIA");
    if (f.company) st.Bind(1, *f.company);
    else st.BindNull(1);
    if (f.from) st.Bind(2, f.from->Key());
    else st.BindNull(2);
    if (f.to) st.Bind(3, f.to->Key());
    else st.BindNull(3);
    if (f.user) st.Bind(4, *f.user);
    else st.BindNull(4);
    st.Bind(5, f.limit == 0 ? std::int64_t(-1) : static_cast<std::int64_t>(f.limit));
    std::vector<AuditEntry> out;
    while (st.Step()) {
        AuditEntry e;
        e.id = st.Int(0);
        e.when = st.Text(1);
        e.actor = Actor{st.Text(2), st.Text(3)};
        e.action = st.Text(4);
        e.company = st.Text(5);
        e.table = st.Text(6);
        if (!st.IsNull(7)) e.month = YearMonth::FromKey(st.Text(7));
        e.before = st.Text(8);
        e.after = st.Text(9);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace hlv::server
