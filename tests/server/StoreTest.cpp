// The SQLite store: the per-month sums kept by triggers whoever writes the
// notes, the schema migration, and busy databases retried, never reported.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "platform/data/PacketJson.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/storage/SqliteSchema.h"
#include "server/storage/WalIndexHeader.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("hlv-store-test-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

using Sums = std::map<std::string, std::pair<long long, long long>>;  // "company|month|type" -> (count, cents)

Sums KeptSums(SqliteDb& db) {
    Sums out;
    auto st = db.Prepare("SELECT CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS FROM NOTAMES");
    while (st.Step()) out[st.Text(0) + "|" + st.Text(1) + "|" + st.Text(2)] = {st.Int(3), st.Int(4)};
    return out;
}

Sums SumsFromNotes(SqliteDb& db) {
    Sums out;
    auto st = db.Prepare(
        "SELECT CDEMPRESA, substr(DTLANCTONF, 1, 7) || '-01', CDTIPOOPER, count(*), "
        "sum(CAST(round(round(VRTOTALNF, 2) * 100) AS INTEGER)) FROM NOTAFISCAL GROUP BY 1, 2, 3");
    while (st.Step()) out[st.Text(0) + "|" + st.Text(1) + "|" + st.Text(2)] = {st.Int(3), st.Int(4)};
    return out;
}

TEST(ServerNoteSums, TriggersFollowPlainSqlWritersOfTheNotes) {
    auto store = test::MemoryStore();
    SqliteDb& db = store->Db();
    // Another program writing NOTAFISCAL with its own SQL.
    db.Exec(
        "INSERT INTO NOTAFISCAL VALUES ('01','0001','1','2024-01-05','01',100.10),"
        "('01','0001','2','2024-01-20T14:30:00','01',200.20),('01','0001','3','2024-01-21','02',50),"
        "('02','0001','1','2024-01-05','01',7),('01','0002','9','2024-02-01','01',1.005)");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));

    db.Exec("UPDATE NOTAFISCAL SET VRTOTALNF = 300 WHERE NRLANCTONF = '1' AND CDEMPRESA = '01'");
    db.Exec("UPDATE NOTAFISCAL SET DTLANCTONF = '2024-03-02' WHERE NRLANCTONF = '2'");
    db.Exec("UPDATE NOTAFISCAL SET CDTIPOOPER = '02' WHERE NRLANCTONF = '9'");
    db.Exec("UPDATE NOTAFISCAL SET CDEMPRESA = '02' WHERE NRLANCTONF = '3'");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));

    db.Exec("DELETE FROM NOTAFISCAL WHERE CDEMPRESA = '02'");
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));
    // A month whose last note went leaves no row behind.
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM NOTAMES WHERE CDEMPRESA = '02'"), 0);
}

TEST(ServerNoteSums, ManyRandomChangesKeepTheSumsExact) {
    auto store = test::MemoryStore();
    SqliteDb& db = store->Db();
    std::uint64_t x = 12345;
    auto next = [&x](std::uint64_t n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x % n;
    };
    for (int i = 0; i < 600; ++i) {
        std::string nr = std::to_string(next(150));
        std::string date = "2024-0" + std::to_string(1 + next(4)) + "-1" + std::to_string(next(9));
        std::string type = next(2) ? "01" : "02";
        double value = static_cast<double>(next(100000)) / 100.0;
        switch (next(3)) {
            case 0: {
                auto st = db.Prepare("INSERT OR IGNORE INTO NOTAFISCAL VALUES ('01','0001',?1,?2,?3,?4)");
                st.Bind(1, nr).Bind(2, date).Bind(3, type).Bind(4, value).Run();
                break;
            }
            case 1: {
                auto st = db.Prepare("UPDATE NOTAFISCAL SET DTLANCTONF = ?2, VRTOTALNF = ?3 WHERE NRLANCTONF = ?1");
                st.Bind(1, nr).Bind(2, date).Bind(3, value).Run();
                break;
            }
            default: {
                auto st = db.Prepare("DELETE FROM NOTAFISCAL WHERE NRLANCTONF = ?1");
                st.Bind(1, nr).Run();
            }
        }
    }
    EXPECT_GT(db.QueryInt("SELECT count(*) FROM NOTAFISCAL"), 10);
    EXPECT_EQ(KeptSums(db), SumsFromNotes(db));
}

TEST(ServerNoteSums, SumsFromSplitsByTheTablesLists) {
    auto store = test::MemoryStore();
    test::AddNote(*store, "2024-01-05", "01", 10);
    test::AddNote(*store, "2024-01-06", "02", 3);
    test::AddNote(*store, "2024-01-07", "03", 99);  // unclassified
    test::AddNote(*store, "2024-02-07", "03", 99);  // unclassified only: no month
    test::AddNote(*store, "2023-12-07", "01", 5);   // before the start
    auto sums = store->SumsFrom("01", "00001", test::YM(2024, 1));
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0], (MonthSums{test::YM(2024, 1), 1000, 300, 2}));
}

TEST(ServerSchema, MigratesAVersionOneDatabaseAndBuildsTheSumsFromItsNotes) {
    TempDir dir;
    std::string file = dir.File("v1.db");
    {
        SqliteDb db(file);
        ApplyMigration(db, 0);
        ASSERT_EQ(SchemaVersion(db), 1);
        db.Exec(
            "INSERT INTO EMPRESA VALUES ('01','E'); INSERT INTO TIPOOPERAC VALUES ('01','VENDA','S');"
            "INSERT INTO NOTAFISCAL VALUES ('01','0001','1','2024-01-05','01',10.5),"
            "('01','0001','2','2024-01-06','01',4.5)");
    }
    SqliteStoreProvider provider(SqliteOptions{file});
    auto session = provider.OpenSession();
    auto& store = static_cast<SqliteStore&>(*session);
    EXPECT_EQ(SchemaVersion(store.Db()), kSchemaVersion);
    EXPECT_EQ(KeptSums(store.Db()), (Sums{{"01|2024-01-01|01", {2, 1500}}}));
    EXPECT_EQ(store.Db().QueryText("PRAGMA journal_mode"), "wal");
}

TEST(ServerNoteSums, ANotesCentsRoundItsDecimalValueHalvesAwayFromZero) {
    auto store = test::MemoryStore();
    SqliteDb& db = store->Db();
    // In binary 1.005 and 0.285 are a little below the half, 2.675 a little above.
    const std::pair<double, long long> cases[] = {{1.005, 101}, {0.285, 29}, {2.675, 268}, {1.115, 112},
                                                  {100.10, 10010}, {0.004, 0}, {12345678901.005, 1234567890101}};
    int n = 0;
    for (auto [value, cents] : cases) {
        std::string month = "2024-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1) + "-01";
        auto st = db.Prepare("INSERT INTO NOTAFISCAL VALUES ('01','0001',?1,?2,'01',?3)");
        st.Bind(1, std::to_string(++n)).Bind(2, month).Bind(3, value).Run();
        EXPECT_EQ(KeptSums(db)["01|" + month + "|01"], std::make_pair(1LL, cents)) << value;
    }
    // Taking a note away takes away the same cents.
    db.Exec("UPDATE NOTAFISCAL SET VRTOTALNF = 2.675 WHERE NRLANCTONF = '1'");
    EXPECT_EQ(KeptSums(db)["01|2024-01-01|01"], std::make_pair(1LL, 268LL));
}

TEST(ServerSchema, MigratesAVersionTwoDatabaseKeepingItsTablesWithoutAnAnnex) {
    TempDir dir;
    std::string file = dir.File("v2.db");
    {
        SqliteDb db(file);
        ApplyMigration(db, 0);
        ApplyMigration(db, 1);
        db.Exec("INSERT INTO EMPRESA VALUES ('01','E'); INSERT INTO TABELASN VALUES ('01','00001','ANEXO I')");
    }
    SqliteStoreProvider provider(SqliteOptions{file});
    auto session = provider.OpenSession();
    auto& store = static_cast<SqliteStore&>(*session);
    EXPECT_EQ(SchemaVersion(store.Db()), kSchemaVersion);
    EXPECT_EQ(store.FindTable("01", "00001")->annex, "");
    EXPECT_EQ(store.FindCompany("01")->activityStart, "");
    store.Db().Exec("UPDATE TABELASN SET CDANEXOSN = 'II'; UPDATE EMPRESA SET DTINICIOATIV = '2020-02-03'");
    EXPECT_EQ(store.FindTable("01", "00001")->annex, "II");
    EXPECT_EQ(store.FindCompany("01")->activityStart, "2020-02-03");
    // The checks of the new columns hold for every writer.
    EXPECT_THROW(store.Db().Exec("UPDATE TABELASN SET CDANEXOSN = 'VI'"), std::exception);
    EXPECT_THROW(store.Db().Exec("UPDATE EMPRESA SET DTINICIOATIV = '03/02/2020'"), std::exception);
}

TEST(ServerSchema, VersionFourBuildsTheSumsAgainWithDecimalCents) {
    TempDir dir;
    std::string file = dir.File("v2.db");
    {
        SqliteDb db(file);
        ApplyMigration(db, 0);
        ApplyMigration(db, 1);
        db.Exec(
            "INSERT INTO EMPRESA VALUES ('01','E'); INSERT INTO TIPOOPERAC VALUES ('01','VENDA','S');"
            "INSERT INTO NOTAFISCAL VALUES ('01','0001','1','2024-01-05','01',1.005),"
            "('01','0001','2','2024-01-06','01',0.285)");
        ASSERT_EQ(KeptSums(db), (Sums{{"01|2024-01-01|01", {2, 128}}}));  // 1.00 + 0.28 before version 4
    }
    SqliteStoreProvider provider(SqliteOptions{file});
    auto session = provider.OpenSession();
    auto& store = static_cast<SqliteStore&>(*session);
    EXPECT_EQ(KeptSums(store.Db()), (Sums{{"01|2024-01-01|01", {2, 130}}}));  // 1.01 + 0.29
    store.Db().Exec("DELETE FROM NOTAFISCAL WHERE NRLANCTONF = '1'");
    EXPECT_EQ(KeptSums(store.Db()), (Sums{{"01|2024-01-01|01", {1, 29}}}));
}

TEST(ServerSchema, VersionSevenDropsTheAuditIndexesAndKeepsTheTrailAndItsFilters) {
    TempDir dir;
    std::string file = dir.File("v6.db");
    {
        SqliteDb db(file);
        for (int v = 0; v < 6; ++v) ApplyMigration(db, v);
        ASSERT_EQ(db.QueryInt("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AUDITORIA'"), 2);
        db.Exec(
            "INSERT INTO AUDITORIA (DTEVENTO, NMUSUARIO, DSENDERECO, DSACAO, CDEMPRESA, DTREFRECEITABR) VALUES "
            "('2024-01-01T10:00:00Z', 'ana', 'a', 'mes_alterado', '01', '2024-01-01'),"
            "('2024-01-01T10:01:00Z', 'rui', 'b', 'mes_alterado', '02', '2024-02-01'),"
            "('2024-01-01T10:02:00Z', 'ana', 'c', 'mes_alterado', '02', '2024-03-01')");
    }
    SqliteStoreProvider provider(SqliteOptions{file});
    auto session = provider.OpenSession();
    auto& store = static_cast<SqliteStore&>(*session);
    EXPECT_EQ(SchemaVersion(store.Db()), kSchemaVersion);
    EXPECT_EQ(store.Db().QueryInt("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AUDITORIA'"),
              0);
    auto addresses = [&](AuditFilter f) {
        std::string out;
        for (const auto& e : store.ListAudit(f)) out += e.actor.address;
        return out;
    };
    AuditFilter all, byCompany, byUser, byMonths;
    byCompany.company = "02";
    byUser.user = "ana";
    byMonths.from = test::YM(2024, 2);
    byMonths.to = test::YM(2024, 2);
    EXPECT_EQ(addresses(all), "abc");
    EXPECT_EQ(addresses(byCompany), "bc");
    EXPECT_EQ(addresses(byUser), "ac");
    EXPECT_EQ(addresses(byMonths), "b");
}

// The pages (WAL frames) each commit of the connection wrote.
int CountFrames(void* frames, sqlite3*, const char*, int inWal) {
    auto& v = *static_cast<std::vector<int>*>(frames);
    v.push_back(inWal);
    return SQLITE_OK;
}

TEST(ServerChangeCost, ACommittedChangeWritesOnlyItsMonthsPageAndItsAuditEntrysPage) {
    // A change's commit waits for the disk to take its pages: an index more
    // on the trail, or a write more per change, shows here as a page more.
    TempDir dir;
    SqliteStoreProvider provider(SqliteOptions{dir.File("cost.db")});
    auto session = provider.OpenSession();
    auto& store = static_cast<SqliteStore&>(*session);
    test::SeedRegisters(store);
    for (int m = 1; m <= 12; ++m) store.InsertMonth(test::Month(test::YM(2024, m), "P", 100, 0, 100, 0, "M"));
    const std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    rpc::Dispatcher dispatcher(modules, store);
    std::vector<double> compose(13, 100);
    auto change = [&](int id, int month) {
        ChangePacket d = test::MonthDelta();
        double now = compose[static_cast<std::size_t>(month)] + 1;
        d.modified = {{test::MonthPacketRow(test::Month(test::YM(2024, month), "P",
                                                        compose[static_cast<std::size_t>(month)], 0,
                                                        compose[static_cast<std::size_t>(month)], 0, "M")),
                       test::MonthPacketRow(test::Month(test::YM(2024, month), "P", now, 0, now, 0, "M"))}};
        compose[static_cast<std::size_t>(month)] = now;
        return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "HLV30512.rdmReceitaBruta.SetReceitaBruta"},
                              {"params", {ChangePacketToJson(d)}}}
            .dump();
    };
    struct Case {
        const char* name;
        std::vector<int> months;  // one change each, committed as one group
    };
    const Case cases[] = {{"one change", {3}}, {"one change again", {3}}, {"a group of three", {1, 7, 12}}};
    std::size_t audited = 0;
    for (const Case& c : cases) {
        store.Db().Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // an empty WAL: its frames are this commit's
        std::vector<int> frames;
        sqlite3_wal_hook(store.Db().Handle(), CountFrames, &frames);
        std::vector<std::string> lines;
        for (int m : c.months) lines.push_back(change(static_cast<int>(lines.size()) + 1, m));
        std::vector<rpc::CallContext> ctx(lines.size());
        std::vector<rpc::WriteCall> calls;
        for (std::size_t i = 0; i < lines.size(); ++i) calls.push_back({lines[i], &ctx[i]});
        dispatcher.HandleWrites(calls);
        sqlite3_wal_hook(store.Db().Handle(), nullptr, nullptr);
        for (const auto& call : calls)
            ASSERT_NE(call.answer.value_or("").find("\"ok\":true"), std::string::npos) << c.name << ": "
                                                                                       << call.answer.value_or("-");
        EXPECT_EQ(frames, std::vector<int>{2}) << c.name << ": one commit of two pages, the months' and the trail's";
        audited += c.months.size();
        EXPECT_EQ(store.ListAudit(AuditFilter{}).size(), audited) << c.name;
    }
}

TEST(ServerStoreStart, CreatesTheDatabaseAndItsFoldersForTheOwnerOnly) {
    TempDir dir;
    fs::path file = dir.path / "new" / "deeper" / "receita-bruta.db";
    SqliteStoreProvider provider(SqliteOptions{file.string()});
    auto store = provider.OpenSession();
    store->Transaction(TxKind::Write, [&] { store->InsertCompany({"01", "A"}); });
    auto mode = [](const fs::path& p) { return fs::status(p).permissions(); };
    for (const fs::path& folder : {dir.path / "new", dir.path / "new" / "deeper"}) {
        EXPECT_EQ(mode(folder) & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << folder;
        EXPECT_EQ(mode(folder) & fs::perms::owner_all, fs::perms::owner_all) << folder;
    }
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        fs::path p = file.string() + suffix;
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_EQ(mode(p) & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << p;
    }
    // An existing folder keeps its mode.
    EXPECT_NE(mode(dir.path) & fs::perms::others_read, fs::perms::none);
}

TEST(ServerStoreStart, RefusesADamagedDatabase) {
    TempDir dir;
    std::string file = dir.File("damaged.db");
    {
        SqliteStoreProvider provider(SqliteOptions{file});
        auto store = provider.OpenSession();
        test::SeedRegisters(*store);
    }
    test::DamageTable(file, "TIPOOPERAC");
    try {
        SqliteStoreProvider provider(SqliteOptions{file});
        FAIL() << "started on a damaged database";
    } catch (const StoreFailure& e) {
        EXPECT_EQ(e.Fault(), StoreFault::Damaged);
        EXPECT_NE(std::string(e.what()).find("está danificado (quick_check: "), std::string::npos) << e.what();
    }
}

// A file that is not a database at all: refused as damaged, in Portuguese,
// naming no program (the server and hlv-admin each say what they did not do).
TEST(ServerStoreStart, RefusesAFileThatIsNoDatabase) {
    TempDir dir;
    const std::string file = dir.File("notes.txt");
    std::ofstream(file) << std::string(8192, 'x');
    try {
        SqliteStoreProvider provider(SqliteOptions{file});
        FAIL() << "started on a text file";
    } catch (const StoreFailure& e) {
        EXPECT_EQ(e.Fault(), StoreFault::Damaged);
        const std::string said = e.what();
        EXPECT_EQ(said.rfind("o banco de dados '" + file + "' está danificado ou não é um banco de dados do SQLite (", 0),
                  0u)
            << said;
        EXPECT_EQ(said.find("servidor"), std::string::npos) << said;
    }
}

TEST(ServerSchema, RefusesADatabaseOfANewerServer) {
    TempDir dir;
    std::string file = dir.File("new.db");
    {
        SqliteDb db(file);
        db.Exec("PRAGMA user_version = 99");
    }
    try {
        SqliteStoreProvider provider(SqliteOptions{file});
        FAIL() << "opened a newer database";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("mais nova que a deste servidor"), std::string::npos) << e.what();
    }
}

TEST(ServerStoreTransaction, ARefusedWorkLeavesNothingBehind) {
    auto store = test::MemoryStore();
    EXPECT_THROW(store->Transaction(TxKind::Write,
                                    [&] {
                                        store->InsertCompany({"05", "NOVA"});
                                        throw std::runtime_error("refused");
                                    }),
                 std::runtime_error);
    EXPECT_FALSE(store->FindCompany("05"));
    // The session is usable again.
    store->Transaction(TxKind::Write, [&] { store->InsertCompany({"05", "NOVA"}); });
    EXPECT_TRUE(store->FindCompany("05"));
}

TEST(ServerStoreTransaction, WaitsForAnotherWriterInsteadOfFailing) {
    TempDir dir;
    std::string file = dir.File("busy.db");
    SqliteOptions opt{file, std::chrono::milliseconds(20), 50};
    SqliteStoreProvider provider(opt);
    auto store = provider.OpenSession();

    SqliteDb other(file);
    other.Exec("BEGIN IMMEDIATE");
    other.Exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('07','OUTRO PROGRAMA')");

    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        other.Exec("COMMIT");
    });
    // Longer than one busy timeout: only the retries can carry it through.
    EXPECT_NO_THROW(store->Transaction(TxKind::Write, [&] { store->InsertCompany({"08", "SERVIDOR"}); }));
    release.join();
    EXPECT_TRUE(store->FindCompany("07"));
    EXPECT_TRUE(store->FindCompany("08"));
}

TEST(ServerStoreTransaction, GivesUpWithStoreBusyWhenTheLockStays) {
    TempDir dir;
    std::string file = dir.File("stuck.db");
    SqliteOptions opt{file, std::chrono::milliseconds(5), 2};
    SqliteStoreProvider provider(opt);
    auto store = provider.OpenSession();
    SqliteDb other(file);
    other.Exec("BEGIN IMMEDIATE");
    EXPECT_THROW(store->Transaction(TxKind::Write, [&] { store->InsertCompany({"08", "X"}); }), StoreBusy);
    other.Exec("ROLLBACK");
}

TEST(ServerStoreTransaction, ReadersAreNotBlockedByAWriterInWal) {
    TempDir dir;
    std::string file = dir.File("wal.db");
    SqliteStoreProvider provider(SqliteOptions{file, std::chrono::milliseconds(5), 0});
    auto store = provider.OpenSession();
    store->Transaction(TxKind::Write, [&] { store->InsertCompany({"01", "A"}); });
    SqliteDb writer(file);
    writer.Exec("BEGIN IMMEDIATE");
    writer.Exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('02','B')");
    std::vector<Company> seen;
    EXPECT_NO_THROW(store->Transaction(TxKind::Read, [&] { seen = store->ListCompanies(); }));
    EXPECT_EQ(seen.size(), 1u);  // the uncommitted company is not seen
    writer.Exec("COMMIT");
}

// ---- the stamp of kept answers

// The first bytes of a database's -shm file, as SQLite left them.
std::vector<unsigned char> ShmHeader(const std::string& db) {
    std::ifstream in(db + "-shm", std::ios::binary);
    std::vector<unsigned char> out(136);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    EXPECT_EQ(in.gcount(), 136);
    return out;
}

void BumpMarch(const std::string& db) {
    SqliteDb(db).Exec("UPDATE RECEITABRUTA SET VRRECEITABR = VRRECEITABR + 1 WHERE DTREFRECEITABR = '2024-03-01'");
}

struct Seeded {
    TempDir dir;
    std::string db = dir.File("db");
    SqliteStoreProvider provider{SqliteOptions{db}};
    Seeded() {
        auto s = provider.OpenSession();
        s->Transaction(TxKind::Write, [&] {
            test::SeedRegisters(*s);
            s->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        });
    }
};

TEST(ServerStamp, TheWalIndexHeaderCountsOnlyWhenItsTwoCopiesAgreeAndHold) {
    Seeded seeded;
    auto store = seeded.provider.OpenSession();
    auto stamp = store->Stamp();
    auto bytes = ShmHeader(seeded.db);
    auto header = ReadWalIndexHeader(bytes.data(), bytes.data() + 48);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[0], 3007000u);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->shared, *header);
    EXPECT_EQ(stamp->others, 0);

    struct Spoil {
        const char* name;
        std::size_t offset;  // in the first copy; `both` spoils the second the same way
        bool both;
    };
    const Spoil spoils[] = {
        {"a commit rewriting the copies (mxFrame)", 16, false},
        {"a commit rewriting the copies (salt)", 32, false},
        {"not initialised (isInit)", 12, true},
        {"another version", 0, true},
        {"a checksum that fails (nPage)", 20, true},
    };
    for (const auto& spoil : spoils) {
        auto b = bytes;
        b[spoil.offset] = static_cast<unsigned char>(spoil.offset == 12 ? 0 : b[spoil.offset] + 1);
        if (spoil.both) b[48 + spoil.offset] = b[spoil.offset];
        EXPECT_FALSE(ReadWalIndexHeader(b.data(), b.data() + 48)) << spoil.name;
    }
}

TEST(ServerStamp, EveryCommitMovesTheStampAlsoAfterTheLogRestartsAndNothingElseDoes) {
    Seeded seeded;
    auto store = seeded.provider.OpenSession();
    const std::string& db = seeded.db;
    auto checkpoint = [&] { SqliteDb(db).Exec("PRAGMA wal_checkpoint(TRUNCATE)"); };
    struct Step {
        const char* name;
        bool moves;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"nothing", false, [] {}},
        {"a read by another connection", false, [&] { SqliteDb(db).QueryText("SELECT count(*) FROM RECEITABRUTA"); }},
        {"a commit by another connection", true, [&] { BumpMarch(db); }},
        {"a checkpoint, then a commit", true, [&] { checkpoint(); BumpMarch(db); }},
        // The log restarts to just as many frames as before: only the salts tell.
        {"the same again", true, [&] { checkpoint(); BumpMarch(db); }},
        {"a commit by this session", true,
         [&] { store->Transaction(TxKind::Write, [&] { store->InsertMonth(test::Month(test::YM(2024, 5), "C", 1, 0, 1, 0)); }); }},
    };
    for (const auto& step : steps) {
        auto before = store->Stamp();
        step.run();
        auto after = store->Stamp();
        ASSERT_TRUE(before && after) << step.name;
        EXPECT_NE(after->shared, DataStamp{}.shared) << step.name;
        if (step.moves) EXPECT_NE(*after, *before) << step.name;
        else EXPECT_EQ(*after, *before) << step.name;
    }
}

TEST(ServerStamp, WithoutAWalIndexHeaderToTrustTheStampIsSQLitesOwn) {
    // A header whose copies differ, as while a commit rewrites it: this test
    // spoils the second copy in the file itself.
    Seeded seeded;
    auto store = seeded.provider.OpenSession();
    ASSERT_TRUE(store->Stamp());
    {
        int fd = ::open((seeded.db + "-shm").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        unsigned char byte = 0;
        ASSERT_EQ(::pread(fd, &byte, 1, 48 + 16), 1);
        byte = static_cast<unsigned char>(byte + 1);
        ASSERT_EQ(::pwrite(fd, &byte, 1, 48 + 16), 1);
        ::close(fd);
    }
    auto fallback = store->Stamp();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->shared, DataStamp{}.shared);
    EXPECT_GT(fallback->others, 0);
    // It still moves with another connection's commit (which also has SQLite
    // rebuild the header), and the header counts again after it.
    BumpMarch(seeded.db);
    auto after = store->Stamp();
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *fallback);
    EXPECT_NE(after->shared, DataStamp{}.shared);

    // A database not in WAL mode has no header: the stamp is SQLite's and
    // moves with another connection's commit too.
    TempDir dir;
    std::string plainDb = dir.File("plain");
    SqliteStore plain(SqliteOptions{plainDb});
    ASSERT_EQ(plain.Db().QueryText("PRAGMA journal_mode"), "delete");
    plain.Transaction(TxKind::Write, [&] {
        test::SeedRegisters(plain);
        plain.InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
    });
    auto first = plain.Stamp();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->shared, DataStamp{}.shared);
    EXPECT_EQ(plain.Stamp(), first);
    BumpMarch(plainDb);
    plain.Db().QueryText("SELECT count(*) FROM RECEITABRUTA");
    auto moved = plain.Stamp();
    ASSERT_TRUE(moved);
    EXPECT_NE(*moved, *first);
}

}  // namespace
}  // namespace hlv::server
