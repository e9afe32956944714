// The TCP server in-process: request lines and their limit, order of
// answers, connection limits, idle timeout, clean stop, and two users
// changing the same month.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/LoopbackLines.h"
#include "ServerTestSupport.h"
#include "server/base/Log.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ImportModule.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using hlv::test::LineConnection;

std::string Request(int id, const std::string& method, json params = json::array()) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump();
}

std::string M(const char* m) { return std::string("HLV30512.rdmReceitaBruta.") + m; }

json Answer(LineConnection& c) {
    auto line = c.ReadLine();
    if (!line) throw std::runtime_error("no answer");
    return json::parse(*line);
}

class ServerTcp : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        dir = fs::temp_directory_path() / ("hlv-tcp-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        provider = std::make_unique<SqliteStoreProvider>(SqliteOptions{(dir / "db").string()});
        auto s = provider->OpenSession();
        s->Transaction(TxKind::Write, [&] {
            test::SeedRegisters(*s);
            s->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        });
    }
    void TearDown() override {
        server.reset();
        SetLogSink({});
        fs::remove_all(dir);
    }

    void StartServer(ServerConfig config) {
        config.address = "127.0.0.1";
        config.port = 0;
        server = std::make_unique<TcpServer>(
            config, [this] { return std::make_unique<RpcSession>(modules, provider->OpenSession()); });
        server->Start();
    }
    int Port() const { return server->Port(); }

    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<SqliteStoreProvider> provider;
    std::unique_ptr<TcpServer> server;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(ServerTcp, AnswersPipelinedRequestsInOrder) {
    StartServer({});
    LineConnection c(Port());
    std::string burst;
    for (int i = 1; i <= 20; ++i) burst += Request(i, M("GetEmpresa"), {i % 2 ? "01" : "02"}) + "\r\n";
    c.SendRaw(burst);
    for (int i = 1; i <= 20; ++i) {
        json a = Answer(c);
        EXPECT_EQ(a["id"], i);
        EXPECT_EQ(a["result"]["data"]["rows"][0][0], i % 2 ? "01" : "02");
    }
}

TEST_F(ServerTcp, BlankLinesAreSkippedAndALastLineWithoutNewlineIsAnswered) {
    StartServer({});
    LineConnection c(Port());
    c.SendRaw("\n  \r\n" + Request(5, "system.listModules"));
    c.ShutdownWrite();
    EXPECT_EQ(Answer(c)["id"], 5);
    EXPECT_TRUE(c.ClosedByPeer());
}

TEST_F(ServerTcp, OversizedLineIsRefusedAndOnlyThatConnectionClosed) {
    ServerConfig config;
    config.maxLineBytes = 1024;
    StartServer(config);
    LineConnection other(Port());
    other.SendLine(Request(1, "system.listModules"));
    EXPECT_EQ(Answer(other)["id"], 1);

    // A line of exactly the limit is still a request.
    LineConnection exact(Port());
    std::string req = Request(2, M("GetEmpresa"), {"01"});
    req.insert(req.size() - 1, std::string(1024 - req.size(), ' '));
    ASSERT_EQ(req.size(), 1024u);
    exact.SendLine(req);
    EXPECT_EQ(Answer(exact)["id"], 2);

    LineConnection big(Port());
    big.SendLine(Request(3, "system.listModules"));  // answered before the long line
    big.SendRaw(std::string(5000, 'x'));
    EXPECT_EQ(Answer(big)["id"], 3);
    json refusal = Answer(big);
    EXPECT_EQ(refusal["error"]["code"], -32600);
    EXPECT_TRUE(refusal["id"].is_null());
    EXPECT_TRUE(big.ClosedByPeer());
    EXPECT_TRUE(Logged("longer than 1024 bytes"));

    other.SendLine(Request(4, "system.listModules"));
    EXPECT_EQ(Answer(other)["id"], 4);
    exact.SendLine(Request(5, "system.listModules"));
    EXPECT_EQ(Answer(exact)["id"], 5);
}

TEST_F(ServerTcp, LongLineWithItsNewlineInTheSameChunkIsRefusedToo) {
    ServerConfig config;
    config.maxLineBytes = 1024;
    StartServer(config);
    LineConnection big(Port());
    big.SendRaw(std::string(1500, ' ') + "\n" + Request(1, "system.listModules") + "\n");
    EXPECT_EQ(Answer(big)["error"]["code"], -32600);
    EXPECT_TRUE(big.ClosedByPeer());
}

TEST_F(ServerTcp, ConnectionsBeyondTheLimitAreRefused) {
    ServerConfig config;
    config.maxConnections = 2;
    StartServer(config);
    auto a = std::make_unique<LineConnection>(Port());
    LineConnection b(Port());
    a->SendLine(Request(1, "system.listModules"));
    b.SendLine(Request(1, "system.listModules"));
    EXPECT_EQ(Answer(*a)["id"], 1);
    EXPECT_EQ(Answer(b)["id"], 1);

    LineConnection c(Port());
    c.SendLine(Request(1, "system.listModules"));
    json refused = Answer(c);
    EXPECT_EQ(refused["error"]["code"], -32000);
    EXPECT_TRUE(c.ClosedByPeer());

    a.reset();  // a place becomes free
    for (int attempt = 0; attempt < 100; ++attempt) {
        LineConnection d(Port());
        d.SendLine(Request(2, "system.listModules"));
        json r = Answer(d);
        if (r.contains("result")) {
            SUCCEED();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "no place after a connection closed";
}

TEST_F(ServerTcp, IdleConnectionsAreClosed) {
    ServerConfig config;
    config.idleTimeout = std::chrono::seconds(1);
    StartServer(config);
    LineConnection c(Port());
    c.SendLine(Request(1, "system.listModules"));
    EXPECT_EQ(Answer(c)["id"], 1);
    EXPECT_TRUE(c.ClosedByPeer(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(Logged("idle timeout"));
}

TEST_F(ServerTcp, SecondOfTwoClientsChangingTheSameMonthIsRefused) {
    StartServer({});
    LineConnection a(Port());
    LineConnection b(Port());
    a.SendLine(Request(1, M("GetReceitaBruta"), {"01", "2024", "00001"}));
    b.SendLine(Request(1, M("GetReceitaBruta"), {"01", "2024", "00001"}));
    json loadedA = Answer(a)["result"]["data"];
    json loadedB = Answer(b)["result"]["data"];
    ASSERT_EQ(loadedA, loadedB);
    json row = loadedA["rows"][0];

    // A change as the screen makes it: the amount, the total worked out again, the manual mark.
    auto change = [&](std::vector<std::pair<int, json>> edits) {
        json now = row;
        for (auto& [col, value] : edits) now[col] = value;
        return json{{"columns", loadedA["columns"]},
                    {"inserted", json::array()},
                    {"deleted", json::array()},
                    {"modified", json::array({{{"old", row}, {"new", now}}})}};
    };
    a.SendLine(Request(2, M("SetReceitaBruta"), {change({{4, 250.0}, {2, 250.0}, {7, "M"}})}));  // VRSALDOCOMPOE
    EXPECT_EQ(Answer(a)["result"]["ok"], true);
    b.SendLine(Request(2, M("SetReceitaBruta"), {change({{5, 10.0}, {2, 90.0}, {7, "M"}})}));  // VRSALDODEDUZ
    json refused = Answer(b)["result"];
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["message"].get<std::string>().find("03/2024"), std::string::npos);
    EXPECT_NE(refused["message"].get<std::string>().find("outro usuário"), std::string::npos);

    b.SendLine(Request(3, M("GetVdReceitaBruta"), {"01", "2024-03-01", "00001"}));
    json now = Answer(b)["result"]["data"]["rows"][0];
    EXPECT_EQ(now[6], 250.0);  // VRSALDOCOMPOE as the first client left it
    EXPECT_EQ(now[5], 0.0);    // VRSALDODEDUZ untouched
}

TEST_F(ServerTcp, ManyClientsAtOnce) {
    ServerConfig config;
    config.workers = 4;
    StartServer(config);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            LineConnection c(Port());
            for (int i = 0; i < 20; ++i) {
                if (t % 4 == 0) c.SendLine(Request(i, M("CalculaReceitaBruta"), {"01", "2024-01-01", "00001"}));
                else c.SendLine(Request(i, M("GetReceitaBruta"), {"01", "2024", "00001"}));
                json a = Answer(c);
                if (a["id"] == i && a["result"]["ok"] == true) ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 16 * 20);
}

// A session that holds its call until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
};

class GatedSession : public IRequestSession {
public:
    GatedSession(Gate& g, LinePlace place) : g_(g), place_(place) {}
    std::optional<std::string> Handle(std::string_view, rpc::CallContext&) override {
        std::unique_lock<std::mutex> lock(g_.m);
        g_.entered = true;
        g_.cv.notify_all();
        g_.cv.wait(lock, [&] { return g_.open; });
        return std::string(R"({"jsonrpc":"2.0","id":1,"result":"finished"})");
    }
    LinePlace PlaceOf(std::string_view) const override { return place_; }

private:
    Gate& g_;
    LinePlace place_;
};

// The call under way runs on a long-call worker, or on its event loop (the
// waiting connection then on the other loop).
class ServerTcpStop : public ServerTcp, public ::testing::WithParamInterface<LinePlace> {};

TEST_P(ServerTcpStop, StopLetsTheCallUnderWayFinishAndAnswer) {
    Gate gate;
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    config.workers = GetParam() == LinePlace::Loop ? 2 : 1;
    server = std::make_unique<TcpServer>(config, [&] { return std::make_unique<GatedSession>(gate, GetParam()); });
    server->Start();
    LineConnection busy(server->Port());
    LineConnection idle(server->Port());
    busy.SendLine("anything");
    {
        std::unique_lock<std::mutex> lock(gate.m);
        gate.cv.wait(lock, [&] { return gate.entered; });
    }
    server->Stop();
    EXPECT_TRUE(idle.ClosedByPeer());  // a waiting connection closes at once
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    auto answer = busy.ReadLine();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("finished"), std::string::npos);
    EXPECT_TRUE(busy.ClosedByPeer());
    server->Wait();
    EXPECT_THROW(LineConnection late(server->Port()), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Places, ServerTcpStop,
                         ::testing::Values(LinePlace::LongCall, LinePlace::Write, LinePlace::Loop));

TEST_F(ServerTcp, ARequestLineMustBeCompleteWithinTheLineTimeout) {
    ServerConfig config;
    config.lineTimeout = std::chrono::seconds(1);
    StartServer(config);
    LineConnection slow(Port());
    LineConnection other(Port());
    // Every byte restarts the idle timer, but the line's deadline runs from its first byte.
    std::string req = Request(1, "system.listModules");
    std::optional<std::string> refusal;
    for (std::size_t i = 0; i < req.size() && !refusal; ++i) {
        slow.SendRaw(req.substr(i, 1));
        refusal = slow.ReadLine(std::chrono::milliseconds(150));
        other.SendLine(Request(static_cast<int>(i), "system.listModules"));
        EXPECT_EQ(Answer(other)["id"], i);
    }
    ASSERT_TRUE(refusal) << "a line trickled in for " << req.size() * 150 << " ms was never refused";
    json r = json::parse(*refusal);
    EXPECT_EQ(r["error"]["code"], -32600);
    EXPECT_NE(r["error"]["message"].get<std::string>().find("not completed within 1 s"), std::string::npos);
    EXPECT_TRUE(slow.ClosedByPeer());
    EXPECT_TRUE(Logged("refused: Invalid Request: request line not completed within 1 s"));
}

TEST_F(ServerTcp, UnfinishedLinesOfAllConnectionsShareOneMemoryBound) {
    ServerConfig config;
    config.maxPendingBytes = 64 * 1024;
    // One loop: its reads come one after the other, so exactly one of two
    // connections passes the bound (on two loops both may, at the same moment).
    config.workers = 1;
    StartServer(config);
    // A request padded to 40 KiB: two of them unfinished at once pass the bound.
    std::string req = Request(1, "system.listModules");
    req.insert(req.size() - 1, std::string(40 * 1024, ' '));
    LineConnection first(Port());
    LineConnection second(Port());
    first.SendRaw(req);
    second.SendRaw(req);
    // The read that passes the bound refuses its connection and gives its
    // bytes back; the other connection keeps its line.
    std::optional<std::string> refusal;
    LineConnection* refused = nullptr;
    for (int i = 0; i < 100 && !refusal; ++i) {
        for (LineConnection* c : {&first, &second}) {
            if (!refusal && (refusal = c->ReadLine(std::chrono::milliseconds(50)))) refused = c;
        }
    }
    ASSERT_TRUE(refusal) << "80 KiB of unfinished lines held under a bound of 64 KiB";
    json r = json::parse(*refusal);
    EXPECT_EQ(r["error"]["code"], -32000);
    EXPECT_NE(r["error"]["message"].get<std::string>().find("unfinished request data"), std::string::npos);
    EXPECT_TRUE(refused->ClosedByPeer());
    LineConnection& kept = refused == &first ? second : first;
    kept.SendRaw("\n");
    EXPECT_EQ(Answer(kept)["id"], 1);
    // Every byte was given back: another such line fits now.
    LineConnection third(Port());
    third.SendLine(req);
    EXPECT_EQ(Answer(third)["id"], 1);
}

// Batches run on the long-call workers; this session holds them until told.
class GatedBatchSession : public RpcSession {
public:
    GatedBatchSession(const std::vector<RemoteModule>& modules, std::unique_ptr<IStore> store, Gate& gate)
        : RpcSession(modules, std::move(store)), g_(gate) {}
    std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) override {
        if (line.front() == '[') {
            std::unique_lock<std::mutex> lock(g_.m);
            g_.entered = true;
            g_.cv.notify_all();
            g_.cv.wait(lock, [&] { return g_.open; });
        }
        return RpcSession::Handle(line, ctx);
    }

private:
    Gate& g_;
};

TEST_F(ServerTcp, ABatchUnderWayDoesNotHoldOtherConnectionsOfItsLoop) {
    Gate gate;
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    config.workers = 1;  // both connections on the same loop
    server = std::make_unique<TcpServer>(
        config, [&] { return std::make_unique<GatedBatchSession>(modules, provider->OpenSession(), gate); });
    server->Start();
    LineConnection batcher(Port());
    LineConnection other(Port());
    batcher.SendLine("[" + Request(1, M("GetEmpresa"), {"01"}) + "," + Request(2, M("GetEmpresa"), {"02"}) + "]");
    {
        std::unique_lock<std::mutex> lock(gate.m);
        gate.cv.wait(lock, [&] { return gate.entered; });
    }
    for (int i = 1; i <= 5; ++i) {
        other.SendLine(Request(i, M("GetEmpresa"), {"01"}));
        EXPECT_EQ(Answer(other)["id"], i);
    }
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    json batch = Answer(batcher);
    ASSERT_TRUE(batch.is_array());
    EXPECT_EQ(batch.size(), 2u);
}

// Records the context object each line is handed with.
class ContextRecorder : public IRequestSession {
public:
    struct Seen {
        std::uint64_t connection;
        const rpc::CallContext* object;
    };
    ContextRecorder(std::mutex& m, std::vector<Seen>& seen) : m_(m), seen_(seen) {}
    std::optional<std::string> Handle(std::string_view, rpc::CallContext& ctx) override {
        std::lock_guard<std::mutex> lock(m_);
        seen_.push_back({ctx.connection, &ctx});
        return std::string(R"({"jsonrpc":"2.0","id":1,"result":null})");
    }

private:
    std::mutex& m_;
    std::vector<Seen>& seen_;
};

TEST_F(ServerTcp, EveryLineOfAConnectionGetsTheSameContext) {
    std::mutex m;
    std::vector<ContextRecorder::Seen> seen;
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    server = std::make_unique<TcpServer>(config, [&] { return std::make_unique<ContextRecorder>(m, seen); });
    server->Start();
    LineConnection a(Port());
    LineConnection b(Port());
    for (int i = 0; i < 3; ++i) {
        a.SendLine("a");
        ASSERT_TRUE(a.ReadLine());
        b.SendLine("b");
        ASSERT_TRUE(b.ReadLine());
    }
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 6u);
    for (std::size_t i = 2; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].connection, seen[i - 2].connection);
        EXPECT_EQ(seen[i].object, seen[i - 2].object);
    }
    EXPECT_NE(seen[0].connection, seen[1].connection);
    EXPECT_NE(seen[0].object, seen[1].object);
}

TEST(RpcSessionPlace, ChangesAndBatchesRunOffTheLoop) {
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule(), MakeImportModule()};
    auto store = SqliteStoreProvider(SqliteOptions{":memory:"}).OpenSession();
    RpcSession session(modules, std::move(store));
    struct Case {
        const char* line;
        LinePlace place;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"HLV30512.rdmReceitaBruta.GetEmpresa","params":["T"]})", LinePlace::Loop},
        {R"({"jsonrpc":"2.0","id":1,"method":"HLV30512.rdmReceitaBruta.SetReceitaBruta","params":[{}]})",
         LinePlace::Write},
        {R"({"method" : "HLV30512.rdmReceitaBruta.CalculaReceitaBruta","params":[]})", LinePlace::Write},
        {R"({"method":"HLV30512.rdmReceitaBruta.BloqueiaReceita"})", LinePlace::Write},
        {R"({"method":"HLV30512.rdmReceitaBruta.SetTipoOper"})", LinePlace::Write},
        {R"({"method":"HLV30512.rdmImportaNFe.SetCfopTipoOper","params":["01","5102","01"]})", LinePlace::Write},
        {R"({"method":"HLV30512.rdmImportaNFe.GetCfopTipoOper","params":["01"]})", LinePlace::Loop},
        // Its files are read before it writes: a long call with its own transaction, never in a group.
        {R"({"method":"HLV30512.rdmImportaNFe.ImportaNFe","params":[{}]})", LinePlace::LongCall},
        {R"(  [{"method":"system.listModules"}])", LinePlace::LongCall},
        {R"({"method":"system.listModules"})", LinePlace::Loop},
        {R"({"method":"system.login","params":["maria","x"]})", LinePlace::LongCall},  // a slow hash on purpose
        {R"({"method":"system.readAudit","params":["","","",""]})", LinePlace::LongCall},
        {R"({"method":"HLV30512.rdmReceitaBruta.Nothing"})", LinePlace::Loop},
        {R"({"method":"HLV30512.rdmReceitaBruta.Set\u0052eceitaBruta"})", LinePlace::Loop},  // read by the dispatcher
        {R"(not json at all)", LinePlace::Loop},
    };
    for (const Case& c : cases) EXPECT_EQ(session.PlaceOf(c.line), c.place) << c.line;
}

TEST_F(ServerTcp, StartFailsWhenASessionCannotBeMade) {
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    TcpServer s(config, []() -> std::unique_ptr<IRequestSession> { throw std::runtime_error("no database"); });
    EXPECT_THROW(s.Start(), std::runtime_error);
}

TEST_F(ServerTcp, StartFailsWhenThePortIsTaken) {
    StartServer({});
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = static_cast<std::uint16_t>(Port());
    TcpServer second(config, [this] { return std::make_unique<RpcSession>(modules, provider->OpenSession()); });
    EXPECT_THROW(second.Start(), std::runtime_error);
}

}  // namespace
}  // namespace hlv::server
