#pragma once
// The SQLite store: one connection per session, WAL journal, foreign keys
// on, a busy timeout plus whole-transaction retry so that a locked database
// never reaches a client.

#include <chrono>
#include <memory>
#include <string>

#include "server/storage/SqliteDb.h"
#include "server/storage/Store.h"
#include "server/storage/WalIndexHeader.h"

namespace hlv::server {

struct SqliteOptions {
    std::string path;                                  // file, or ":memory:"
    std::chrono::milliseconds busyTimeout{5000};       // wait of one statement for a lock
    int busyRetries = 20;                              // further attempts of a whole transaction
};

class SqliteStore : public IStore {
public:
    explicit SqliteStore(const SqliteOptions& options);

    void Transaction(TxKind kind, const std::function<void()>& work) override;
    bool BeginWriteGroup() override;
    void CommitWriteGroup() override;
    void RollbackWriteGroup() noexcept override;
    WriteGroupMark TakeWriteGroupMark() override;
    void FailWritesWith(std::exception_ptr error) override;
    std::optional<DataStamp> Stamp() override;

    std::optional<Company> FindCompany(const std::string& code) override;
    std::vector<Company> ListCompanies() override;
    void InsertCompany(const Company& c) override;

    std::optional<SnTable> FindTable(const std::string& company, const std::string& code) override;
    std::vector<SnTable> ListTables(const std::string& company) override;
    bool TableCodeExists(const std::string& code) override;
    void InsertTable(const SnTable& t) override;

    std::optional<OperType> FindOperType(const std::string& code) override;
    std::vector<OperType> SearchOperTypes(const OperTypeFilter& filter) override;
    void InsertOperType(const OperType& t) override;

    std::vector<ClassifiedType> ListClassified(const std::string& table, const std::string& kind) override;
    std::optional<Classification> FindClassification(const std::string& table, const std::string& operType) override;
    void InsertClassification(const Classification& c) override;
    bool DeleteClassification(const Classification& c) override;

    std::vector<MonthRow> ListMonths(const std::string& company, const std::string& table, YearMonth from,
                                     YearMonth to, std::size_t limit = 0) override;
    std::optional<MonthRow> FindMonth(const std::string& company, const std::string& table, YearMonth month) override;
    void InsertMonth(const MonthRow& m) override;
    void UpdateMonth(const MonthRow& m) override;
    void DeleteMonth(const std::string& company, const std::string& table, YearMonth month) override;

    std::vector<NoteRef> ListNotes(const std::string& company, YearMonth month) override;
    std::vector<MonthSums> SumsFrom(const std::string& company, const std::string& table, YearMonth from) override;
    void InsertNote(const Note& n) override;

    std::optional<Branch> FindBranchByCnpj(const std::string& cnpj) override;
    std::vector<Branch> ListBranches(const std::string& company) override;
    void InsertBranch(const Branch& b) override;
    std::vector<CfopMapping> ListCfopMappings(const std::string& company) override;
    std::optional<std::string> FindCfopType(const std::string& company, const std::string& cfop) override;
    void SetCfopMapping(const CfopMapping& m) override;
    bool DeleteCfopMapping(const std::string& company, const std::string& cfop) override;
    std::optional<ImportedNote> FindImportedNote(const std::string& key) override;
    void InsertImportedNote(const ImportedNote& n, const std::vector<NoteAmount>& amounts) override;
    std::vector<NoteAmount> ListNoteAmounts(const std::string& key) override;
    void CancelImportedNote(const std::string& key) override;
    std::optional<NoteCancellation> FindCancellation(const std::string& key) override;
    void InsertCancellation(const NoteCancellation& c) override;

    std::optional<UserRecord> FindUser(const std::string& name) override;
    std::vector<UserRecord> ListUsers() override;
    void InsertUser(const UserRecord& u) override;
    void UpdateUser(const UserRecord& u) override;
    bool HasRight(const std::string& user, Right right, const std::string& scope) override;
    std::vector<RightGrant> ListRights(const std::string& user) override;
    bool InsertRight(const RightGrant& g) override;
    bool DeleteRight(const RightGrant& g) override;
    void AppendAudit(const AuditEntry& e) override;
    std::vector<AuditEntry> ListAudit(const AuditFilter& filter) override;

    // For tests and tools that need plain SQL on the same connection.
    SqliteDb& Db() { return db_; }

private:
    void InSavepoint(const std::function<void()>& work);
    void RollbackQuietly() noexcept;

    SqliteDb db_;
    SqliteOptions options_;
    // The connection's own mapping of the WAL index, found at the first stamp
    // when the connection uses WAL; valid while the connection is open.
    bool walIndexTried_ = false;
    const unsigned char* walIndex_ = nullptr;
    bool inTransaction_ = false;
    bool inGroup_ = false;
    WriteGroupMark mark_;
    std::exception_ptr failWrites_;
};

class SqliteStoreProvider : public IStoreProvider {
public:
    // Prepares the database once: creates a missing file owner-only (and its
    // folders), refuses (StoreFailure) a file it cannot write and a damaged
    // one (PRAGMA quick_check), sets WAL and brings the schema up to date.
    explicit SqliteStoreProvider(SqliteOptions options);
    std::unique_ptr<IStore> OpenSession() override;

private:
    void Prepare(bool inFile);
    SqliteOptions options_;
};

}  // namespace hlv::server
