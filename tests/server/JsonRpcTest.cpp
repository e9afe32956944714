// The JSON-RPC layer on one worker's store: protocol faults as the standard
// errors, batches and notifications, refusals as results, by-reference
// arguments, and the column layouts of every answer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "platform/data/PacketJson.h"
#include "server/app/Log.h"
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
        auto r = dispatcher->HandleLine(line, rpc::CallContext{7, "127.0.0.1:1"});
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

}  // namespace
}  // namespace hlv::server
