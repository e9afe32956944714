#include "server/storage/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "server/storage/SqliteSchema.h"

namespace hlv::server {

namespace {

#define HLV_MONTH_COLUMNS                                                                               \
    "CDEMPRESA, CDSIMPLESNACIONAL, DTREFRECEITABR, IDSTATUSMES, VRRECEITABR, VRSALDOCOMPOE, VRSALDODEDUZ, " \
    "VRSALDONEGMES, IDINFMANUAL"

const std::string kBeginRead = "BEGIN";
const std::string kBeginWrite = "BEGIN IMMEDIATE";
const std::string kCommit = "COMMIT";

MonthRow ReadMonth(const SqliteStmt& st) {
    MonthRow m;
    m.company = st.Text(0);
    m.table = st.Text(1);
    auto ym = YearMonth::FromKey(st.Text(2));
    if (!ym) throw std::runtime_error("stored month '" + st.Text(2) + "' is not the first day of a month");
    m.month = *ym;
    m.status = st.Text(3);
    m.revenue = ToCents(st.Real(4));
    m.compose = ToCents(st.Real(5));
    m.deduct = ToCents(st.Real(6));
    m.negative = ToCents(st.Real(7));
    m.manual = st.Text(8);
    return m;
}

void BindMonthValues(SqliteStmt& st, const MonthRow& m) {
    st.Bind(1, m.company)
        .Bind(2, m.table)
        .Bind(3, m.month.Key())
        .Bind(4, m.status)
        .Bind(5, FromCents(m.revenue))
        .Bind(6, FromCents(m.compose))
        .Bind(7, FromCents(m.deduct))
        .Bind(8, FromCents(m.negative))
        .BindTextOrNull(9, m.manual);
}

// Connection settings every session needs; the journal mode is a property of
// the file, set once by the provider.
void Configure(SqliteDb& db, const SqliteOptions& options) {
    sqlite3_busy_timeout(db.Handle(), static_cast<int>(options.busyTimeout.count()));
    db.Exec("PRAGMA foreign_keys = ON");
    // Every committed transaction is on disk before the call answers.
    db.Exec("PRAGMA synchronous = FULL");
}

// A missing database is created readable by its owner only, with its
// missing folders (0700); SQLite gives its journal files the database file's
// mode. An existing file or folder keeps the mode it has.
void CreateOwnerOnly(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path file(path);
    std::vector<fs::path> missing;
    for (fs::path dir = file.parent_path(); !dir.empty() && !fs::exists(dir); dir = dir.parent_path()) {
        missing.push_back(dir);
        if (dir == dir.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("não foi possível criar a pasta '" + it->string() + "': " + std::strerror(errno));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else if (errno != EEXIST)
        throw std::runtime_error("não foi possível criar o banco de dados '" + path + "': " + std::strerror(errno));
}

// A damaged database is refused at start rather than failing call after call.
void QuickCheck(SqliteDb& db) {
    std::string problems;
    try {
        auto st = db.Prepare("PRAGMA quick_check(5)");
        while (st.Step()) {
            std::string line = st.Text(0);
            if (line == "ok") return;
            problems += (problems.empty() ? "" : "; ") + line;
        }
    } catch (const SqliteError& e) {
        // Damage that stops the check itself.
        if (e.Fault() != StoreFault::Damaged) throw;
        problems = e.what();
    }
    throw StoreFailure(StoreFault::Damaged, "o banco de dados '" + db.Path() + "' está danificado (quick_check: " + problems + ")");
}

// The start of the connection's mapping of the WAL index (the first region
// of the -shm file), or null when the connection does not use WAL or has not
// mapped it. The connection has read the database since it opened (the
// schema check), so in WAL mode the region is already mapped: asked with
// bExtend 0, the VFS neither grows the file nor maps anything new.
const unsigned char* WalIndexOf(SqliteDb& db) {
    if (db.QueryText("PRAGMA journal_mode") != "wal") return nullptr;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    volatile void* region = nullptr;
    // 32 KiB: the WAL index's region size.
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return nullptr;
    return static_cast<const unsigned char*>(const_cast<void*>(region));
}

constexpr std::size_t kWalIndexCopyBytes = 48;

}  // namespace

SqliteStore::SqliteStore(const SqliteOptions& options) : db_(options.path), options_(options) {
    Configure(db_, options_);
    // A private in-memory database is new on every connection.
    if (options_.path == ":memory:" || options_.path.empty()) MigrateSchema(db_);
    else if (SchemaVersion(db_) != kSchemaVersion) MigrateSchema(db_);
}

void SqliteStore::RollbackQuietly() noexcept {
    if (sqlite3_get_autocommit(db_.Handle()) == 0) {
        try {
            db_.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void SqliteStore::Transaction(TxKind kind, const std::function<void()>& work) {
    if (inTransaction_) throw std::logic_error("transactions do not nest");
    if (inGroup_) {
        InSavepoint(work);
        return;
    }
    if (kind == TxKind::Write && failWrites_) std::rethrow_exception(failWrites_);
    for (int attempt = 0;; ++attempt) {
        try {
            db_.Prepare(kind == TxKind::Write ? kBeginWrite : kBeginRead).Run();
            inTransaction_ = true;
            work();
            db_.Prepare(kCommit).Run();
            inTransaction_ = false;
            return;
        } catch (const StoreRetry& e) {
            RollbackQuietly();
            inTransaction_ = false;
            if (attempt >= options_.busyRetries) throw StoreBusy(std::string("database busy: ") + e.what());
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * (1 + attempt)));
        } catch (...) {
            RollbackQuietly();
            inTransaction_ = false;
            throw;
        }
    }
}

// One transaction of a group: a savepoint inside the group's write
// transaction. Its work sees the group's earlier changes, as it would have
// seen them committed had the changes run one after the other.
void SqliteStore::InSavepoint(const std::function<void()>& work) {
    db_.Prepare("SAVEPOINT one_change").Run();
    inTransaction_ = true;
    try {
        work();
        db_.Prepare("RELEASE one_change").Run();
        inTransaction_ = false;
        mark_.joined = true;
    } catch (const StoreRetry& e) {
        // The write lock is the group's, so this hardly happens; a change
        // cannot be tried again inside the group: the group ends, busy, as a
        // change alone ends once its retries are over.
        inTransaction_ = false;
        RollbackQuietly();
        inGroup_ = false;
        mark_.broke = std::make_exception_ptr(StoreBusy(std::string("database busy: ") + e.what()));
        std::rethrow_exception(mark_.broke);
    } catch (...) {
        inTransaction_ = false;
        // Some failures (a full disk, an I/O error) make SQLite roll back the
        // whole transaction: the group's earlier changes are gone with it.
        bool undone = sqlite3_get_autocommit(db_.Handle()) != 0;
        if (!undone) {
            try {
                db_.Prepare("ROLLBACK TO one_change").Run();
                db_.Prepare("RELEASE one_change").Run();
            } catch (...) {
                RollbackQuietly();
                undone = true;
            }
        }
        if (undone) {
            inGroup_ = false;
            mark_.broke = std::current_exception();
        }
        throw;
    }
}

bool SqliteStore::BeginWriteGroup() {
    if (inTransaction_ || inGroup_) throw std::logic_error("transactions do not nest");
    for (int attempt = 0;; ++attempt) {
        try {
            db_.Prepare(kBeginWrite).Run();
            break;
        } catch (const StoreRetry& e) {
            RollbackQuietly();
            if (attempt >= options_.busyRetries) throw StoreBusy(std::string("database busy: ") + e.what());
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * (1 + attempt)));
        }
    }
    inGroup_ = true;
    mark_ = {};
    return true;
}

void SqliteStore::CommitWriteGroup() {
    if (!inGroup_) {
        // Broken by a failure inside it: nothing is left to commit.
        mark_ = {};
        return;
    }
    inGroup_ = false;
    mark_ = {};
    try {
        db_.Prepare(kCommit).Run();
    } catch (const StoreRetry& e) {
        RollbackQuietly();
        // What a change committing alone reports once its retries are over.
        throw StoreBusy(std::string("database busy: ") + e.what());
    } catch (...) {
        RollbackQuietly();
        throw;
    }
}

void SqliteStore::RollbackWriteGroup() noexcept {
    inGroup_ = false;
    mark_ = {};
    RollbackQuietly();
}

WriteGroupMark SqliteStore::TakeWriteGroupMark() { return std::exchange(mark_, WriteGroupMark{}); }

void SqliteStore::FailWritesWith(std::exception_ptr error) { failWrites_ = std::move(error); }

// In WAL mode the stamp is the WAL-index header, read without a lock or a
// system call from the start of the connection's own mapping of the -shm
// file: every commit of any connection, in any process, rewrites it (the log
// grows, or restarts with new salts after a checkpoint). It is read before
// the query, so a commit in between only costs a miss. Changes of an open
// transaction are not in it, but no stamp is taken inside one.
//
// The mapping is SQLite's own (its VFS's xShmMap), not one of a descriptor of
// our own: closing any descriptor of the file would drop every lock SQLite's
// connections of this process hold on it (POSIX locks belong to the process
// and the file). It lives as long as the connection.
//
// Otherwise (no WAL, the header being rewritten at that moment):
// PRAGMA data_version moves when the connection sees, at the start of a read,
// that another connection (of this process or another) committed to the file
// since its last read; it never moves for the connection's own commits.
//
// Either way the connection's own changes are counted by
// sqlite3_total_changes64 (rows inserted, changed or deleted, by triggers
// too, whether the transaction later commits or rolls back: a rollback only
// costs a miss).
std::optional<DataStamp> SqliteStore::Stamp() {
    if (inTransaction_ || inGroup_) return std::nullopt;
    try {
        if (!walIndexTried_) {
            walIndexTried_ = true;
            walIndex_ = WalIndexOf(db_);
        }
        if (walIndex_) {
            if (auto header = ReadWalIndexHeader(walIndex_, walIndex_ + kWalIndexCopyBytes)) {
                DataStamp stamp{0, sqlite3_total_changes64(db_.Handle())};
                stamp.shared = *header;
                return stamp;
            }
        }
        static const std::string kDataVersion = "PRAGMA data_version";
        auto st = db_.Prepare(kDataVersion);
        if (!st.Step()) return std::nullopt;
        return DataStamp{st.Int(0), sqlite3_total_changes64(db_.Handle())};
    } catch (const StoreRetry&) {
        return std::nullopt;
    }
}

std::optional<Company> SqliteStore::FindCompany(const std::string& code) {
    auto st = db_.Prepare("SELECT CDEMPRESA, NMEMPRESA, DTINICIOATIV FROM EMPRESA WHERE CDEMPRESA = ?1");
    st.Bind(1, code);
    if (!st.Step()) return std::nullopt;
    return Company{st.Text(0), st.Text(1), st.Text(2)};
}

std::vector<Company> SqliteStore::ListCompanies() {
    auto st = db_.Prepare("SELECT CDEMPRESA, NMEMPRESA, DTINICIOATIV FROM EMPRESA ORDER BY CDEMPRESA");
    std::vector<Company> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
    return out;
}

void SqliteStore::InsertCompany(const Company& c) {
    auto st = db_.Prepare("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, DTINICIOATIV) VALUES (?1, ?2, ?3)");
    st.Bind(1, c.code).Bind(2, c.name).BindTextOrNull(3, c.activityStart).Run();
}

std::optional<SnTable> SqliteStore::FindTable(const std::string& company, const std::string& code) {
    auto st = db_.Prepare(
        "SELECT CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN FROM TABELASN "
        "WHERE CDEMPRESA = ?1 AND CDSIMPLESNACIONAL = ?2");
    st.Bind(1, company).Bind(2, code);
    if (!st.Step()) return std::nullopt;
    return SnTable{st.Text(0), st.Text(1), st.Text(2), st.Text(3)};
}

std::vector<SnTable> SqliteStore::ListTables(const std::string& company) {
    auto st = db_.Prepare(
        "SELECT CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN FROM TABELASN "
        "WHERE CDEMPRESA = ?1 ORDER BY CDSIMPLESNACIONAL");
    st.Bind(1, company);
    std::vector<SnTable> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2), st.Text(3)});
    return out;
}

bool SqliteStore::TableCodeExists(const std::string& code) {
    auto st = db_.Prepare("SELECT 1 FROM TABELASN WHERE CDSIMPLESNACIONAL = ?1 LIMIT 1");
    st.Bind(1, code);
    return st.Step();
}

void SqliteStore::InsertTable(const SnTable& t) {
    auto st = db_.Prepare(
        "INSERT INTO TABELASN (CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL, CDANEXOSN) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, t.company).Bind(2, t.code).Bind(3, t.name).BindTextOrNull(4, t.annex).Run();
}

std::optional<OperType> SqliteStore::FindOperType(const std::string& code) {
    auto st = db_.Prepare("SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP FROM TIPOOPERAC WHERE CDTIPOOPER = ?1");
    st.Bind(1, code);
    if (!st.Step()) return std::nullopt;
    return OperType{st.Text(0), st.Text(1), st.Text(2)};
}

std::vector<OperType> SqliteStore::SearchOperTypes(const OperTypeFilter& f) {
    auto st = db_.Prepare(
        "SELECT t.CDTIPOOPER, t.NMTIPOOPER, t.IDENTRSAIDOP FROM TIPOOPERAC t "
        "WHERE (?1 = '' OR t.IDENTRSAIDOP = ?1) "
        "  AND (?2 IS NULL OR t.CDTIPOOPER = ?2) "
        "  AND (?3 IS NULL OR NOT EXISTS (SELECT 1 FROM TIPOOPERREC c "
        "        WHERE c.CDSIMPLESNACIONAL = ?3 AND c.CDTIPOOPER = t.CDTIPOOPER "
        "          AND instr(?4, c.IDTIPOOPERREC) > 0)) "
        "ORDER BY t.CDTIPOOPER");
    st.Bind(1, f.entryExit);
    if (f.code) st.Bind(2, *f.code);
    else st.BindNull(2);
    if (f.excludeTable) st.Bind(3, *f.excludeTable);
    else st.BindNull(3);
    st.Bind(4, f.excludeKinds);
    std::vector<OperType> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
    return out;
}

void SqliteStore::InsertOperType(const OperType& t) {
    auto st = db_.Prepare("INSERT INTO TIPOOPERAC (CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP) VALUES (?1, ?2, ?3)");
    st.Bind(1, t.code).Bind(2, t.name).Bind(3, t.entryExit).Run();
}

std::vector<ClassifiedType> SqliteStore::ListClassified(const std::string& table, const std::string& kind) {
    auto st = db_.Prepare(
        "SELECT t.CDTIPOOPER, t.NMTIPOOPER, t.IDENTRSAIDOP, c.IDTIPOOPERREC, c.CDSIMPLESNACIONAL "
        "FROM TIPOOPERREC c JOIN TIPOOPERAC t ON t.CDTIPOOPER = c.CDTIPOOPER "
        "WHERE c.CDSIMPLESNACIONAL = ?1 AND c.IDTIPOOPERREC = ?2 "
        "ORDER BY CASE WHEN ?2 = 'D' THEN t.IDENTRSAIDOP ELSE '' END, t.CDTIPOOPER");
    st.Bind(1, table).Bind(2, kind);
    std::vector<ClassifiedType> out;
    while (st.Step()) out.push_back({OperType{st.Text(0), st.Text(1), st.Text(2)}, st.Text(3), st.Text(4)});
    return out;
}

std::optional<Classification> SqliteStore::FindClassification(const std::string& table, const std::string& operType) {
    auto st = db_.Prepare(
        "SELECT CDSIMPLESNACIONAL, CDTIPOOPER, IDTIPOOPERREC FROM TIPOOPERREC "
        "WHERE CDSIMPLESNACIONAL = ?1 AND CDTIPOOPER = ?2");
    st.Bind(1, table).Bind(2, operType);
    if (!st.Step()) return std::nullopt;
    return Classification{st.Text(0), st.Text(1), st.Text(2)};
}

void SqliteStore::InsertClassification(const Classification& c) {
    auto st = db_.Prepare(
        "INSERT INTO TIPOOPERREC (CDSIMPLESNACIONAL, CDTIPOOPER, IDTIPOOPERREC) VALUES (?1, ?2, ?3)");
    st.Bind(1, c.table).Bind(2, c.operType).Bind(3, c.kind).Run();
}

bool SqliteStore::DeleteClassification(const Classification& c) {
    auto st = db_.Prepare(
        "DELETE FROM TIPOOPERREC WHERE CDSIMPLESNACIONAL = ?1 AND CDTIPOOPER = ?2 AND IDTIPOOPERREC = ?3");
    st.Bind(1, c.table).Bind(2, c.operType).Bind(3, c.kind).Run();
    return db_.Changes() > 0;
}

std::vector<MonthRow> SqliteStore::ListMonths(const std::string& company, const std::string& table, YearMonth from,
                                              YearMonth to, std::size_t limit) {
    static const std::string sql = "SELECT " HLV_MONTH_COLUMNS
                                   " FROM RECEITABRUTA WHERE CDEMPRESA = ?1 AND CDSIMPLESNACIONAL = ?2 "
                                   "AND DTREFRECEITABR BETWEEN ?3 AND ?4 ORDER BY DTREFRECEITABR LIMIT ?5";
    auto st = db_.Prepare(sql);
    st.Bind(1, company).Bind(2, table).Bind(3, from.Key()).Bind(4, to.Key());
    st.Bind(5, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
    std::vector<MonthRow> out;
    while (st.Step()) out.push_back(ReadMonth(st));
    return out;
}

std::optional<MonthRow> SqliteStore::FindMonth(const std::string& company, const std::string& table,
                                               YearMonth month) {
    auto rows = ListMonths(company, table, month, month, 1);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void SqliteStore::InsertMonth(const MonthRow& m) {
    static const std::string sql =
        "INSERT INTO RECEITABRUTA (" HLV_MONTH_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
    auto st = db_.Prepare(sql);
    BindMonthValues(st, m);
    st.Run();
}

void SqliteStore::UpdateMonth(const MonthRow& m) {
    auto st = db_.Prepare(
        "UPDATE RECEITABRUTA SET IDSTATUSMES = ?4, VRRECEITABR = ?5, VRSALDOCOMPOE = ?6, VRSALDODEDUZ = ?7, "
        "VRSALDONEGMES = ?8, IDINFMANUAL = ?9 "
        "WHERE CDEMPRESA = ?1 AND CDSIMPLESNACIONAL = ?2 AND DTREFRECEITABR = ?3");
    BindMonthValues(st, m);
    st.Run();
    if (db_.Changes() != 1) throw std::logic_error("month to update is not stored: " + m.month.Key());
}

void SqliteStore::DeleteMonth(const std::string& company, const std::string& table, YearMonth month) {
    auto st = db_.Prepare(
        "DELETE FROM RECEITABRUTA WHERE CDEMPRESA = ?1 AND CDSIMPLESNACIONAL = ?2 AND DTREFRECEITABR = ?3");
    st.Bind(1, company).Bind(2, table).Bind(3, month.Key()).Run();
}

std::vector<NoteRef> SqliteStore::ListNotes(const std::string& company, YearMonth month) {
    // Dates of the month sort between its first day and the first day of the next.
    auto st = db_.Prepare(
        "SELECT CDFILIAL, NRLANCTONF FROM NOTAFISCAL "
        "WHERE CDEMPRESA = ?1 AND DTLANCTONF >= ?2 AND DTLANCTONF < ?3 "
        "UNION ALL SELECT CDFILIAL, NRLANCTONF FROM NFE "
        "WHERE CDEMPRESA = ?1 AND DTLANCTONF >= ?2 AND DTLANCTONF < ?3 AND IDSITUACAO = 'A' "
        "ORDER BY 1, 2");
    std::string next = month == kLastMonth ? std::string("9999-12-99") : month.Next().Key();
    st.Bind(1, company).Bind(2, month.Key()).Bind(3, next);
    std::vector<NoteRef> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1)});
    return out;
}

std::vector<MonthSums> SqliteStore::SumsFrom(const std::string& company, const std::string& table, YearMonth from) {
    auto st = db_.Prepare(
        "SELECT s.DTMES, "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'C' THEN s.VRTOTALCENTAVOS ELSE 0 END), "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'D' THEN s.VRTOTALCENTAVOS ELSE 0 END), "
        "       sum(s.QTNOTAS) "
        "FROM NOTAMES s JOIN TIPOOPERREC c ON c.CDTIPOOPER = s.CDTIPOOPER AND c.CDSIMPLESNACIONAL = ?2 "
        "WHERE s.CDEMPRESA = ?1 AND s.DTMES >= ?3 "
        "GROUP BY s.DTMES ORDER BY s.DTMES");
    st.Bind(1, company).Bind(2, table).Bind(3, from.Key());
    std::vector<MonthSums> out;
    while (st.Step()) {
        auto ym = YearMonth::FromKey(st.Text(0));
        if (!ym) continue;  // a note dated outside the calendar (another writer's) is no month of ours
        out.push_back({*ym, st.Int(1), st.Int(2), st.Int(3)});
    }
    return out;
}

void SqliteStore::InsertNote(const Note& n) {
    auto st = db_.Prepare(
        "INSERT INTO NOTAFISCAL (CDEMPRESA, CDFILIAL, NRLANCTONF, DTLANCTONF, CDTIPOOPER, VRTOTALNF) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.Bind(1, n.company).Bind(2, n.branch).Bind(3, n.number).Bind(4, n.date.ToIso()).Bind(5, n.operType);
    st.Bind(6, n.value).Run();
}

std::optional<Branch> SqliteStore::FindBranchByCnpj(const std::string& cnpj) {
    auto st = db_.Prepare("SELECT CDEMPRESA, CDFILIAL, NRCNPJ FROM FILIAL WHERE NRCNPJ = ?1");
    st.Bind(1, cnpj);
    if (!st.Step()) return std::nullopt;
    return Branch{st.Text(0), st.Text(1), st.Text(2)};
}

std::vector<Branch> SqliteStore::ListBranches(const std::string& company) {
    auto st = db_.Prepare("SELECT CDEMPRESA, CDFILIAL, NRCNPJ FROM FILIAL WHERE CDEMPRESA = ?1 ORDER BY CDFILIAL");
    st.Bind(1, company);
    std::vector<Branch> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
    return out;
}

void SqliteStore::InsertBranch(const Branch& b) {
    auto st = db_.Prepare("INSERT INTO FILIAL (CDEMPRESA, CDFILIAL, NRCNPJ) VALUES (?1, ?2, ?3)");
    st.Bind(1, b.company).Bind(2, b.branch).Bind(3, b.cnpj).Run();
}

std::vector<CfopMapping> SqliteStore::ListCfopMappings(const std::string& company) {
    auto st = db_.Prepare(
        "SELECT CDEMPRESA, CDCFOP, CDTIPOOPER FROM CFOPTIPOOPER WHERE CDEMPRESA = ?1 ORDER BY CDCFOP");
    st.Bind(1, company);
    std::vector<CfopMapping> out;
    while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
    return out;
}

std::optional<std::string> SqliteStore::FindCfopType(const std::string& company, const std::string& cfop) {
    auto st = db_.Prepare("SELECT CDTIPOOPER FROM CFOPTIPOOPER WHERE CDEMPRESA = ?1 AND CDCFOP = ?2");
    st.Bind(1, company).Bind(2, cfop);
    if (!st.Step()) return std::nullopt;
    return st.Text(0);
}

void SqliteStore::SetCfopMapping(const CfopMapping& m) {
    auto st = db_.Prepare(
        "INSERT INTO CFOPTIPOOPER (CDEMPRESA, CDCFOP, CDTIPOOPER) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (CDEMPRESA, CDCFOP) DO UPDATE SET CDTIPOOPER = excluded.CDTIPOOPER");
    st.Bind(1, m.company).Bind(2, m.cfop).Bind(3, m.operType).Run();
}

bool SqliteStore::DeleteCfopMapping(const std::string& company, const std::string& cfop) {
    auto st = db_.Prepare("DELETE FROM CFOPTIPOOPER WHERE CDEMPRESA = ?1 AND CDCFOP = ?2");
    st.Bind(1, company).Bind(2, cfop).Run();
    return db_.Changes() > 0;
}

std::optional<ImportedNote> SqliteStore::FindImportedNote(const std::string& key) {
    auto st = db_.Prepare(
        "SELECT CHNFE, CDEMPRESA, CDFILIAL, NRSERIE, NRLANCTONF, DTLANCTONF, VRTOTALCENTAVOS, IDSITUACAO, "
        "NRPROTOCOLO FROM NFE WHERE CHNFE = ?1");
    st.Bind(1, key);
    if (!st.Step()) return std::nullopt;
    ImportedNote n{st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), TDateTime::FromIso(st.Text(5)),
                   st.Int(6),  st.Text(7) == "C", st.Text(8)};
    return n;
}

void SqliteStore::InsertImportedNote(const ImportedNote& n, const std::vector<NoteAmount>& amounts) {
    auto st = db_.Prepare(
        "INSERT INTO NFE (CHNFE, CDEMPRESA, CDFILIAL, NRSERIE, NRLANCTONF, DTLANCTONF, VRTOTALCENTAVOS, IDSITUACAO, "
        "NRPROTOCOLO) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.Bind(1, n.key).Bind(2, n.company).Bind(3, n.branch).Bind(4, n.series).Bind(5, n.number);
    st.Bind(6, n.date.ToIso()).Bind(7, static_cast<std::int64_t>(n.total)).Bind(8, std::string(n.cancelled ? "C" : "A"));
    st.Bind(9, n.protocol).Run();
    for (const auto& a : amounts) {
        auto part = db_.Prepare("INSERT INTO NFEVALOR (CHNFE, CDTIPOOPER, VRTOTALCENTAVOS) VALUES (?1, ?2, ?3)");
        part.Bind(1, n.key).Bind(2, a.operType).Bind(3, static_cast<std::int64_t>(a.amount)).Run();
    }
}

std::vector<NoteAmount> SqliteStore::ListNoteAmounts(const std::string& key) {
    auto st = db_.Prepare("SELECT CDTIPOOPER, VRTOTALCENTAVOS FROM NFEVALOR WHERE CHNFE = ?1 ORDER BY CDTIPOOPER");
    st.Bind(1, key);
    std::vector<NoteAmount> out;
    while (st.Step()) out.push_back({st.Text(0), st.Int(1)});
    return out;
}

void SqliteStore::CancelImportedNote(const std::string& key) {
    db_.Prepare("DELETE FROM NFEVALOR WHERE CHNFE = ?1").Bind(1, key).Run();
    db_.Prepare("UPDATE NFE SET IDSITUACAO = 'C' WHERE CHNFE = ?1").Bind(1, key).Run();
}

std::optional<NoteCancellation> SqliteStore::FindCancellation(const std::string& key) {
    auto st = db_.Prepare("SELECT CHNFE, DTEVENTO, NRCNPJAUTOR, NRPROTOCOLO FROM NFECANCELADA WHERE CHNFE = ?1");
    st.Bind(1, key);
    if (!st.Step()) return std::nullopt;
    return NoteCancellation{st.Text(0), TDateTime::FromIso(st.Text(1)), st.Text(2), st.Text(3)};
}

void SqliteStore::InsertCancellation(const NoteCancellation& c) {
    auto st = db_.Prepare(
        "INSERT INTO NFECANCELADA (CHNFE, DTEVENTO, NRCNPJAUTOR, NRPROTOCOLO) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, c.key).Bind(2, c.when.ToIso()).Bind(3, c.authorCnpj).Bind(4, c.protocol).Run();
}

SqliteStoreProvider::SqliteStoreProvider(SqliteOptions options) : options_(std::move(options)) {
    bool inFile = options_.path != ":memory:" && !options_.path.empty();
    if (inFile) CreateOwnerOnly(options_.path);
    try {
        Prepare(inFile);
    } catch (const SqliteError& e) {
        if (e.Fault() == StoreFault::Damaged)
            throw StoreFailure(e.Fault(), "o banco de dados '" + options_.path +
                                              "' está danificado ou não é um banco de dados do SQLite (" + e.what() + ")");
        throw StoreFailure(e.Fault(), "banco de dados '" + options_.path + "': " + e.what());
    }
}

void SqliteStoreProvider::Prepare(bool inFile) {
    SqliteDb db(options_.path);
    sqlite3_busy_timeout(db.Handle(), static_cast<int>(options_.busyTimeout.count()));
    if (inFile) {
        // SQLite opens a file it may not write read-only, and every change would then fail.
        if (sqlite3_db_readonly(db.Handle(), "main") == 1)
            throw StoreFailure(StoreFault::ReadOnly, "o banco de dados '" + options_.path +
                                                         "' não pode ser gravado (sem permissão de escrita no arquivo "
                                                         "ou no seu sistema de arquivos)");
        std::string mode = db.QueryText("PRAGMA journal_mode = WAL");
        if (mode != "wal") throw std::runtime_error("o banco de dados '" + options_.path + "' não pode usar o modo WAL (" + mode + ")");
        QuickCheck(db);
        // Takes the write lock, which needs the journal files beside the database.
        try {
            db.Exec("BEGIN IMMEDIATE; ROLLBACK");
        } catch (const SqliteBusyError&) {
            // Another writer holds it: the file is writable.
        } catch (const SqliteError& e) {
            throw StoreFailure(e.Fault(), "o banco de dados '" + options_.path + "' não pode ser gravado (" + e.what() + ")");
        }
    }
    MigrateSchema(db);
}

std::unique_ptr<IStore> SqliteStoreProvider::OpenSession() { return std::make_unique<SqliteStore>(options_); }

}  // namespace hlv::server
