// The reader of common request lines (rpc/RequestReader.h): what it reads
// is what the JSON parser makes of the line, what it leaves is left whole,
// and a dispatcher that uses it (and keeps answers) answers and logs every
// line, valid or not, exactly as one that parses every line into a tree.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RequestReader.h"

namespace hlv::server {
namespace {

using nlohmann::json;

struct LineCase {
    std::string line;
    bool simple;  // read by ReadSimpleRequest
};

const std::string kYear = "\"method\":\"HLV30512.rdmReceitaBruta.GetReceitaBruta\"";

std::vector<LineCase> Lines() {
    const std::string year = kYear;
    return {
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",2024,\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",-7,\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",0,\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",\"0\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",\" 2024 \",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":1," + year + ",\"params\":[\"01\",\"20x4\",\"00001\"]}", true},
        {" \t{ \"params\" : [ \"01\" , \"2024\" , \"00001\" ] , " + year + " , \"id\" : \"abc\" , \"jsonrpc\" : \"2.0\" } \r", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":null," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":-42," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":123456789012345678," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"\"," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"<a b='c'>/\"," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        // A notification: run, not answered.
        {"{\"jsonrpc\":\"2.0\"," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", true},
        // A null text is "".
        {"{\"jsonrpc\":\"2.0\",\"id\":2," + year + ",\"params\":[null,\"2024\",null]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"HLV30512.rdmReceitaBruta.GetVdReceitaBruta\","
         "\"params\":[\"01\",\"2024-03-01\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"HLV30512.rdmReceitaBruta.GetVdReceitaBruta\","
         "\"params\":[\"01\",\"2024-03-01T00:00:00\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"HLV30512.rdmReceitaBruta.GetVdReceitaBruta\","
         "\"params\":[\"01\",\"2024-02-30\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"HLV30512.rdmReceitaBruta.GetVdReceitaBruta\","
         "\"params\":[\"01\",null,\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"HLV30512.rdmReceitaBruta.GetEmpresa\",\"params\":[\"T\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"HLV30512.rdmReceitaBruta.GetPesqTipoOper\","
         "\"params\":[\"T\",\"T\",\"C\",\"S\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"HLV30512.rdmReceitaBruta.GetTipoOper\",\"params\":[\"X\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"system.listModules\",\"params\":[]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"system.listModules\"}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"No.Such\",\"params\":[]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"nodot\"}", true},
        // Faults the full path answers.
        {"{\"jsonrpc\":\"2.0\",\"id\":6," + year + ",\"params\":[\"01\",\"2024\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":6," + year + "}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":6," + year + ",\"params\":[1,\"2024\",\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":6," + year + ",\"params\":[\"01\",null,\"00001\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":6," + year + ",\"params\":[\"01\",\"2024\",\"00001\",\"x\"]}", true},
        {"{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"HLV30512.rdmReceitaBruta.SetReceitaBruta\",\"params\":[\"x\"]}", true},
        // Left to the full parser.
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",2024.0,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",2e3,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",-0,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",02024,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",1234567890123456789,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",true,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",nul,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",nullx,\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"0\\u0031\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"0000\xc3\xa9\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"0000\xff\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[[\"01\"],\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":{\"a\":1}}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"],\"x\":1}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"],\"id\":8}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"],"
         "\"method\":\"system.listModules\"}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}x", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"],}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\",]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\" \"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"000\t01\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}" + std::string(1, '\0'), false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"20" + std::string(1, '\0') + "24\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[1,2,3,4,5,6,7,8,9]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":1.5," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":-0," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":[1]," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":true," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"a\\\"b\"," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"1.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":2.0,\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"params\":[\"01\",\"2024\",\"00001\"]}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":7}", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"system.login\",\"params\":[\"maria\",\"x\"]}", true},
        {"[{\"jsonrpc\":\"2.0\",\"id\":7," + year + ",\"params\":[\"01\",\"2024\",\"00001\"]}]", false},
        {"[]", false},
        {"{}", false},
        {"", false},
        {"   ", false},
        {"null", false},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"HLV30512.rdmReceitaBruta.GetReceitaBruta\",\"params\":[]}", true},
    };
}

// What the tree makes of a line ReadSimpleRequest read.
void ExpectSameAsTree(const std::string& line, const rpc::SimpleRequest& r) {
    json tree = json::parse(line);
    ASSERT_TRUE(tree.is_object()) << line;
    EXPECT_EQ(tree.at("jsonrpc"), "2.0") << line;
    EXPECT_EQ(tree.at("method").get<std::string>(), r.method) << line;
    if (r.id) EXPECT_EQ(tree.at("id").dump(), *r.id) << line;
    else EXPECT_FALSE(tree.contains("id")) << line;
    const json params = tree.value("params", json::array());
    ASSERT_EQ(params.size(), r.paramCount) << line;
    for (std::size_t i = 0; i < r.paramCount; ++i) {
        const rpc::SimpleParam& p = r.params[i];
        switch (p.kind) {
            case rpc::SimpleParam::Kind::Null: EXPECT_TRUE(params[i].is_null()) << line; break;
            case rpc::SimpleParam::Kind::Text: EXPECT_EQ(params[i], std::string(p.text)) << line; break;
            case rpc::SimpleParam::Kind::Integer:
                ASSERT_TRUE(params[i].is_number_integer()) << line;
                EXPECT_EQ(std::to_string(params[i].get<long long>()), p.text) << line;
                break;
        }
    }
    // Nothing the tree holds goes unread.
    for (const auto& [key, value] : tree.items())
        EXPECT_TRUE(key == "jsonrpc" || key == "method" || key == "id" || key == "params") << line;
}

TEST(ServerRequestReader, ReadsWhatTheTreeHoldsAndLeavesTheRest) {
    for (const auto& c : Lines()) {
        rpc::SimpleRequest r;
        const bool read = rpc::ReadSimpleRequest(c.line, r);
        EXPECT_EQ(read, c.simple) << c.line;
        if (read) ExpectSameAsTree(c.line, r);
    }
}

// The same lines, in order, on two dispatchers of two databases alike: one
// reads lines with the reader and keeps answers, the other parses every
// line into a tree and keeps nothing. Answers and log lines are the same.
TEST(ServerRequestReader, ADispatcherAnswersAndLogsEveryLineAsTheFullParserDoes) {
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::vector<std::string> log;
    SetLogSink([&](const std::string& l) { log.push_back(l); });
    auto seeded = [] {
        auto s = test::MemoryStore();
        s->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        s->InsertMonth(test::Month(test::YM(2024, 4), "B", 50, 0, 50, 0));
        return s;
    };
    auto fastStore = seeded(), plainStore = seeded();
    rpc::Dispatcher fast(modules, *fastStore);
    rpc::Dispatcher plain(modules, *plainStore, rpc::DispatchLimits{.keptAnswerBytes = 0, .readSimpleRequests = false});
    rpc::CallContext ctx{4, "127.0.0.1:9"};
    for (int round = 0; round < 2; ++round)  // the second time from memory
        for (const auto& c : Lines()) {
            log.clear();
            auto a = fast.HandleLine(c.line, ctx);
            const std::vector<std::string> fastLog = log;
            log.clear();
            auto b = plain.HandleLine(c.line, ctx);
            EXPECT_EQ(a, b) << c.line;
            EXPECT_EQ(fastLog, log) << c.line;
        }
    SetLogSink({});
}

// With logins required, a line before the login gets the same error.
TEST(ServerRequestReader, BeforeALoginTheAnswerIsTheFullParsersToo) {
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    SetLogSink([](const std::string&) {});
    Authenticator auth{true};
    auto store = test::MemoryStore();
    rpc::Dispatcher fast(modules, *store, auth);
    rpc::Dispatcher plain(modules, *store, auth, rpc::DispatchLimits{.keptAnswerBytes = 0, .readSimpleRequests = false});
    for (const auto& c : Lines()) {
        auto a = fast.HandleLine(c.line, rpc::CallContext{});
        EXPECT_EQ(a, plain.HandleLine(c.line, rpc::CallContext{})) << c.line;
        if (a && c.line.find("listModules") != std::string::npos) {
            EXPECT_NE(a->find(std::to_string(rpc::kLoginRequired)), std::string::npos) << *a;
        }
    }
    SetLogSink({});
}

}  // namespace
}  // namespace hlv::server
