// The PostgreSQL store's own parts: the triggers that keep the per-month sums
// whoever writes the notes, the schema version, the connection string and
// its password, the fault kinds of its errors and a connection that the
// database closed.

#include <gtest/gtest.h>

#include <map>

#include "PgTestSupport.h"
#include "server/storage/PgSchema.h"
#include "server/storage/PgStore.h"

namespace hlv::server {
namespace {

using Sums = std::map<std::string, std::pair<long long, long long>>;  // "company|month|type" -> (count, cents)

Sums KeptSums(PgConn& db) {
    Sums out;
    auto r = db.Query("SELECT CDEMPRESA, DTMES::text, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS FROM NOTAMES");
    for (int i = 0; i < r.Count(); ++i)
        out[r.Text(i, 0) + "|" + r.Text(i, 1) + "|" + r.Text(i, 2)] = {r.Int(i, 3), r.Int(i, 4)};
    return out;
}

Sums SumsFromNotes(PgConn& db) {
    Sums out;
    auto r = db.Query(
        "SELECT CDEMPRESA, date_trunc('month', DTLANCTONF)::date::text, CDTIPOOPER, count(*), "
        "sum(VRTOTALNF * 100)::bigint FROM NOTAFISCAL GROUP BY 1, 2, 3");
    for (int i = 0; i < r.Count(); ++i)
        out[r.Text(i, 0) + "|" + r.Text(i, 1) + "|" + r.Text(i, 2)] = {r.Int(i, 3), r.Int(i, 4)};
    return out;
}

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        HLV_SKIP_WITHOUT_POSTGRES();
        db_.emplace();
        provider_.emplace(PgOptions{db_->Target()});
        session_ = provider_->OpenSession();
        store = static_cast<PgStore*>(session_.get());
        store->Db().Exec(
            "INSERT INTO EMPRESA VALUES ('01','UM'),('02','DOIS');"
            "INSERT INTO TIPOOPERAC VALUES ('01','VENDA','S'),('02','DEVOLUCAO','E')");
    }
    std::optional<test::PgTestDb> db_;
    std::optional<PgStoreProvider> provider_;
    std::unique_ptr<IStore> session_;
    PgStore* store = nullptr;
};

TEST_F(PgStoreTest, TriggersFollowPlainSqlWritersOfTheNotes) {
    PgConn& db = store->Db();
    // Another program writing NOTAFISCAL with its own SQL, its values rounded by the column.
    db.Exec(
        "INSERT INTO NOTAFISCAL VALUES ('01','0001','1','2024-01-05','01',100.10),"
        "('01','0001','2','2024-01-20T14:30:00','01',200.20),('01','0001','3','2024-01-21','02',50),"
        "('02','0001','1','2024-01-05','01',7),('01','0002','9','2024-02-01','01',1.005)");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));
    EXPECT_EQ(KeptSums(db)["01|2024-02-01|01"], std::make_pair(1LL, 101LL));

    db.Exec("UPDATE NOTAFISCAL SET VRTOTALNF = 300 WHERE NRLANCTONF = '1' AND CDEMPRESA = '01'");
    db.Exec("UPDATE NOTAFISCAL SET DTLANCTONF = '2024-03-02' WHERE NRLANCTONF = '2'");
    db.Exec("UPDATE NOTAFISCAL SET CDTIPOOPER = '02' WHERE NRLANCTONF = '9'");
    db.Exec("UPDATE NOTAFISCAL SET CDEMPRESA = '02' WHERE NRLANCTONF = '3'");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));

    db.Exec("DELETE FROM NOTAFISCAL WHERE CDEMPRESA = '02'");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));
    // A month whose last note went leaves no row behind.
    EXPECT_EQ(db.Query("SELECT count(*) FROM NOTAMES WHERE CDEMPRESA = '02'").Int(0, 0), 0);
    db.Exec("TRUNCATE NOTAFISCAL");
    EXPECT_TRUE(KeptSums(db).empty());
}

TEST_F(PgStoreTest, ManyRandomChangesKeepTheSumsExact) {
    PgConn& db = store->Db();
    std::uint64_t x = 12345;
    auto next = [&x](std::uint64_t n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x % n;
    };
    for (int i = 0; i < 400; ++i) {
        std::string nr = std::to_string(next(100));
        std::string date = "2024-0" + std::to_string(1 + next(4)) + "-1" + std::to_string(next(9));
        std::string type = next(2) ? "01" : "02";
        std::string value = std::to_string(next(100000)) + "." + std::to_string(next(1000));
        switch (next(3)) {
            case 0:
                db.Query("INSERT INTO NOTAFISCAL VALUES ('01','0001',$1,$2,$3,$4) ON CONFLICT DO NOTHING",
                         {nr, date, type, value});
                break;
            case 1:
                db.Query("UPDATE NOTAFISCAL SET DTLANCTONF = $2, VRTOTALNF = $3 WHERE NRLANCTONF = $1",
                         {nr, date, value});
                break;
            default: db.Query("DELETE FROM NOTAFISCAL WHERE NRLANCTONF = $1", {nr});
        }
    }
    EXPECT_GT(db.Query("SELECT count(*) FROM NOTAFISCAL").Int(0, 0), 10);
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));
}

TEST_F(PgStoreTest, SchemaCarriesItsVersionAndRefusesANewerOne) {
    EXPECT_EQ(PgSchemaVersion(store->Db()), kPgSchemaVersion);
    // A second server starting on the same database changes nothing.
    EXPECT_NO_THROW(PgStoreProvider(PgOptions{db_->Target()}));
    EXPECT_EQ(store->Db().Query("SELECT count(*) FROM EMPRESA").Int(0, 0), 2);
    store->Db().Exec("UPDATE HLV_ESQUEMA SET VERSAO = 99");
    try {
        PgStoreProvider newer(PgOptions{db_->Target()});
        FAIL() << "opened a database of a newer server";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("mais nova que a deste servidor"), std::string::npos) << e.what();
    }
}

TEST_F(PgStoreTest, TheAuditTrailRefusesEveryChangeFromAnyWriter) {
    PgConn& db = store->Db();
    db.Exec("INSERT INTO AUDITORIA (DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO) VALUES ('t', 'ana', 'x', 'login')");
    for (const char* sql : {"UPDATE AUDITORIA SET NMUSUARIO = 'eva'", "DELETE FROM AUDITORIA", "TRUNCATE AUDITORIA"})
        EXPECT_THROW(db.Exec(sql), StoreFailure) << sql;
    EXPECT_EQ(db.Query("SELECT count(*) FROM AUDITORIA WHERE NMUSUARIO = 'ana'").Int(0, 0), 1);
}

TEST_F(PgStoreTest, AConnectionTheDatabaseClosedIsOpenedAgain) {
    store->Transaction(TxKind::Read, [&] { EXPECT_TRUE(store->FindCompany("01")); });
    db_->Admin().Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1",
                       {db_->Name()});
    // The session notices at its next call and connects again; nothing reaches the caller.
    std::optional<Company> c;
    EXPECT_NO_THROW(store->Transaction(TxKind::Read, [&] { c = store->FindCompany("02"); }));
    EXPECT_TRUE(c);
}

TEST_F(PgStoreTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    PgTarget wrong = db_->Target();
    wrong.password = "not-the-password-xyz";
    try {
        PgStoreProvider p(PgOptions{wrong});
        FAIL() << "connected with a wrong password";
    } catch (const StoreFailure& e) {
        EXPECT_EQ(std::string(e.what()).find("not-the-password-xyz"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot connect to PostgreSQL"), std::string::npos) << e.what();
    }
}

TEST(PgConnInfo, PasswordsInTheConnectionStringAreRefused) {
    const std::string refused[] = {"postgresql://u:secret@localhost/db", "host=localhost password=secret",
                                   "postgresql://localhost/db?password=secret"};
    for (const auto& c : refused) EXPECT_THROW(CheckConnInfo(c), std::invalid_argument) << c;
    const std::string accepted[] = {"postgresql://u@localhost:5433/db?sslmode=require", "host=/tmp dbname=x",
                                    "postgresql:///db"};
    for (const auto& c : accepted) EXPECT_NO_THROW(CheckConnInfo(c)) << c;
    EXPECT_THROW(CheckConnInfo("host='unterminated"), std::invalid_argument);
}

TEST(PgConnInfo, TheLogLineNamesTheDatabaseWithoutSecrets) {
    EXPECT_EQ(DescribeConnInfo("postgresql://clerk@db.example:5433/receita?sslmode=require"),
              "PostgreSQL host=db.example port=5433 dbname=receita user=clerk");
    EXPECT_EQ(DescribeConnInfo("host=h dbname=d sslkey=/secret/key"), "PostgreSQL host=h dbname=d");
}

TEST(PgFaults, SqlStatesMapToTheFaultKindsTheUserIsToldAbout) {
    const std::pair<const char*, StoreFault> cases[] = {
        {"53100", StoreFault::DiskFull}, {"XX001", StoreFault::Damaged}, {"XX002", StoreFault::Damaged},
        {"25006", StoreFault::ReadOnly}, {"42501", StoreFault::ReadOnly}, {"58030", StoreFault::Io},
        {"08006", StoreFault::Io},       {"23505", StoreFault::Other},   {"42P01", StoreFault::Other},
    };
    for (auto [state, fault] : cases) EXPECT_EQ(PgFaultOf(state), fault) << state;
    for (const char* s : {"40001", "40P01", "55P03"}) EXPECT_TRUE(PgIsRetryable(s)) << s;
    for (const char* s : {"23505", "53100", ""}) EXPECT_FALSE(PgIsRetryable(s)) << s;
}

}  // namespace
}  // namespace hlv::server
