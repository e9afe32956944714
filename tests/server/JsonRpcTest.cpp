// The JSON-RPC layer on one worker's store: protocol faults as the standard
// errors, batches and notifications, refusals as results, by-reference
// arguments, and the column layouts of every answer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "ServerTestSupport.h"
#include "platform/data/PacketJson.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

namespace hlv::server {
namespace {

using nlohmann::json;

class ServerJsonRpc : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([this](const std::string& line) { log.push_back(line); });
        store = test::MemoryStore();
        store->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        dispatcher = std::make_unique<rpc::Dispatcher>(modules, *store);
    }
    void TearDown() override { SetLogSink({}); }

    std::optional<json> Send(const std::string& line) {
        rpc::CallContext ctx;
        ctx.connection = 7;
        ctx.peer = "127.0.0.1:1";
        auto r = dispatcher->HandleLine(line, ctx);
        if (!r) return std::nullopt;
        EXPECT_EQ(r->find('\n'), std::string::npos);
        return json::parse(*r);
    }
    json Call(const std::string& method, json params, json id = 1) {
        json req = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
        auto r = Send(req.dump());
        EXPECT_TRUE(r);
        return r ? *r : json();
    }
    static std::string M(const char* method) { return std::string("HLV30512.rdmReceitaBruta.") + method; }
    static int Code(const json& r) { return r.at("error").at("code").get<int>(); }

    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<rpc::Dispatcher> dispatcher;
    std::vector<std::string> log;
};

TEST_F(ServerJsonRpc, ListsTheHostedModules) {
    json r = Call("system.listModules", json::array());
    EXPECT_EQ(r["result"], json::array({"HLV30512.rdmReceitaBruta"}));
    EXPECT_EQ(r["id"], 1);
    EXPECT_EQ(r["jsonrpc"], "2.0");
}

TEST_F(ServerJsonRpc, ParseErrorHasANullId) {
    for (const char* line : {"{", "{\"jsonrpc\":\"2.0\",", "not json", "[1,2", "\"\xff\xfe\""}) {
        auto r = Send(line);
        ASSERT_TRUE(r) << line;
        EXPECT_EQ(Code(*r), rpc::kParseError) << line;
        EXPECT_TRUE((*r)["id"].is_null());
    }
}

TEST_F(ServerJsonRpc, InvalidRequests) {
    const char* lines[] = {
        "1",
        "\"GetEmpresa\"",
        "{}",
        R"({"jsonrpc":"1.0","id":1,"method":"system.listModules"})",
        R"({"id":1,"method":"system.listModules"})",
        R"({"jsonrpc":"2.0","id":1,"method":5})",
        R"({"jsonrpc":"2.0","id":1,"method":"system.listModules","params":"x"})",
        R"({"jsonrpc":"2.0","id":{"a":1},"method":"system.listModules"})",
        R"({"jsonrpc":"2.0","method":7})",  // not a notification: invalid, so answered
    };
    for (const char* line : lines) {
        auto r = Send(line);
        ASSERT_TRUE(r) << line;
        EXPECT_EQ(Code(*r), rpc::kInvalidRequest) << line;
    }
    // The id is echoed when it could be read.
    EXPECT_EQ((*Send(R"({"jsonrpc":"1.0","id":"a7","method":"x"})"))["id"], "a7");
}

TEST_F(ServerJsonRpc, NestingTooDeepIsRefusedBeforeParsing) {
    std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"x","params":[)" + std::string(100, '[') +
                       std::string(100, ']') + "]}";
    EXPECT_EQ(Code(*Send(deep)), rpc::kInvalidRequest);
    // Brackets inside strings do not count.
    json r = Call(M("GetEmpresa"), {std::string(200, '[')});
    EXPECT_EQ(r["result"]["ok"], true);
}

TEST_F(ServerJsonRpc, UnknownMethods) {
    for (const char* m : {"HLV30512.rdmReceitaBruta.Nada", "HLV30512.rdmOutro.GetEmpresa", "GetEmpresa",
                          "system.nothing", "HLV30512.rdmReceitaBruta."}) {
        json r = Call(m, json::array());
        EXPECT_EQ(Code(r), rpc::kMethodNotFound) << m;
        // Named arguments do not hide that the method does not exist.
        json named = {{"jsonrpc", "2.0"}, {"id", 4}, {"method", m}, {"params", {{"subtrahend", 23}}}};
        EXPECT_EQ(Code(*Send(named.dump())), rpc::kMethodNotFound) << m << " with named arguments";
    }
    // The standard's own example: an unknown method with an object of params.
    auto r = Send(R"({"jsonrpc": "2.0", "method": "foobar", "params": {"a": 1}, "id": "1"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(Code(*r), rpc::kMethodNotFound);
}

TEST_F(ServerJsonRpc, InvalidParams) {
    struct Case {
        const char* method;
        json params;
    };
    const Case cases[] = {
        {"GetEmpresa", json::array()},
        {"GetEmpresa", {"01", "02"}},
        {"GetEmpresa", {1}},
        {"GetTabelaSN", {"01", true}},
        {"GetSaldoNegativo", {"01", "março", "00001"}},
        {"GetSaldoNegativo", {"01", "2024-02-30", "00001"}},
        {"GetSaldoNegativo", {"01", 20240301, "00001"}},
        {"GetReceitaBruta", {"01", 2024.5, "00001"}},
        {"SetReceitaBruta", {"not a packet"}},
        {"SetReceitaBruta", {json{{"columns", 3}}}},
        {"SetTipoOper", {json::array()}},
    };
    for (const Case& c : cases) {
        json r = Call(M(c.method), c.params);
        EXPECT_EQ(Code(r), rpc::kInvalidParams) << c.method << " " << c.params.dump();
    }
    json named = {{"jsonrpc", "2.0"}, {"id", 3}, {"method", M("GetEmpresa")}, {"params", {{"code", "01"}}}};
    EXPECT_EQ(Code(*Send(named.dump())), rpc::kInvalidParams);
    EXPECT_EQ(Code(Call("system.listModules", {1})), rpc::kInvalidParams);
    json namedList = {{"jsonrpc", "2.0"}, {"id", 5}, {"method", "system.listModules"}, {"params", json::object()}};
    EXPECT_EQ(Code(*Send(namedList.dump())), rpc::kInvalidParams);
}

TEST_F(ServerJsonRpc, YearMayComeAsTextOrInteger) {
    EXPECT_EQ(Call(M("GetReceitaBruta"), {"01", "2024", "00001"})["result"]["data"]["rows"].size(), 1u);
    EXPECT_EQ(Call(M("GetReceitaBruta"), {"01", 2024, "00001"})["result"]["data"]["rows"].size(), 1u);
}

TEST_F(ServerJsonRpc, NotificationsRunButAreNotAnswered) {
    ChangePacket d = test::TypeDelta();
    d.inserted = {test::TypeRow("03", "C")};
    json delta = ChangePacketToJson(d);
    json note = {{"jsonrpc", "2.0"}, {"method", M("SetTipoOper")}, {"params", {delta}}};
    EXPECT_FALSE(Send(note.dump()));
    EXPECT_TRUE(store->FindClassification("00001", "03"));
    // Nor are the errors of a notification.
    EXPECT_FALSE(Send(R"({"jsonrpc":"2.0","method":"nothing.here"})"));
    EXPECT_FALSE(Send(R"({"jsonrpc":"2.0","method":"HLV30512.rdmReceitaBruta.GetEmpresa","params":[1]})"));
}

TEST_F(ServerJsonRpc, Batches) {
    std::string batch = "[" + json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "system.listModules"}}.dump() + "," +
                        json{{"jsonrpc", "2.0"}, {"method", "system.listModules"}}.dump() + ",5," +
                        json{{"jsonrpc", "2.0"}, {"id", "b"}, {"method", M("GetEmpresa")}, {"params", {"01"}}}.dump() +
                        "," + json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "x.y"}}.dump() + "]";
    auto r = Send(batch);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->is_array());
    ASSERT_EQ(r->size(), 4u);  // the notification is not answered
    EXPECT_EQ((*r)[0]["id"], 1);
    EXPECT_EQ(Code((*r)[1]), rpc::kInvalidRequest);
    EXPECT_EQ((*r)[2]["id"], "b");
    EXPECT_EQ((*r)[2]["result"]["data"]["rows"][0][0], "01");
    EXPECT_EQ(Code((*r)[3]), rpc::kMethodNotFound);

    auto empty = Send("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->is_object());
    EXPECT_EQ(Code(*empty), rpc::kInvalidRequest);

    EXPECT_FALSE(Send("[" + json{{"jsonrpc", "2.0"}, {"method", "system.listModules"}}.dump() + "]"));

    auto numbers = Send("[1,2]");
    ASSERT_TRUE(numbers && numbers->is_array());
    EXPECT_EQ(numbers->size(), 2u);
}

TEST_F(ServerJsonRpc, RefusalIsAResultWithTheMessageAndIsLogged) {
    json r = Call(M("BloqueiaReceita"), {"01", "2024-05-01", "B", "00001"});
    EXPECT_FALSE(r.contains("error"));
    EXPECT_EQ(r["result"]["ok"], false);
    EXPECT_EQ(r["result"]["message"], "O mês 05/2024 não está cadastrado.");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("conn 7"), std::string::npos);
    EXPECT_NE(log.back().find("refused HLV30512.rdmReceitaBruta.BloqueiaReceita"), std::string::npos);
}

TEST_F(ServerJsonRpc, ByReferenceArgumentsComeBack) {
    json pesq = Call(M("GetPesqTipoOper"), {"S", "T", "C", "S", "00001"});
    EXPECT_EQ(pesq["result"]["byRef"], (json{{"2", "C"}}));
    json calc = Call(M("CalculaReceitaBruta"), {"01", "2024-03-01", "00001"});
    EXPECT_EQ(calc["result"]["ok"], true);
    EXPECT_TRUE(calc["result"]["data"].is_null());
    EXPECT_EQ(calc["result"]["byRef"], (json{{"1", "2024-03-01"}}));
}

json Columns(std::initializer_list<std::tuple<const char*, const char*, int>> cols) {
    json out = json::array();
    for (auto [name, type, size] : cols) {
        json c = {{"name", name}, {"type", type}};
        if (size) c["size"] = size;
        out.push_back(c);
    }
    return out;
}

// Compares name, type and (for texts) size of each column.
void ExpectLayout(const json& result, const json& expected) {
    ASSERT_EQ(result["ok"], true) << result.dump();
    const json& cols = result["data"]["columns"];
    ASSERT_EQ(cols.size(), expected.size()) << cols.dump();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i]["name"], expected[i]["name"]);
        EXPECT_EQ(cols[i]["type"], expected[i]["type"]);
        if (expected[i].contains("size")) {
            EXPECT_EQ(cols[i]["size"], expected[i]["size"]) << cols[i].dump();
        }
    }
}

TEST_F(ServerJsonRpc, AnswersHaveTheLayoutsOfTheReceivingDataSets) {
    const json vdReceita = Columns({{"CDEMPRESA", "string", 2}, {"DTREFRECEITABR", "datetime", 0},
                                    {"IDSTATUSMES", "string", 1}, {"VRRECEITABR", "float", 0},
                                    {"VRSALDONEGMES", "float", 0}, {"VRSALDODEDUZ", "float", 0},
                                    {"VRSALDOCOMPOE", "float", 0}, {"CDSIMPLESNACIONAL", "string", 5}});
    ExpectLayout(Call(M("GetEmpresa"), {"T"})["result"], Columns({{"CDEMPRESA", "string", 2}, {"NMEMPRESA", "string", 40}}));
    ExpectLayout(Call(M("GetTabelaSN"), {"01", "T"})["result"],
                 Columns({{"CDSIMPLESNACIONAL", "string", 5}, {"NMSIMPLESNACIONAL", "string", 100}}));
    ExpectLayout(Call(M("GetTipoOper"), {"C", "00001"})["result"],
                 Columns({{"CDTIPOOPER", "string", 2}, {"NMTIPOOPER", "string", 30}, {"IDENTRSAIDOP", "string", 1},
                          {"IDTIPOOPERREC", "string", 1}, {"CDSIMPLESNACIONAL", "string", 5}}));
    ExpectLayout(Call(M("GetPesqTipoOper"), {"T", "T", "T", "N", ""})["result"],
                 Columns({{"CDTIPOOPER", "string", 2}, {"NMTIPOOPER", "string", 30}, {"IDENTRSAIDOP", "string", 1}}));
    ExpectLayout(Call(M("GetReceitaBruta"), {"01", "2024", "00001"})["result"],
                 Columns({{"DTREFRECEITABR", "datetime", 0}, {"IDSTATUSMES", "string", 1}, {"VRRECEITABR", "float", 0},
                          {"CDEMPRESA", "string", 2}, {"VRSALDOCOMPOE", "float", 0}, {"VRSALDODEDUZ", "float", 0},
                          {"VRSALDONEGMES", "float", 0}, {"IDINFMANUAL", "string", 1},
                          {"CDSIMPLESNACIONAL", "string", 5}}));
    ExpectLayout(Call(M("GetVdReceitaBruta"), {"01", "2024-03-01", "00001"})["result"], vdReceita);
    ExpectLayout(Call(M("GetReceitaByStat"), {"01", "2024-01-01", "00001"})["result"], vdReceita);
    ExpectLayout(Call(M("ProxReceitaBruta"), {"01", "2024-01-01", "00001"})["result"], vdReceita);
    ExpectLayout(Call(M("GetSaldoNegativo"), {"01", "2024-04-01", "00001"})["result"],
                 Columns({{"VRSALDONEGMES", "float", 0}}));
    ExpectLayout(Call(M("GetNotasPeriodo"), {"01", "2024-03-01", "00001"})["result"],
                 Columns({{"CDFILIAL", "string", 4}, {"NRLANCTONF", "string", 10}}));
}

TEST_F(ServerJsonRpc, MonthRowTravelsWithIsoDateAndNullManualMark) {
    json rows = Call(M("GetReceitaBruta"), {"01", "2024", "00001"})["result"]["data"]["rows"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], json::parse(R"(["2024-03-01","C",100.0,"01",100.0,0.0,0.0,null,"00001"])"));
}

// ---- budgets: no request, however large or many, brings the server down

std::string Request(int id, const std::string& method, json params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump();
}

std::string Batch(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (const auto& e : entries) out += (out.size() > 1 ? "," : "") + e;
    return out + "]";
}

TEST_F(ServerJsonRpc, ABatchOfTooManyEntriesIsRefusedWholeBeforeItRuns) {
    std::vector<std::string> entries = {Request(1, M("BloqueiaReceita"), {"01", "2024-03-01", "B", "00001"})};
    for (int i = 0; i < static_cast<int>(rpc::kMaxBatchEntries); ++i) entries.push_back(Request(i + 2, "system.listModules", json::array()));
    auto r = Send(Batch(entries));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->is_object()) << r->dump().substr(0, 200);
    EXPECT_EQ(Code(*r), rpc::kInvalidRequest);
    EXPECT_NE((*r)["error"]["message"].get<std::string>().find("1000"), std::string::npos);
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 3))->status, "C");  // the block did not run

    entries.pop_back();  // exactly at the limit: every entry answered
    auto all = Send(Batch(entries));
    ASSERT_TRUE(all && all->is_array());
    EXPECT_EQ(all->size(), rpc::kMaxBatchEntries);
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 3))->status, "B");
}

TEST_F(ServerJsonRpc, MillionsOfTinyInvalidEntriesGetOneShortAnswer) {
    // Unchecked, each "0" gets an error 40 times its size and a log line of its own.
    std::string line = "[" + std::string(2'000'000, '0');
    for (std::size_t i = 2; i < line.size(); i += 2) line[i] = ',';
    line += "]";
    log.clear();
    auto r = dispatcher->HandleLine(line, rpc::CallContext{7, "127.0.0.1:1"});
    ASSERT_TRUE(r);
    EXPECT_LT(r->size(), 200u);
    EXPECT_EQ(Code(json::parse(*r)), rpc::kInvalidRequest);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_LT(log[0].size(), 200u);
}

TEST_F(ServerJsonRpc, AnAnswerBeyondTheBudgetIsAnErrorAndTheRestOfTheBatchDoesNotRun) {
    std::string small = Request(1, "system.listModules", json::array());
    std::string big = Request(2, M("GetReceitaBruta"), {"01", "2024", "00001"});
    std::size_t smallBytes = dispatcher->HandleLine(small, {})->size();
    std::size_t bigBytes = dispatcher->HandleLine(big, {})->size();

    rpc::Dispatcher limited(modules, *store, rpc::DispatchLimits{rpc::kMaxBatchEntries, bigBytes - 1});
    auto one = json::parse(*limited.HandleLine(big, {}));
    EXPECT_EQ(Code(one), rpc::kServerLimit);
    EXPECT_EQ(one["id"], 2);
    EXPECT_NE(one["error"]["data"].get<std::string>().find(std::to_string(bigBytes)), std::string::npos);

    rpc::Dispatcher batchLimited(modules, *store, rpc::DispatchLimits{rpc::kMaxBatchEntries, smallBytes + bigBytes / 2});
    std::string block = Request(3, M("BloqueiaReceita"), {"01", "2024-03-01", "B", "00001"});
    json note = {{"jsonrpc", "2.0"}, {"method", M("BloqueiaReceita")}, {"params", {"01", "2024-03-01", "B", "00001"}}};
    auto r = json::parse(*batchLimited.HandleLine(Batch({small, big, block, note.dump()}), {}));
    ASSERT_EQ(r.size(), 3u);  // the notification gets nothing, as ever
    EXPECT_EQ(r[0]["result"], json::array({"HLV30512.rdmReceitaBruta"}));
    EXPECT_EQ(Code(r[1]), rpc::kServerLimit);
    EXPECT_EQ(r[1]["id"], 2);
    EXPECT_EQ(Code(r[2]), rpc::kServerLimit);
    EXPECT_EQ(r[2]["id"], 3);
    EXPECT_NE(r[2]["error"]["data"].get<std::string>().find("not run"), std::string::npos);
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 3))->status, "C");
}

// A store that runs out of memory looking up a company.
class OutOfMemoryStore : public SqliteStore {
public:
    OutOfMemoryStore() : SqliteStore(SqliteOptions{":memory:"}) { test::SeedRegisters(*this); }
    std::optional<Company> FindCompany(const std::string&) override { throw std::bad_alloc(); }
};

TEST_F(ServerJsonRpc, RunningOutOfMemoryFailsThatRequestOnly) {
    OutOfMemoryStore oom;
    rpc::Dispatcher d(modules, oom);
    auto r = json::parse(*d.HandleLine(Batch({Request(1, M("GetEmpresa"), {"01"}), Request(2, M("GetTabelaSN"), {"01", "T"})}), {}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Code(r[0]), rpc::kServerLimit);
    EXPECT_EQ(r[0]["id"], 1);
    EXPECT_EQ(r[0]["error"]["data"], "out of memory");
    EXPECT_EQ(r[1]["result"]["data"]["rows"].size(), 2u);
    // And the dispatcher goes on serving.
    EXPECT_EQ(Code(json::parse(*d.HandleLine(Request(3, M("GetEmpresa"), {"01"}), {}))), rpc::kServerLimit);
    EXPECT_EQ(json::parse(*d.HandleLine(Request(4, "system.listModules", json::array()), {}))["id"], 4);
}

TEST_F(ServerJsonRpc, ANulByteInTheLineIsRefusedNotTheEndOfTheLine) {
    // The parser would stop at the NUL and run the request before it.
    std::string line = Request(1, M("BloqueiaReceita"), {"01", "2024-03-01", "B", "00001"});
    std::size_t at = line.size();
    line += std::string(1, '\0') + "and whatever follows";
    auto r = Send(line);
    ASSERT_TRUE(r);
    EXPECT_EQ(Code(*r), rpc::kParseError);
    EXPECT_EQ((*r)["error"]["data"], "NUL byte at offset " + std::to_string(at));
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 3))->status, "C");
}

TEST_F(ServerJsonRpc, ClientTextsInTheLogAreEscapedAndCut) {
    log.clear();
    Call("x\n2026-12-18 10:00:00 hlv-server: conn 1: forged", json::array());
    Call(std::string("GetEmpresa\0hidden", 17), json::array());
    Call(std::string(100000, 'm'), json::array());
    ASSERT_EQ(log.size(), 3u);
    for (const auto& l : log) {
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_EQ(l.find('\0'), std::string::npos) << l;
        EXPECT_LT(l.size(), 2 * kMaxLoggedClientText + 100);  // the method, and the message that names it
    }
    EXPECT_NE(log[0].find("x\\n2026-12-18"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("GetEmpresa\\x00hidden"), std::string::npos) << log[1];
}

TEST_F(ServerJsonRpc, ADiskFullIsToldInPortugueseAndNothingIsStored) {
    // The database may not grow beyond the pages it has.
    store->Db().Exec("PRAGMA max_page_count = " + std::to_string(store->Db().QueryInt("PRAGMA page_count")));
    ChangePacket d = test::MonthDelta();
    for (int y = 2000; y < 2020; ++y)
        for (int m = 1; m <= 12; ++m) d.inserted.push_back(test::MonthPacketRow(test::Month(test::YM(y, m), "P", 0, 0, 0, 0, "M")));
    log.clear();
    json r = Call(M("SetReceitaBruta"), {ChangePacketToJson(d)});
    EXPECT_EQ(r["result"]["ok"], false) << r.dump();
    EXPECT_NE(r["result"]["message"].get<std::string>().find("espaço em disco esgotado no servidor"), std::string::npos);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("full"), std::string::npos) << log.back();  // SQLite's own text, for the administrator
    EXPECT_EQ(store->ListMonths("01", "00001", kFirstMonth, kLastMonth).size(), 1u);
}

TEST(ServerStoreFaults, ADamagedDatabaseIsToldInPortuguese) {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("hlv-jsonrpc-damaged-" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(file);
    {
        SqliteStoreProvider provider(SqliteOptions{file});
        auto s = provider.OpenSession();
        test::SeedRegisters(*s);
        for (int m = 1; m <= 12; ++m) s->InsertMonth(test::Month(test::YM(2024, m), "P", 0, 0, 0, 0, "M"));
    }
    test::DamageTable(file, "RECEITABRUTA");
    SqliteStore damaged(SqliteOptions{file});
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    rpc::Dispatcher d(modules, damaged);
    std::vector<std::string> lines;
    SetLogSink([&](const std::string& l) { lines.push_back(l); });
    json r = json::parse(*d.HandleLine(Request(1, "HLV30512.rdmReceitaBruta.GetReceitaBruta", {"01", "2024", "00001"}), {}));
    SetLogSink({});
    EXPECT_EQ(r["result"]["ok"], false) << r.dump();
    EXPECT_NE(r["result"]["message"].get<std::string>().find("banco de dados danificado"), std::string::npos);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("malformed"), std::string::npos) << lines.back();
    std::filesystem::remove(file);
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
}

}  // namespace
}  // namespace hlv::server
