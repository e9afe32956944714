#pragma once
// The storage behind the remote data module, in the module's own terms. The
// SQLite store is the one in use; another database can replace it by
// implementing these two interfaces.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/model/Access.h"
#include "server/model/Records.h"
#include "server/storage/StoreErrors.h"

namespace hlv::server {

enum class TxKind {
    Read,   // a consistent snapshot for queries
    Write,  // takes the write lock at the start, so a check and the change that
            // follows it cannot be interleaved with another writer
};

// Which operation types a search answers.
struct OperTypeFilter {
    std::string entryExit;                 // "E" or "S"; empty: both kinds
    std::optional<std::string> code;       // one code; nullopt: every code
    std::optional<std::string> excludeTable;  // leave out types classified for this table...
    std::string excludeKinds = "CD";       // ...in these lists ("C", "D" or both)
};

// What the write transactions of a group since the last look did (see
// IStore::BeginWriteGroup).
struct WriteGroupMark {
    bool joined = false;  // a change of it waits in the group for the shared commit
    // A failure undid the whole transaction, the group's earlier changes with it.
    std::exception_ptr broke;
};

// A mark of what a database holds, read on one session: two equal stamps
// read one after the other on the same session mean nothing was committed
// to the database in between, by this session or any other (another process
// on the same database too). Answers kept in memory are served only while
// the stamp they were kept under is the one read now.
struct DataStamp {
    std::int64_t others = 0;  // moves when another session commits
    std::int64_t own = 0;     // moves when this session changes rows
    // A copy of what the database's readers share about its last commit, when
    // the store can read it directly (SQLite: the WAL-index header; `others`
    // is then 0); all zeros otherwise.
    std::array<std::uint32_t, 12> shared{};
    friend bool operator==(const DataStamp&, const DataStamp&) = default;
};

// One session on the storage, used by one thread at a time.
class IStore {
public:
    virtual ~IStore() = default;

    // Runs `work` as one transaction: committed when it returns, rolled back
    // when it throws (the exception passes on). When the database is busy the
    // whole of `work` runs again, so it must start from scratch each time;
    // StoreBusy after the last attempt. Transactions do not nest.
    virtual void Transaction(TxKind kind, const std::function<void()>& work) = 0;

    // Group commit: between BeginWriteGroup and CommitWriteGroup every
    // transaction is a savepoint of one write transaction, so several changes
    // share one commit (one flush to disk). A transaction whose work throws
    // undoes only its own savepoint. Nothing of the group is durable before
    // CommitWriteGroup returns. A store that cannot group answers false and
    // commits each transaction on its own. BeginWriteGroup throws StoreBusy
    // when the write lock stays taken; CommitWriteGroup throws what a commit
    // of the store throws, with everything of the group rolled back.
    virtual bool BeginWriteGroup() { return false; }
    virtual void CommitWriteGroup() {}
    // Undoes what the group holds, and ends it. Never throws.
    virtual void RollbackWriteGroup() noexcept {}
    // What the transactions since the last call did to the open group; resets it.
    virtual WriteGroupMark TakeWriteGroupMark() { return {}; }
    // While set (outside a group), every write transaction throws `error` at
    // once, as if its commit had failed with it: the answers of a group whose
    // commit failed are made by running its changes again so.
    virtual void FailWritesWith(std::exception_ptr /*error*/) {}

    // The database's present stamp, read outside any transaction; nullopt
    // when this store cannot tell cheaply and soundly (then nothing is kept),
    // inside a write group (whose changes may yet be undone), or when the
    // database is busy at that moment.
    virtual std::optional<DataStamp> Stamp() { return std::nullopt; }

    virtual std::optional<Company> FindCompany(const std::string& code) = 0;
    virtual std::vector<Company> ListCompanies() = 0;
    virtual void InsertCompany(const Company& c) = 0;

    virtual std::optional<SnTable> FindTable(const std::string& company, const std::string& code) = 0;
    virtual std::vector<SnTable> ListTables(const std::string& company) = 0;
    // True when some company has a table of that code.
    virtual bool TableCodeExists(const std::string& code) = 0;
    virtual void InsertTable(const SnTable& t) = 0;

    virtual std::optional<OperType> FindOperType(const std::string& code) = 0;
    virtual std::vector<OperType> SearchOperTypes(const OperTypeFilter& filter) = 0;  // by code
    virtual void InsertOperType(const OperType& t) = 0;

    // The list of that kind for the table; "D" lists entries before exits.
    virtual std::vector<ClassifiedType> ListClassified(const std::string& table, const std::string& kind) = 0;
    virtual std::optional<Classification> FindClassification(const std::string& table,
                                                             const std::string& operType) = 0;
    virtual void InsertClassification(const Classification& c) = 0;
    // False when there was no such row.
    virtual bool DeleteClassification(const Classification& c) = 0;

    // Months from `from` to `to` inclusive, in order; at most `limit` rows (0: all).
    virtual std::vector<MonthRow> ListMonths(const std::string& company, const std::string& table,
                                             YearMonth from, YearMonth to, std::size_t limit = 0) = 0;
    virtual std::optional<MonthRow> FindMonth(const std::string& company, const std::string& table,
                                              YearMonth month) = 0;
    virtual void InsertMonth(const MonthRow& m) = 0;
    // Replaces the stored row of the same company, table and month.
    virtual void UpdateMonth(const MonthRow& m) = 0;
    virtual void DeleteMonth(const std::string& company, const std::string& table, YearMonth month) = 0;
    // Many months at once, as a calculation writes them: `inserted` are new
    // rows, `updated` replace stored ones. A store that pays a round trip per
    // statement writes them in a few statements.
    virtual void SaveMonths(const std::vector<MonthRow>& inserted, const std::vector<MonthRow>& updated) {
        for (const auto& m : inserted) InsertMonth(m);
        for (const auto& m : updated) UpdateMonth(m);
    }

    // The notes of the month: posted notes and imported NF-e that are not cancelled.
    virtual std::vector<NoteRef> ListNotes(const std::string& company, YearMonth month) = 0;
    // Per-month sums of the company's notes of types classified for the table,
    // for the months from `from` on that have such notes, in order.
    virtual std::vector<MonthSums> SumsFrom(const std::string& company, const std::string& table,
                                            YearMonth from) = 0;
    virtual void InsertNote(const Note& n) = 0;

    // Branches and their CNPJs (a CNPJ names one branch of one company).
    virtual std::optional<Branch> FindBranchByCnpj(const std::string& cnpj) = 0;
    virtual std::vector<Branch> ListBranches(const std::string& company) = 0;  // by branch
    virtual void InsertBranch(const Branch& b) = 0;

    // The company's CFOP -> operation type table.
    virtual std::vector<CfopMapping> ListCfopMappings(const std::string& company) = 0;  // by CFOP
    virtual std::optional<std::string> FindCfopType(const std::string& company, const std::string& cfop) = 0;
    // Inserts, or replaces the type of a CFOP already mapped.
    virtual void SetCfopMapping(const CfopMapping& m) = 0;
    // False when there was no such row.
    virtual bool DeleteCfopMapping(const std::string& company, const std::string& cfop) = 0;

    // Imported NF-e by access key. An inserted note's amounts join the
    // per-month sums; cancelling takes them away and keeps the note's row.
    virtual std::optional<ImportedNote> FindImportedNote(const std::string& key) = 0;
    virtual void InsertImportedNote(const ImportedNote& n, const std::vector<NoteAmount>& amounts) = 0;
    virtual std::vector<NoteAmount> ListNoteAmounts(const std::string& key) = 0;  // by type
    virtual void CancelImportedNote(const std::string& key) = 0;
    virtual std::optional<NoteCancellation> FindCancellation(const std::string& key) = 0;
    virtual void InsertCancellation(const NoteCancellation& c) = 0;

    // Users, rights and the audit trail.
    virtual std::optional<UserRecord> FindUser(const std::string& name) = 0;
    virtual std::vector<UserRecord> ListUsers() = 0;  // by name
    virtual void InsertUser(const UserRecord& u) = 0;
    // Replaces the password hash and the active mark of the user of that name.
    virtual void UpdateUser(const UserRecord& u) = 0;
    // True when the user is active and holds the right for `scope` or for
    // every scope ("*").
    virtual bool HasRight(const std::string& user, Right right, const std::string& scope) = 0;
    // The user's grants (every user's when `user` is empty), by user, right, scope.
    virtual std::vector<RightGrant> ListRights(const std::string& user) = 0;
    // False when the grant was already there / was not there.
    virtual bool InsertRight(const RightGrant& g) = 0;
    virtual bool DeleteRight(const RightGrant& g) = 0;
    // Appends one entry (its id and time are set by the caller's clock and
    // the store); the trail is never changed or shortened.
    virtual void AppendAudit(const AuditEntry& e) = 0;
    virtual std::vector<AuditEntry> ListAudit(const AuditFilter& filter) = 0;  // oldest first
};

// Opens sessions on one database; each worker thread holds its own.
class IStoreProvider {
public:
    virtual ~IStoreProvider() = default;
    virtual std::unique_ptr<IStore> OpenSession() = 0;
};

// Runs `f` in a transaction and hands back what it returned.
template <class F>
auto InTransaction(IStore& store, TxKind kind, F&& f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        store.Transaction(kind, [&] { f(); });
    } else {
        std::optional<R> result;
        store.Transaction(kind, [&] { result.emplace(f()); });
        return std::move(*result);
    }
}

}  // namespace hlv::server
