// The protocol messages without a socket: request lines, response parsing
// and the result of a module method call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/JsonRpcCodec.h"

namespace hlv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

std::string ProtocolErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const TProtocolError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no TProtocolError raised";
    return {};
}

TEST(NetCodec, RequestLineIsOneJsonRpcObject) {
    std::string line = EncodeRequest(7, "HLV30512.rdmReceitaBruta.GetEmpresa", EncodeParams({"01\n"}));
    EXPECT_EQ(line.find('\n'), std::string::npos);  // the newline in the text is escaped
    EXPECT_EQ(json::parse(line), json::parse(R"({"jsonrpc":"2.0","id":7,"method":"HLV30512.rdmReceitaBruta.GetEmpresa",
                                                 "params":["01\n"]})"));
}

TEST(NetCodec, BrokenUtf8IsRefusedBeforeSending) {
    EXPECT_THAT(ProtocolErrorOf([] { EncodeParams({"ok", std::string("a\xC3")}); }),
                HasSubstr("o argumento 2 não pode ser enviado"));
    json params = json::array({"ok", std::string("a\xC3")});  // built past EncodeParams
    EXPECT_THAT(ProtocolErrorOf([&] { EncodeRequest(1, "M.X", params); }), HasSubstr("argumento 2"));
    EXPECT_THAT(ProtocolErrorOf([&] { EncodeRequest(1, "M.\xff", json::array()); }), HasSubstr("nome do método"));
}

TEST(NetCodec, ResponsesAreParsedOrSkipped) {
    auto ok = DecodeResponse(R"({"jsonrpc":"2.0","id":3,"result":{"ok":true}})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->id, 3);
    EXPECT_FALSE(ok->isError);
    EXPECT_EQ(ok->result, json::parse(R"({"ok":true})"));

    auto err = DecodeResponse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error","data":{"at":4}}})");
    ASSERT_TRUE(err);
    EXPECT_FALSE(err->id.has_value());
    EXPECT_TRUE(err->isError);
    EXPECT_EQ(err->errorCode, -32700);
    EXPECT_EQ(err->errorMessage, "Parse error");
    EXPECT_EQ(err->errorData, R"({"at":4})");

    EXPECT_FALSE(DecodeResponse(R"({"jsonrpc":"2.0","method":"notice","params":[]})"));

    struct Bad {
        const char* line;
        const char* detail;
    } bad[] = {
        {"", "não é JSON válido"},
        {"{\"id\":1,", "não é JSON válido"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"ok":true,"data":null,"byRef":{"4":1e400}}})", "não é JSON válido"},
        {"[]", "não é um objeto"},
        {R"({"jsonrpc":"2.0","id":1})", "nem \"error\""},
        {R"({"jsonrpc":"2.0","id":"1","result":{}})", "não é um inteiro"},
        {R"({"jsonrpc":"2.0","id":1,"error":{"message":"x"}})", "\"code\" inteiro"},
    };
    for (const Bad& b : bad) EXPECT_THAT(ProtocolErrorOf([&] { DecodeResponse(b.line); }), HasSubstr(b.detail)) << b.line;
}

TEST(NetCodec, ModuleListIsAnArrayOfTexts) {
    EXPECT_EQ(DecodeModuleList(json::parse(R"(["A.b","C.d"])")), (std::vector<std::string>{"A.b", "C.d"}));
    EXPECT_TRUE(DecodeModuleList(json::array()).empty());
    EXPECT_THAT(ProtocolErrorOf([] { DecodeModuleList(json::parse(R"({"A":1})")); }), HasSubstr("não é um array"));
    EXPECT_THAT(ProtocolErrorOf([] { DecodeModuleList(json::parse(R"(["A",1])")); }), HasSubstr("não é texto"));
}

TEST(NetCodec, AcceptedResultWithDataAndByRef) {
    Value kind("T"), month(TDateTime::Encode(2024, 3, 1)), count(std::int32_t{0}), amount(0.0), unknown;
    std::vector<TParam> args{"S",
                             TParam::Ref(kind),
                             TParam::Ref(month),
                             TParam::Ref(count),
                             TParam::Ref(amount),
                             TParam::Ref(unknown)};
    TServerReply r = DecodeModuleResult(json::parse(R"({"ok":true,
        "data":{"columns":[{"name":"CDEMPRESA","type":"string","size":2},{"name":"DTREF","type":"datetime"}],
                "rows":[["01","2024-03-01"],[null,null]]},
        "byRef":{"0":"ignored","1":"C","2":"2024-04-01T08:00:00","3":12,"4":1.5,"5":"x"}})"),
                                        args);
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.data.has_value());
    EXPECT_EQ(r.data->columns.size(), 2u);
    EXPECT_EQ(r.data->rows[0][1], Value(TDateTime::Encode(2024, 3, 1)));
    EXPECT_TRUE(r.data->rows[1][0].IsNull());
    // Index 0 is a by-value argument: its entry is dropped.
    EXPECT_EQ(r.byRef, (std::map<std::size_t, Value>{{1, Value("C")},
                                                      {2, Value(TDateTime::Encode(2024, 4, 1, 8))},
                                                      {3, Value(std::int32_t{12})},
                                                      {4, Value(1.5)},
                                                      {5, Value("x")}}));
}

TEST(NetCodec, AcceptedWithoutDataAndRefused) {
    TServerReply none = DecodeModuleResult(json::parse(R"({"ok":true,"data":null})"), {});
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.data.has_value());
    EXPECT_TRUE(none.byRef.empty());
    EXPECT_FALSE(DecodeModuleResult(json::parse(R"({"ok":true})"), {}).data.has_value());

    TServerReply refused = DecodeModuleResult(json::parse(R"({"ok":false,"message":"Empresa não cadastrada."})"), {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Empresa não cadastrada.");
    EXPECT_FALSE(refused.data.has_value());
}

TEST(NetCodec, MalformedResultsAreProtocolErrors) {
    Value month(TDateTime::Encode(2024, 3, 1));
    std::vector<TParam> args{"01", TParam::Ref(month)};
    struct Bad {
        const char* result;
        const char* detail;
    } bad[] = {
        {R"([1])", "não é um objeto"},
        {R"({"data":null})", "\"ok\" booleano"},
        {R"({"ok":1})", "\"ok\" booleano"},
        {R"({"ok":false,"message":3})", "não é texto"},
        {R"({"ok":true,"data":[1]})", "pacote de dados inválido"},
        {R"({"ok":true,"byRef":[1]})", "não é um objeto"},
        {R"({"ok":true,"byRef":{"x":1}})", "não é um índice"},
        {R"({"ok":true,"byRef":{"-1":1}})", "não é um índice"},
        {R"({"ok":true,"byRef":{"2":1}})", "a chamada tem 2 argumento(s)"},
        {R"({"ok":true,"byRef":{"1":3}})", "byRef[1]"},
        {R"({"ok":true,"byRef":{"1":"2024-13-45"}})", "byRef[1]"},
    };
    for (const Bad& b : bad)
        EXPECT_THAT(ProtocolErrorOf([&] { DecodeModuleResult(json::parse(b.result), args); }), HasSubstr(b.detail))
            << b.result;
    EXPECT_EQ(month, Value(TDateTime::Encode(2024, 3, 1)));  // nothing written on a bad answer
}

}  // namespace
}  // namespace hlv
