// Query answers kept in memory by a session (rpc/ResultCache.h): after every
// kind of change, by this server or by anyone else on the same database, a
// query answers what a session that keeps nothing answers, byte for byte;
// what is refused or undone leaves the answers as they were; rights are
// checked on every call; memory stays bounded.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

#include "PgTestSupport.h"
#include "ServerTestSupport.h"
#include "platform/data/PacketJson.h"
#include "server/access/Authenticator.h"
#include "server/access/Password.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/ResultCache.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Line(int id, const std::string& method, json params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "HLV30512.rdmReceitaBruta." + method},
                {"params", std::move(params)}}
        .dump();
}

// March 2024 of company "01", table "00001", typed by hand from `from` to `to`.
std::string Modify(int id, double from, double to) {
    ChangePacket d = test::MonthDelta();
    const char* mark = from == 100 ? "" : "M";  // the seeded value has no mark
    d.modified = {{test::MonthPacketRow(test::Month(test::YM(2024, 3), "C", from, 0, from, 0, mark)),
                   test::MonthPacketRow(test::Month(test::YM(2024, 3), "C", to, 0, to, 0, "M"))}};
    return Line(id, "SetReceitaBruta", {ChangePacketToJson(d)});
}

// A new month of 2024 with a negative amount: refused.
std::string RefusedInsert(int id) {
    ChangePacket d = test::MonthDelta();
    d.inserted = {test::MonthPacketRow(test::Month(test::YM(2024, 7), "P", -5, 0, 0, 0, "M"))};
    return Line(id, "SetReceitaBruta", {ChangePacketToJson(d)});
}

// The queries of the screen over the seeded data, each answered from memory
// on its second call.
std::vector<std::string> Queries() {
    return {Line(1, "GetReceitaBruta", {"01", "2024", "00001"}),
            Line(2, "GetReceitaBruta", {"01", 2024, "00001"}),
            Line(3, "GetVdReceitaBruta", {"01", "2024-03-01", "00001"}),
            Line(4, "GetReceitaByStat", {"01", "2024-01-01", "00001"}),
            Line(5, "ProxReceitaBruta", {"01", "2024-02-01", "00001"}),
            Line(6, "GetSaldoNegativo", {"01", "2024-04-01", "00001"}),
            Line(7, "GetNotasPeriodo", {"01", "2024-03-01", "00001"}),
            Line(8, "GetEmpresa", {"T"}),
            Line(9, "GetTabelaSN", {"01", "T"}),
            Line(10, "GetTipoOper", {"C", "00001"}),
            Line(11, "GetPesqTipoOper", {"T", "T", "C", "S", "00001"}),
            Line(12, "GetRelatorioRBT12", {"01", "00001", "2024-01-01", "2024-06-01"})};
}

// One database of a store kind, on a file (SQLite) or a database of the
// test cluster (PostgreSQL).
class Backend {
public:
    virtual ~Backend() = default;
    virtual IStoreProvider& Provider() = 0;
    // Runs SQL on a connection of its own, outside the server.
    virtual void ExecElsewhere(const std::string& sql) = 0;
};

class SqliteBackend : public Backend {
public:
    SqliteBackend() {
        dir_ = fs::temp_directory_path() / ("hlv-kept-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        provider_ = std::make_unique<SqliteStoreProvider>(SqliteOptions{Path()});
    }
    ~SqliteBackend() override {
        provider_.reset();
        fs::remove_all(dir_);
    }
    IStoreProvider& Provider() override { return *provider_; }
    void ExecElsewhere(const std::string& sql) override { SqliteDb(Path()).Exec(sql); }
    // The same from another process.
    void ExecInAnotherProcess(const std::string& sql) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 1;
            try {
                SqliteDb(Path()).Exec(sql);
                rc = 0;
            } catch (...) {
            }
            ::_exit(rc);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string Path() const { return (dir_ / "db").string(); }

private:
    fs::path dir_;
    std::unique_ptr<SqliteStoreProvider> provider_;
};

class PgBackend : public Backend {
public:
    PgBackend() : provider_(PgOptions{db_.Target()}) {}
    IStoreProvider& Provider() override { return provider_; }
    void ExecElsewhere(const std::string& sql) override { PgConn(db_.Target()).Exec(sql); }

private:
    test::PgTestDb db_;
    PgStoreProvider provider_;
};

// A session that keeps answers (the one under test), one that keeps nothing
// and reads every line with the full parser (what the answers must be), and
// a third for changes, as another worker of the server.
struct Sessions {
    explicit Sessions(Backend& backend, Authenticator& auth = Authenticator::Off())
        : keepingStore(backend.Provider().OpenSession()),
          plainStore(backend.Provider().OpenSession()),
          writerStore(backend.Provider().OpenSession()),
          keeping(modules, *keepingStore, auth),
          plain(modules, *plainStore, auth, rpc::DispatchLimits{.keptAnswerBytes = 0, .readSimpleRequests = false}),
          writer(modules, *writerStore, auth) {}

    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<IStore> keepingStore, plainStore, writerStore;
    rpc::Dispatcher keeping, plain, writer;
    rpc::CallContext keepingCtx{1, "127.0.0.1:1"}, plainCtx{2, "127.0.0.1:2"}, writerCtx{3, "127.0.0.1:3"};

    // The answer of the keeping session, checked against the plain one.
    std::string Ask(const std::string& line) {
        auto kept = keeping.HandleLine(line, keepingCtx);
        auto fresh = plain.HandleLine(line, plainCtx);
        EXPECT_TRUE(kept && fresh) << line;
        EXPECT_EQ(kept, fresh) << line;
        return kept.value_or("");
    }
    std::vector<std::string> AskAll() {
        std::vector<std::string> out;
        for (const auto& q : Queries()) out.push_back(Ask(q));
        return out;
    }
    std::vector<std::optional<std::string>> Group(rpc::Dispatcher& d, const std::vector<std::string>& lines) {
        std::vector<rpc::CallContext> ctx(lines.size(), writerCtx);
        std::vector<rpc::WriteCall> calls;
        for (std::size_t i = 0; i < lines.size(); ++i) calls.push_back(rpc::WriteCall{lines[i], &ctx[i]});
        d.HandleWrites(calls);
        std::vector<std::optional<std::string>> out;
        for (auto& c : calls) out.push_back(c.answer);
        return out;
    }
};

void Seed(IStoreProvider& provider) {
    auto s = provider.OpenSession();
    s->Transaction(TxKind::Write, [&] {
        test::SeedRegisters(*s);
        s->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        s->InsertMonth(test::Month(test::YM(2024, 4), "C", 50, 0, 50, 0));
        test::AddNote(*s, "2024-03-10", "01", 100);
    });
}

// Makes every commit of the connection fail, as a commit the disk refuses.
int RefuseCommit(void*) { return 1; }

sqlite3* Handle(IStore& s) { return dynamic_cast<SqliteStore&>(s).Db().Handle(); }

struct Interleaving {
    const char* name;
    bool sqliteOnly;
    bool changes;  // whether the answers are to change
    std::function<void(Sessions&, Backend&)> change;
};

const char* const kBumpMarch =
    "UPDATE RECEITABRUTA SET VRRECEITABR = VRRECEITABR + 1, VRSALDOCOMPOE = VRSALDOCOMPOE + 1 "
    "WHERE DTREFRECEITABR = '2024-03-01'";

std::vector<Interleaving> Interleavings() {
    auto ok = [](const std::optional<std::string>& a) { return a && a->find("\"ok\":true") != std::string::npos; };
    return {
        {"ChangeThroughTheServerOnAnotherWorker", false, true,
         [ok](Sessions& s, Backend&) { EXPECT_TRUE(ok(s.writer.HandleLine(Modify(20, 100, 120), s.writerCtx))); }},
        {"ChangeThroughTheServerOnTheSameSession", false, true,
         [ok](Sessions& s, Backend&) { EXPECT_TRUE(ok(s.keeping.HandleLine(Modify(20, 100, 120), s.keepingCtx))); }},
        {"ChangesCommittedTogetherOnTheWriteThread", false, true,
         [ok](Sessions& s, Backend&) {
             auto a = s.Group(s.writer, {Modify(20, 100, 120), RefusedInsert(21)});
             EXPECT_TRUE(ok(a[0])) << a[0].value_or("-");
             EXPECT_FALSE(ok(a[1])) << a[1].value_or("-");
         }},
        {"ChangesCommittedTogetherOnTheSameSession", false, true,
         [ok](Sessions& s, Backend&) { EXPECT_TRUE(ok(s.Group(s.keeping, {Modify(20, 100, 120)})[0])); }},
        {"ARefusedChange", false, false,
         [ok](Sessions& s, Backend&) { EXPECT_FALSE(ok(s.keeping.HandleLine(RefusedInsert(20), s.keepingCtx))); }},
        {"ARefusedChangeInAGroupUndoesItsSavepoint", false, false,
         [ok](Sessions& s, Backend&) { EXPECT_FALSE(ok(s.Group(s.keeping, {RefusedInsert(20)})[0])); }},
        {"AGroupWhoseCommitFails", true, false,
         [ok](Sessions& s, Backend&) {
             sqlite3_commit_hook(Handle(*s.writerStore), RefuseCommit, nullptr);
             EXPECT_FALSE(ok(s.Group(s.writer, {Modify(20, 100, 120)})[0]));
             sqlite3_commit_hook(Handle(*s.writerStore), nullptr, nullptr);
         }},
        // A line the network layer took for a change, which reads: it runs
        // inside the group and sees the group's change, which is then undone
        // (and the query run again, as every line of a failed group is).
        {"AQueryInsideAGroupWhoseCommitFails", true, false,
         [ok](Sessions& s, Backend&) {
             sqlite3_commit_hook(Handle(*s.keepingStore), RefuseCommit, nullptr);
             auto a = s.Group(s.keeping, {Modify(20, 100, 120), Queries()[0]});
             sqlite3_commit_hook(Handle(*s.keepingStore), nullptr, nullptr);
             EXPECT_FALSE(ok(a[0]));
             EXPECT_TRUE(ok(a[1]));
         }},
        {"ChangeByAnotherConnection", false, true,
         [](Sessions&, Backend& b) { b.ExecElsewhere(kBumpMarch); }},
        // The checkpoint empties the log; the change after it restarts the log
        // from its first frame, with new salts.
        {"ACheckpointByAnotherConnectionThenAChange", true, true,
         [](Sessions&, Backend& b) {
             b.ExecElsewhere("PRAGMA wal_checkpoint(TRUNCATE)");
             b.ExecElsewhere(kBumpMarch);
         }},
        {"ACheckpointAlone", true, false,
         [](Sessions&, Backend& b) { b.ExecElsewhere("PRAGMA wal_checkpoint(TRUNCATE)"); }},
        {"ChangeByAnotherProcess", true, true,
         [](Sessions&, Backend& b) { dynamic_cast<SqliteBackend&>(b).ExecInAnotherProcess(kBumpMarch); }},
        {"ANewTableByAnotherConnection", false, true,
         [](Sessions&, Backend& b) {
             b.ExecElsewhere("INSERT INTO TABELASN (CDEMPRESA, CDSIMPLESNACIONAL, NMSIMPLESNACIONAL) "
                             "VALUES ('01', '00003', 'ANEXO V')");
         }},
        {"ANoteByAnotherConnection", false, true,
         [](Sessions&, Backend& b) {
             b.ExecElsewhere("INSERT INTO NOTAFISCAL (CDEMPRESA, CDFILIAL, NRLANCTONF, DTLANCTONF, CDTIPOOPER, "
                             "VRTOTALNF) VALUES ('01', '0001', '777', '2024-03-20', '01', 10)");
         }},
    };
}

struct KeptCase {
    std::string store;
    Interleaving step;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.store << " " << c.step.name; }

class KeptAnswers : public ::testing::TestWithParam<KeptCase> {
protected:
    void SetUp() override {
        SetLogSink([](const std::string&) {});
        if (GetParam().store == "postgresql") {
            HLV_SKIP_WITHOUT_POSTGRES();
            backend = std::make_unique<PgBackend>();
        } else {
            backend = std::make_unique<SqliteBackend>();
        }
        Seed(backend->Provider());
    }
    void TearDown() override { SetLogSink({}); }
    std::unique_ptr<Backend> backend;
};

TEST_P(KeptAnswers, AQueryAfterTheStepAnswersWhatTheDatabaseHolds) {
    Sessions s(*backend);
    const auto before = s.AskAll();
    EXPECT_EQ(s.AskAll(), before);  // answered from memory this time
    if (GetParam().store == "sqlite") {
        // The stamp of a WAL database is its WAL-index header.
        auto stamp = s.keepingStore->Stamp();
        ASSERT_TRUE(stamp);
        EXPECT_NE(stamp->shared, DataStamp{}.shared);
    }
    GetParam().step.change(s, *backend);
    const auto after = s.AskAll();
    if (GetParam().step.changes) EXPECT_NE(after, before);
    else EXPECT_EQ(after, before);
    EXPECT_EQ(s.AskAll(), after);
}

std::vector<KeptCase> Cases() {
    std::vector<KeptCase> out;
    for (const auto& step : Interleavings()) {
        out.push_back({"sqlite", step});
        if (!step.sqliteOnly) out.push_back({"postgresql", step});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Steps, KeptAnswers, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeptCase>& p) {
                             return p.param.store + "_" + p.param.step.name;
                         });

// ---- rights: checked on every call, an answer kept or not

class KeptAnswersRights : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        SetLogSink([](const std::string&) {});
        if (GetParam() == "postgresql") {
            HLV_SKIP_WITHOUT_POSTGRES();
            backend = std::make_unique<PgBackend>();
        } else {
            backend = std::make_unique<SqliteBackend>();
        }
        Seed(backend->Provider());
        auto s = backend->Provider().OpenSession();
        s->Transaction(TxKind::Write, [&] {
            s->InsertUser(UserRecord{"maria", HashPassword("senha", LowestPasswordCost()), true});
            s->InsertRight(RightGrant{"maria", Right::Read, "01"});
        });
    }
    void TearDown() override { SetLogSink({}); }

    void LogIn(Sessions& s) {
        const std::string login = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "system.login"},
                                       {"params", {"maria", "senha"}}}.dump();
        for (auto pair : {std::pair{&s.keeping, &s.keepingCtx}, std::pair{&s.plain, &s.plainCtx}})
            ASSERT_NE(pair.first->HandleLine(login, *pair.second)->find("\"authentication\":true"), std::string::npos);
    }
    static bool Refused(const std::string& answer) {
        return answer.find("Você não tem permissão para consultar a empresa \\\"01\\\".") != std::string::npos;
    }

    Authenticator auth{true};
    std::unique_ptr<Backend> backend;
};

TEST_P(KeptAnswersRights, ARevokedRightRefusesTheKeptAnswerAndAGrantedOneServesIt) {
    Sessions s(*backend, auth);
    LogIn(s);
    const std::string year = Queries()[0];
    const std::string before = s.Ask(year);
    ASSERT_FALSE(Refused(before)) << before;
    EXPECT_EQ(s.Ask(year), before);

    backend->ExecElsewhere("DELETE FROM DIREITO WHERE NMUSUARIO = 'maria'");
    EXPECT_TRUE(Refused(s.Ask(year)));
    EXPECT_TRUE(Refused(s.Ask(year)));
    // The list of companies shows only those the user may read.
    EXPECT_EQ(s.Ask(Queries()[7]).find("\"01\""), std::string::npos);

    backend->ExecElsewhere("INSERT INTO DIREITO (NMUSUARIO, IDDIREITO, CDESCOPO) VALUES ('maria', 'ler', '*')");
    EXPECT_EQ(s.Ask(year), before);
    EXPECT_NE(s.Ask(Queries()[7]).find("\"01\""), std::string::npos);

    // A user made inactive loses every right.
    backend->ExecElsewhere("UPDATE USUARIO SET IDATIVO = 'N' WHERE NMUSUARIO = 'maria'");
    EXPECT_TRUE(Refused(s.Ask(year)));
}

// Two users on one session: the list of companies is each one's own.
TEST_P(KeptAnswersRights, TheListOfCompaniesIsKeptForEachUser) {
    auto s0 = backend->Provider().OpenSession();
    s0->Transaction(TxKind::Write, [&] {
        s0->InsertUser(UserRecord{"joao", HashPassword("senha", LowestPasswordCost()), true});
        s0->InsertRight(RightGrant{"joao", Right::Read, "02"});
    });
    Sessions s(*backend, auth);
    LogIn(s);
    const std::string companies = Queries()[7];
    const std::string maria = s.Ask(companies);
    rpc::CallContext joao{5, "127.0.0.1:5"}, joaoPlain{6, "127.0.0.1:6"};
    const std::string login = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "system.login"},
                                   {"params", {"joao", "senha"}}}.dump();
    s.keeping.HandleLine(login, joao);
    s.plain.HandleLine(login, joaoPlain);
    const auto kept = s.keeping.HandleLine(companies, joao);
    EXPECT_EQ(kept, s.plain.HandleLine(companies, joaoPlain));
    EXPECT_NE(kept, maria);
    EXPECT_EQ(s.keeping.HandleLine(companies, s.keepingCtx), maria);
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptAnswersRights, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// ---- the bounds

RemoteMethod TextMethod() {
    RemoteMethod m{"Q", {ArgKind::Text}, [](CallEnv&, const CallArgs&) { return MethodResult{}; }};
    m.guard = [](CallEnv&, const CallArgs&) {};
    return m;
}

TEST(ResultCache, KeepsTheMostRecentlyUsedWithinItsBoundsAndForgetsAllAtAnotherStamp) {
    const RemoteMethod m = TextMethod();
    const std::string answer(1000, 'x');
    const std::size_t bound = 16 * 1024;
    rpc::ResultCache cache(bound, 40);
    cache.Observe(DataStamp{1, 1});
    auto key = [&](int i) { return cache.KeyOf(m, CallArgs({std::string("k") + std::to_string(i)}), ""); };
    for (int i = 0; i < 30; ++i) cache.Put(key(i), answer + std::to_string(i));
    EXPECT_LE(cache.Bytes(), bound);
    EXPECT_LT(cache.Entries(), 30u);  // the bytes bound is reached first
    EXPECT_EQ(cache.Find(key(0)), nullptr);
    ASSERT_NE(cache.Find(key(29)), nullptr);
    EXPECT_EQ(*cache.Find(key(29)), answer + "29");
    // The oldest one kept, used again, outlives the next ones evicted.
    int oldest = 0;
    while (!cache.Find(key(oldest))) ++oldest;
    for (int i = 30; i < 33; ++i) cache.Put(key(i), answer + std::to_string(i));
    ASSERT_NE(cache.Find(key(oldest)), nullptr);
    EXPECT_EQ(*cache.Find(key(oldest)), answer + std::to_string(oldest));
    EXPECT_EQ(cache.Find(key(oldest + 1)), nullptr);

    // The entry count bound.
    rpc::ResultCache few(bound, 3);
    few.Observe(DataStamp{1, 1});
    auto fewKey = [&](int i) { return few.KeyOf(m, CallArgs({std::to_string(i)}), ""); };
    for (int i = 0; i < 5; ++i) few.Put(fewKey(i), "a");
    EXPECT_EQ(few.Entries(), 3u);
    EXPECT_EQ(few.Find(fewKey(1)), nullptr);
    EXPECT_NE(few.Find(fewKey(2)), nullptr);

    // Too large for the bound: not kept.
    few.Put(fewKey(9), std::string(bound, 'y'));
    EXPECT_EQ(few.Find(fewKey(9)), nullptr);

    few.Observe(DataStamp{1, 1});
    EXPECT_NE(few.Find(fewKey(2)), nullptr);
    few.Observe(DataStamp{1, 2});
    EXPECT_EQ(few.Entries(), 0u);
    EXPECT_EQ(few.Find(fewKey(2)), nullptr);
}

TEST(ResultCache, KeysTellArgumentsApart) {
    RemoteMethod two{"Q", {ArgKind::Text, ArgKind::Text}, [](CallEnv&, const CallArgs&) { return MethodResult{}; }};
    two.guard = [](CallEnv&, const CallArgs&) {};
    rpc::ResultCache cache;
    cache.Observe(DataStamp{0, 0});
    cache.Put(cache.KeyOf(two, CallArgs({std::string("ab"), std::string("c")}), ""), "first");
    EXPECT_EQ(cache.Find(cache.KeyOf(two, CallArgs({std::string("a"), std::string("bc")}), "")), nullptr);
    EXPECT_NE(cache.Find(cache.KeyOf(two, CallArgs({std::string("ab"), std::string("c")}), "")), nullptr);
    // Only a method kept per user has the user in its key.
    EXPECT_NE(cache.Find(cache.KeyOf(two, CallArgs({std::string("ab"), std::string("c")}), "maria")), nullptr);
    two.keptPerUser = true;
    EXPECT_EQ(cache.Find(cache.KeyOf(two, CallArgs({std::string("ab"), std::string("c")}), "maria")), nullptr);
}

// Many more years than a small bound holds: each answer is still the database's.
TEST(KeptAnswersBound, AnswersPastTheBoundAreAskedOfTheDatabaseAgain) {
    SetLogSink([](const std::string&) {});
    SqliteBackend backend;
    Seed(backend.Provider());
    Sessions s(backend);
    rpc::Dispatcher small(s.modules, *s.keepingStore, Authenticator::Off(),
                          rpc::DispatchLimits{.keptAnswerBytes = 8 * 1024});
    for (int round = 0; round < 2; ++round)
        for (int year = 2020; year < 2060; ++year) {
            const std::string line = Line(year, "GetReceitaBruta", {"01", std::to_string(year), "00001"});
            EXPECT_EQ(small.HandleLine(line, s.keepingCtx), s.plain.HandleLine(line, s.plainCtx)) << line;
        }
    SetLogSink({});
}

}  // namespace
}  // namespace hlv::server
