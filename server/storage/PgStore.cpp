#include "server/storage/PgStore.h"

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "server/storage/PgSchema.h"

#include <nlohmann/json.hpp>

namespace hlv::server {

namespace {

// Amounts are numeric reais in the database and whole cents here; the
// conversions are exact SQL arithmetic on both sides.
#define HLV_PG_MONTH_COLUMNS                                                                                     \
    "CDEMPRESA, CDSIMPLESNACIONAL, to_char(DTREFRECEITABR, 'YYYY-MM-DD'), IDSTATUSMES, "                       \
    "(VRRECEITABR * 100)::bigint, (VRSALDOCOMPOE * 100)::bigint, (VRSALDODEDUZ * 100)::bigint, "                \
    "(VRSALDONEGMES * 100)::bigint, IDINFMANUAL"
// A timestamp in the form TDateTime::FromIso reads.
#define HLV_PG_ISO(col) "to_char(" col ", 'YYYY-MM-DD\"T\"HH24:MI:SS')"
#define HLV_PG_CENTS(n) "($" #n "::bigint::numeric / 100)"

PgParam CentsParam(Cents c) { return std::to_string(c); }
PgParam TextOrNull(const std::string& s) { return s.empty() ? PgParam{} : PgParam{s}; }

MonthRow ReadMonth(const PgRows& r, int row) {
    MonthRow m;
    m.company = r.Text(row, 0);
    m.table = r.Text(row, 1);
    auto ym = YearMonth::FromKey(r.Text(row, 2));
    if (!ym) throw std::runtime_error("stored month '" + r.Text(row, 2) + "' is not a month of the calendar");
    m.month = *ym;
    m.status = r.Text(row, 3);
    m.revenue = r.Int(row, 4);
    m.compose = r.Int(row, 5);
    m.deduct = r.Int(row, 6);
    m.negative = r.Int(row, 7);
    m.manual = r.Text(row, 8);
    return m;
}

std::vector<PgParam> MonthValues(const MonthRow& m) {
    return {m.company,        m.table,         m.month.Key(),    m.status,           CentsParam(m.revenue),
            CentsParam(m.compose), CentsParam(m.deduct), CentsParam(m.negative), TextOrNull(m.manual)};
}

const char* const kBeginRead = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
// A write takes the database's one writer lock first, whichever server it
// runs on, as SQLite's BEGIN IMMEDIATE does: a check and the change that
// follows it are never interleaved with another writer. Read committed, so
// every statement after the lock sees what the writer before it committed;
// serializable would take its snapshot while still waiting for the lock, and
// many writers of the same months would then abort each other over and over.
const char* const kBeginWrite = "BEGIN ISOLATION LEVEL READ COMMITTED";
const char* const kWriterLock = "SELECT pg_advisory_xact_lock(305120001)";

}  // namespace

std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("não foi possível ler o arquivo de senha do banco '" + path + "'");
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw std::runtime_error("o arquivo de senha do banco '" + path + "' está vazio");
    return line;
}

PgStore::PgStore(const PgOptions& options) : db_(options.target), options_(options) {}

void PgStore::Rollback() {
    inTransaction_ = false;
    if (db_.Broken() || !db_.InTransaction()) return;
    try {
        db_.Exec("ROLLBACK");
    } catch (...) {
    }
}

void PgStore::Transaction(TxKind kind, const std::function<void()>& work) {
    if (inTransaction_) throw std::logic_error("transactions do not nest");
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 0;; ++attempt) {
        try {
            // A connection the database closed (restart, failover) is opened again.
            if (db_.Broken()) db_.Reconnect();
            db_.Exec(kind == TxKind::Write ? kBeginWrite : kBeginRead);
            inTransaction_ = true;
            if (kind == TxKind::Write) db_.Exec(kWriterLock);
            work();
            try {
                db_.Exec("COMMIT");
            } catch (const PgRetryError& e) {
                // Lost at the commit, the outcome is not known: never run the work twice.
                if (db_.Broken())
                    throw StoreFailure(StoreFault::Io, std::string("connection lost at commit: ") + e.what());
                throw;
            }
            inTransaction_ = false;
            return;
        } catch (const StoreRetry& e) {
            Rollback();
            if (attempt >= options_.busyRetries) throw StoreBusy(std::string("database busy: ") + e.what());
            // Spread the next attempts of colliding writers apart.
            std::uniform_int_distribution<int> ms(1, 5 * (1 + attempt));
            std::this_thread::sleep_for(std::chrono::milliseconds(ms(jitter)));
        } catch (...) {
            Rollback();
            throw;
        }
    }
}

std::optional<Company> PgStore::FindCompany(const std::string& code) {
    auto r = db_.Query(
        "SELECT CDEMPRESA, NMEMPRESA, to_char(DTINICIOATIV, 'YYYY-MM-DD') FROM EMPRESA WHERE CDEMPRESA = $1::text",
        {code});
    if (r.Count() == 0) return std::nullopt;
    return Company{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2)};
}

std::vector<Company> PgStore::ListCompanies() {
    auto r = db_.Query("SELECT CDEMPRESA, NMEMPRESA, to_char(DTINICIOATIV, 'YYYY-MM-DD') FROM EMPRESA ORDER BY CDEMPRESA");
    std::vector<Company> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)});
    return out;
}

void PgStore::InsertCompany(const Company& c) {
    db_.Query("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, DTINICIOATIV) VALUES ($1::text, $2::text, $3::date)",
              {c.code, c.name, TextOrNull(c.activityStart)});
}

std::optional<SnTable> PgStore::FindTable(const std::string& company, const std::string& code) {
    auto r = db_.Query(
        "SELECT CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN FROM TABELASN "
        "WHERE CDEMPRESA = $1::text AND CDSIMPLESNACIONAL = $2::text",
        {company, code});
    if (r.Count() == 0) return std::nullopt;
    return SnTable{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2), r.Text(0, 3)};
}

std::vector<SnTable> PgStore::ListTables(const std::string& company) {
    auto r = db_.Query(
        "SELECT CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN FROM TABELASN "
        "WHERE CDEMPRESA = $1::text ORDER BY CDSIMPLESNACIONAL",
        {company});
    std::vector<SnTable> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3)});
    return out;
}

bool PgStore::TableCodeExists(const std::string& code) {
    return db_.Query("SELECT 1 FROM TABELASN WHERE CDSIMPLESNACIONAL = $1::text LIMIT 1", {code}).Count() > 0;
}

void PgStore::InsertTable(const SnTable& t) {
    db_.Query(
        "INSERT INTO TABELASN (CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN) "
        "VALUES ($1::text, $2::text, $3::text, $4::text)",
        {t.company, t.code, t.name, TextOrNull(t.annex)});
}

std::optional<OperType> PgStore::FindOperType(const std::string& code) {
    auto r = db_.Query("SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP FROM TIPOOPERAC WHERE CDTIPOOPER = $1::text",
                       {code});
    if (r.Count() == 0) return std::nullopt;
    return OperType{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2)};
}

std::vector<OperType> PgStore::SearchOperTypes(const OperTypeFilter& f) {
    auto r = db_.Query(
        "SELECT t.CDTIPOOPER, t.NMTIPOOPER, t.IDENTRSAIDOP FROM TIPOOPERAC t "
        "WHERE ($1::text = '' OR t.IDENTRSAIDOP = $1::text) "
        "  AND ($2::text IS NULL OR t.CDTIPOOPER = $2::text) "
        "  AND ($3::text IS NULL OR NOT EXISTS (SELECT 1 FROM TIPOOPERREC c "
        "        WHERE c.CDSIMPLESNACIONAL = $3::text AND c.CDTIPOOPER = t.CDTIPOOPER "
        "          AND strpos($4::text, c.IDTIPOOPERREC) > 0)) "
        "ORDER BY t.CDTIPOOPER",
        {f.entryExit, f.code ? PgParam{*f.code} : PgParam{}, f.excludeTable ? PgParam{*f.excludeTable} : PgParam{},
         f.excludeKinds});
    std::vector<OperType> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)});
    return out;
}

void PgStore::InsertOperType(const OperType& t) {
    db_.Query("INSERT INTO TIPOOPERAC (CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP) VALUES ($1::text, $2::text, $3::text)",
              {t.code, t.name, t.entryExit});
}

std::vector<ClassifiedType> PgStore::ListClassified(const std::string& table, const std::string& kind) {
    auto r = db_.Query(
        "SELECT t.CDTIPOOPER, t.NMTIPOOPER, t.IDENTRSAIDOP, c.IDTIPOOPERREC, c.CDSIMPLESNACIONAL "
        "FROM TIPOOPERREC c JOIN TIPOOPERAC t ON t.CDTIPOOPER = c.CDTIPOOPER "
        "WHERE c.CDSIMPLESNACIONAL = $1::text AND c.IDTIPOOPERREC = $2::text "
        "ORDER BY CASE WHEN $2::text = 'D' THEN t.IDENTRSAIDOP ELSE '' END COLLATE \"C\", t.CDTIPOOPER",
        {table, kind});
    std::vector<ClassifiedType> out;
    for (int i = 0; i < r.Count(); ++i)
        out.push_back({OperType{r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)}, r.Text(i, 3), r.Text(i, 4)});
    return out;
}

std::optional<Classification> PgStore::FindClassification(const std::string& table, const std::string& operType) {
    auto r = db_.Query(
        "SELECT CDSIMPLESNACIONAL, CDTIPOOPER, IDTIPOOPERREC FROM TIPOOPERREC "
        "WHERE CDSIMPLESNACIONAL = $1::text AND CDTIPOOPER = $2::text",
        {table, operType});
    if (r.Count() == 0) return std::nullopt;
    return Classification{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2)};
}

void PgStore::InsertClassification(const Classification& c) {
    db_.Query(
        "INSERT INTO TIPOOPERREC (CDSIMPLESNACIONAL, CDTIPOOPER, IDTIPOOPERREC) VALUES ($1::text, $2::text, $3::text)",
        {c.table, c.operType, c.kind});
}

bool PgStore::DeleteClassification(const Classification& c) {
    auto r = db_.Query(
        "DELETE FROM TIPOOPERREC WHERE CDSIMPLESNACIONAL = $1::text AND CDTIPOOPER = $2::text "
        "AND IDTIPOOPERREC = $3::text",
        {c.table, c.operType, c.kind});
    return r.Affected() > 0;
}

std::vector<MonthRow> PgStore::ListMonths(const std::string& company, const std::string& table, YearMonth from,
                                          YearMonth to, std::size_t limit) {
    auto r = db_.Query("SELECT " HLV_PG_MONTH_COLUMNS
                       " FROM RECEITABRUTA WHERE CDEMPRESA = $1::text AND CDSIMPLESNACIONAL = $2::text "
                       "AND DTREFRECEITABR BETWEEN $3::date AND $4::date ORDER BY DTREFRECEITABR LIMIT $5::bigint",
                       {company, table, from.Key(), to.Key(),
                        limit == 0 ? PgParam{} : PgParam{std::to_string(limit)}});
    std::vector<MonthRow> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back(ReadMonth(r, i));
    return out;
}

std::optional<MonthRow> PgStore::FindMonth(const std::string& company, const std::string& table, YearMonth month) {
    auto rows = ListMonths(company, table, month, month, 1);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void PgStore::InsertMonth(const MonthRow& m) {
    db_.Query("INSERT INTO RECEITABRUTA (CDEMPRESA, CDSIMPLESNACIONAL, DTREFRECEITABR, IDSTATUSMES, VRRECEITABR, "
              "VRSALDOCOMPOE, VRSALDODEDUZ, VRSALDONEGMES, IDINFMANUAL) "
              "VALUES ($1::text, $2::text, $3::date, $4::text, " HLV_PG_CENTS(5) ", " HLV_PG_CENTS(6) ", " HLV_PG_CENTS(
                  7) ", " HLV_PG_CENTS(8) ", $9::text)",
              MonthValues(m));
}

void PgStore::UpdateMonth(const MonthRow& m) {
    auto r = db_.Query("UPDATE RECEITABRUTA SET IDSTATUSMES = $4::text, VRRECEITABR = " HLV_PG_CENTS(
                           5) ", VRSALDOCOMPOE = " HLV_PG_CENTS(6) ", VRSALDODEDUZ = " HLV_PG_CENTS(7) ", "
                           "VRSALDONEGMES = " HLV_PG_CENTS(8) ", IDINFMANUAL = $9::text "
                           "WHERE CDEMPRESA = $1::text AND CDSIMPLESNACIONAL = $2::text AND DTREFRECEITABR = $3::date",
                       MonthValues(m));
    if (r.Affected() != 1) throw std::logic_error("month to update is not stored: " + m.month.Key());
}

namespace {

// Month rows as one JSON parameter, read back by jsonb_to_recordset with the
// columns of kMonthRecord: one statement for any number of rows.
std::string MonthsJson(const std::vector<MonthRow>& rows) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& m : rows)
        a.push_back({{"c", m.company}, {"t", m.table}, {"m", m.month.Key()}, {"s", m.status},
                     {"r", m.revenue}, {"co", m.compose}, {"d", m.deduct}, {"n", m.negative},
                     {"man", m.manual.empty() ? nlohmann::json() : nlohmann::json(m.manual)}});
    return a.dump();
}

#define HLV_PG_MONTH_RECORD \
    "jsonb_to_recordset($1::jsonb) AS v(c text, t text, m date, s text, r bigint, co bigint, d bigint, n bigint, man text)"

}  // namespace

void PgStore::SaveMonths(const std::vector<MonthRow>& inserted, const std::vector<MonthRow>& updated) {
    if (!inserted.empty())
        db_.Query("INSERT INTO RECEITABRUTA (CDEMPRESA, CDSIMPLESNACIONAL, DTREFRECEITABR, IDSTATUSMES, VRRECEITABR, "
                  "VRSALDOCOMPOE, VRSALDODEDUZ, VRSALDONEGMES, IDINFMANUAL) "
                  "SELECT v.c, v.t, v.m, v.s, v.r::numeric / 100, v.co::numeric / 100, v.d::numeric / 100, "
                  "v.n::numeric / 100, v.man FROM " HLV_PG_MONTH_RECORD,
                  {MonthsJson(inserted)});
    if (!updated.empty()) {
        auto r = db_.Query("UPDATE RECEITABRUTA SET IDSTATUSMES = v.s, VRRECEITABR = v.r::numeric / 100, "
                           "VRSALDOCOMPOE = v.co::numeric / 100, VRSALDODEDUZ = v.d::numeric / 100, "
                           "VRSALDONEGMES = v.n::numeric / 100, IDINFMANUAL = v.man FROM " HLV_PG_MONTH_RECORD
                           " WHERE CDEMPRESA = v.c AND CDSIMPLESNACIONAL = v.t AND DTREFRECEITABR = v.m",
                           {MonthsJson(updated)});
        if (r.Affected() != static_cast<long long>(updated.size()))
            throw std::logic_error("a month to update is not stored (" + std::to_string(r.Affected()) + " of " +
                                   std::to_string(updated.size()) + " found)");
    }
}

void PgStore::DeleteMonth(const std::string& company, const std::string& table, YearMonth month) {
    db_.Query(
        "DELETE FROM RECEITABRUTA WHERE CDEMPRESA = $1::text AND CDSIMPLESNACIONAL = $2::text "
        "AND DTREFRECEITABR = $3::date",
        {company, table, month.Key()});
}

std::vector<NoteRef> PgStore::ListNotes(const std::string& company, YearMonth month) {
    auto r = db_.Query(
        "SELECT CDFILIAL, NRLANCTONF FROM NOTAFISCAL WHERE CDEMPRESA = $1::text "
        "AND DTLANCTONF >= $2::date AND DTLANCTONF < $2::date + interval '1 month' "
        "UNION ALL SELECT CDFILIAL, NRLANCTONF FROM NFE WHERE CDEMPRESA = $1::text "
        "AND DTLANCTONF >= $2::date AND DTLANCTONF < $2::date + interval '1 month' AND IDSITUACAO = 'A' "
        "ORDER BY 1, 2",
        {company, month.Key()});
    std::vector<NoteRef> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1)});
    return out;
}

std::vector<MonthSums> PgStore::SumsFrom(const std::string& company, const std::string& table, YearMonth from) {
    auto r = db_.Query(
        "SELECT to_char(s.DTMES, 'YYYY-MM-DD'), "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'C' THEN s.VRTOTALCENTAVOS ELSE 0 END)::bigint, "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'D' THEN s.VRTOTALCENTAVOS ELSE 0 END)::bigint, "
        "       sum(s.QTNOTAS)::bigint "
        "FROM NOTAMES s JOIN TIPOOPERREC c ON c.CDTIPOOPER = s.CDTIPOOPER AND c.CDSIMPLESNACIONAL = $2::text "
        "WHERE s.CDEMPRESA = $1::text AND s.DTMES >= $3::date "
        "GROUP BY s.DTMES ORDER BY s.DTMES",
        {company, table, from.Key()});
    std::vector<MonthSums> out;
    for (int i = 0; i < r.Count(); ++i) {
        auto ym = YearMonth::FromKey(r.Text(i, 0));
        if (!ym) continue;  // a note dated outside our calendar (another writer's) is no month of ours
        out.push_back({*ym, r.Int(i, 1), r.Int(i, 2), r.Int(i, 3)});
    }
    return out;
}

void PgStore::InsertNote(const Note& n) {
    db_.Query(
        "INSERT INTO NOTAFISCAL (CDEMPRESA, CDFILIAL, NRLANCTONF, DTLANCTONF, CDTIPOOPER, VRTOTALNF) "
        "VALUES ($1::text, $2::text, $3::text, $4::timestamp, $5::text, " HLV_PG_CENTS(6) ")",
        {n.company, n.branch, n.number, n.date.ToIso(), n.operType, CentsParam(ToCents(n.value))});
}

std::optional<Branch> PgStore::FindBranchByCnpj(const std::string& cnpj) {
    auto r = db_.Query("SELECT CDEMPRESA, CDFILIAL, NRCNPJ FROM FILIAL WHERE NRCNPJ = $1::text", {cnpj});
    if (r.Count() == 0) return std::nullopt;
    return Branch{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2)};
}

std::vector<Branch> PgStore::ListBranches(const std::string& company) {
    auto r = db_.Query("SELECT CDEMPRESA, CDFILIAL, NRCNPJ FROM FILIAL WHERE CDEMPRESA = $1::text ORDER BY CDFILIAL",
                       {company});
    std::vector<Branch> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)});
    return out;
}

void PgStore::InsertBranch(const Branch& b) {
    db_.Query("INSERT INTO FILIAL (CDEMPRESA, CDFILIAL, NRCNPJ) VALUES ($1::text, $2::text, $3::text)",
              {b.company, b.branch, b.cnpj});
}

std::vector<CfopMapping> PgStore::ListCfopMappings(const std::string& company) {
    auto r = db_.Query(
        "SELECT CDEMPRESA, CDCFOP, CDTIPOOPER FROM CFOPTIPOOPER WHERE CDEMPRESA = $1::text ORDER BY CDCFOP",
        {company});
    std::vector<CfopMapping> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)});
    return out;
}

std::optional<std::string> PgStore::FindCfopType(const std::string& company, const std::string& cfop) {
    auto r = db_.Query("SELECT CDTIPOOPER FROM CFOPTIPOOPER WHERE CDEMPRESA = $1::text AND CDCFOP = $2::text",
                       {company, cfop});
    if (r.Count() == 0) return std::nullopt;
    return r.Text(0, 0);
}

void PgStore::SetCfopMapping(const CfopMapping& m) {
    db_.Query(
        "INSERT INTO CFOPTIPOOPER (CDEMPRESA, CDCFOP, CDTIPOOPER) VALUES ($1::text, $2::text, $3::text) "
        "ON CONFLICT (CDEMPRESA, CDCFOP) DO UPDATE SET CDTIPOOPER = EXCLUDED.CDTIPOOPER",
        {m.company, m.cfop, m.operType});
}

bool PgStore::DeleteCfopMapping(const std::string& company, const std::string& cfop) {
    return db_.Query("DELETE FROM CFOPTIPOOPER WHERE CDEMPRESA = $1::text AND CDCFOP = $2::text", {company, cfop})
               .Affected() > 0;
}

std::optional<ImportedNote> PgStore::FindImportedNote(const std::string& key) {
    auto r = db_.Query(
        "SELECT CHNFE, CDEMPRESA, CDFILIAL, NRSERIE, NRLANCTONF, " HLV_PG_ISO("DTLANCTONF") ", VRTOTALCENTAVOS, "
        "IDSITUACAO, NRPROTOCOLO FROM NFE WHERE CHNFE = $1::text",
        {key});
    if (r.Count() == 0) return std::nullopt;
    return ImportedNote{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2),      r.Text(0, 3), r.Text(0, 4),
                        TDateTime::FromIso(r.Text(0, 5)), r.Int(0, 6), r.Text(0, 7) == "C", r.Text(0, 8)};
}

void PgStore::InsertImportedNote(const ImportedNote& n, const std::vector<NoteAmount>& amounts) {
    db_.Query(
        "INSERT INTO NFE (CHNFE, CDEMPRESA, CDFILIAL, NRSERIE, NRLANCTONF, DTLANCTONF, VRTOTALCENTAVOS, IDSITUACAO, "
        "NRPROTOCOLO) VALUES ($1::text, $2::text, $3::text, $4::text, $5::text, $6::timestamp, $7::bigint, $8::text, "
        "$9::text)",
        {n.key, n.company, n.branch, n.series, n.number, n.date.ToIso(), CentsParam(n.total),
         std::string(n.cancelled ? "C" : "A"), n.protocol});
    for (const auto& a : amounts)
        db_.Query("INSERT INTO NFEVALOR (CHNFE, CDTIPOOPER, VRTOTALCENTAVOS) VALUES ($1::text, $2::text, $3::bigint)",
                  {n.key, a.operType, CentsParam(a.amount)});
}

std::vector<NoteAmount> PgStore::ListNoteAmounts(const std::string& key) {
    auto r = db_.Query("SELECT CDTIPOOPER, VRTOTALCENTAVOS FROM NFEVALOR WHERE CHNFE = $1::text ORDER BY CDTIPOOPER",
                       {key});
    std::vector<NoteAmount> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back({r.Text(i, 0), r.Int(i, 1)});
    return out;
}

void PgStore::CancelImportedNote(const std::string& key) {
    db_.Query("DELETE FROM NFEVALOR WHERE CHNFE = $1::text", {key});
    db_.Query("UPDATE NFE SET IDSITUACAO = 'C' WHERE CHNFE = $1::text", {key});
}

std::optional<NoteCancellation> PgStore::FindCancellation(const std::string& key) {
    auto r = db_.Query("SELECT CHNFE, " HLV_PG_ISO("DTEVENTO") ", NRCNPJAUTOR, NRPROTOCOLO FROM NFECANCELADA "
                       "WHERE CHNFE = $1::text",
                       {key});
    if (r.Count() == 0) return std::nullopt;
    return NoteCancellation{r.Text(0, 0), TDateTime::FromIso(r.Text(0, 1)), r.Text(0, 2), r.Text(0, 3)};
}

void PgStore::InsertCancellation(const NoteCancellation& c) {
    db_.Query(
        "INSERT INTO NFECANCELADA (CHNFE, DTEVENTO, NRCNPJAUTOR, NRPROTOCOLO) "
        "VALUES ($1::text, $2::timestamp, $3::text, $4::text)",
        {c.key, c.when.ToIso(), c.authorCnpj, c.protocol});
}

PgStoreProvider::PgStoreProvider(PgOptions options) : options_(std::move(options)) {
    PgConn db(options_.target);
    try {
        PgMigrateSchema(db);
    } catch (const PgRetryError& e) {
        throw StoreFailure(StoreFault::Other, std::string("schema migration: ") + e.what());
    }
}

std::unique_ptr<IStore> PgStoreProvider::OpenSession() { return std::make_unique<PgStore>(options_); }

}  // namespace hlv::server
