// The users, rights and audit trail of the PostgreSQL store.

#include <stdexcept>

#include "server/storage/PgStore.h"

namespace hlv::server {

namespace {

UserRecord ReadUser(const PgRows& r, int i) { return UserRecord{r.Text(i, 0), r.Text(i, 1), r.Text(i, 2) == "S"}; }

Right StoredRight(const std::string& name) {
    auto r = RightFromName(name);
    if (!r) throw std::runtime_error("stored right '" + name + "' is unknown");
    return *r;
}

PgParam OrNull(const std::string& s) { return s.empty() ? PgParam{} : PgParam{s}; }

}  // namespace

std::optional<UserRecord> PgStore::FindUser(const std::string& name) {
    auto r = db_.Query("SELECT NMUSUARIO, DSSENHAHASH, IDATIVO FROM USUARIO WHERE NMUSUARIO = $1::text", {name});
    if (r.Count() == 0) return std::nullopt;
    return ReadUser(r, 0);
}

std::vector<UserRecord> PgStore::ListUsers() {
    auto r = db_.Query("SELECT NMUSUARIO, DSSENHAHASH, IDATIVO FROM USUARIO ORDER BY NMUSUARIO");
    std::vector<UserRecord> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back(ReadUser(r, i));
    return out;
}

void PgStore::InsertUser(const UserRecord& u) {
    db_.Query("INSERT INTO USUARIO (NMUSUARIO, DSSENHAHASH, IDATIVO) VALUES ($1::text, $2::text, $3::text)",
              {u.name, u.passwordHash, std::string(u.active ? "S" : "N")});
}

void PgStore::UpdateUser(const UserRecord& u) {
    db_.Query("UPDATE USUARIO SET DSSENHAHASH = $2::text, IDATIVO = $3::text WHERE NMUSUARIO = $1::text",
              {u.name, u.passwordHash, std::string(u.active ? "S" : "N")});
}

bool PgStore::HasRight(const std::string& user, Right right, const std::string& scope) {
    return db_.Query("SELECT 1 FROM DIREITO d JOIN USUARIO u ON u.NMUSUARIO = d.NMUSUARIO "
                     "WHERE d.NMUSUARIO = $1::text AND u.IDATIVO = 'S' AND d.IDDIREITO = $2::text "
                     "AND d.CDESCOPO IN ($3::text, '*') LIMIT 1",
                     {user, std::string(RightName(right)), scope})
               .Count() > 0;
}

std::vector<RightGrant> PgStore::ListRights(const std::string& user) {
    auto r = db_.Query("SELECT NMUSUARIO, IDDIREITO, CDESCOPO FROM DIREITO WHERE $1::text = '' OR NMUSUARIO = $1::text "
                       "ORDER BY NMUSUARIO, IDDIREITO, CDESCOPO",
                       {user});
    std::vector<RightGrant> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back(RightGrant{r.Text(i, 0), StoredRight(r.Text(i, 1)), r.Text(i, 2)});
    return out;
}

bool PgStore::InsertRight(const RightGrant& g) {
    return db_.Query("INSERT INTO DIREITO (NMUSUARIO, IDDIREITO, CDESCOPO) VALUES ($1::text, $2::text, $3::text) "
                     "ON CONFLICT DO NOTHING",
                     {g.user, std::string(RightName(g.right)), g.scope})
               .Affected() > 0;
}

bool PgStore::DeleteRight(const RightGrant& g) {
    return db_.Query("DELETE FROM DIREITO WHERE NMUSUARIO = $1::text AND IDDIREITO = $2::text AND CDESCOPO = $3::text",
                     {g.user, std::string(RightName(g.right)), g.scope})
               .Affected() > 0;
}

void PgStore::AppendAudit(const AuditEntry& e) {
    db_.Query("INSERT INTO AUDITORIA (DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO, CDEMPRESA, CDSIMPLESNACIONAL, "
              "DTREFRECEITABR, DSANTES, DSDEPOIS) VALUES ($1::text, $2::text, $3::text, $4::text, $5::text, $6::text, "
              "$7::date, $8::text, $9::text)",
              {e.when, e.actor.user, e.actor.address, e.action, OrNull(e.company), OrNull(e.table),
               e.month ? PgParam{e.month->Key()} : PgParam{}, OrNull(e.before), OrNull(e.after)});
}

std::vector<AuditEntry> PgStore::ListAudit(const AuditFilter& f) {
    // Absent filters are bound as NULL; the newest `limit` entries are taken
    // first, then put back in the order of writing.
    auto opt = [](const auto& o, auto text) { return o ? PgParam{text(*o)} : PgParam{}; };
    auto same = [](const std::string& s) { return s; };
    auto key = [](const YearMonth& m) { return m.Key(); };
    auto r = db_.Query(
        "SELECT * FROM (SELECT NRAUDITORIA, DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO, CDEMPRESA, CDSIMPLESNACIONAL, "
        "to_char(DTREFRECEITABR, 'YYYY-MM-DD'), DSANTES, DSDEPOIS FROM AUDITORIA "
        "WHERE ($1::text IS NULL OR CDEMPRESA = $1::text) AND ($2::date IS NULL OR DTREFRECEITABR >= $2::date) "
        "AND ($3::date IS NULL OR DTREFRECEITABR <= $3::date) AND ($4::text IS NULL OR NMUSUARIO = $4::text) "
        "ORDER BY NRAUDITORIA DESC LIMIT $5::bigint) AS newest ORDER BY NRAUDITORIA",
        {opt(f.company, same), opt(f.from, key), opt(f.to, key), opt(f.user, same),
         f.limit == 0 ? PgParam{} : PgParam{std::to_string(f.limit)}});
    std::vector<AuditEntry> out;
    for (int i = 0; i < r.Count(); ++i) {
        AuditEntry e;
        e.id = r.Int(i, 0);
        e.when = r.Text(i, 1);
        e.actor = Actor{r.Text(i, 2), r.Text(i, 3)};
        e.action = r.Text(i, 4);
        e.company = r.Text(i, 5);
        e.table = r.Text(i, 6);
        if (!r.IsNull(i, 7)) e.month = YearMonth::FromKey(r.Text(i, 7));
        e.before = r.Text(i, 8);
        e.after = r.Text(i, 9);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace hlv::server
