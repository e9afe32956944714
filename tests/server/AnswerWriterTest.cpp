// The answer text written straight out (AppendResult) against the JSON value
// tree's dump of the same result, byte for byte, for a table of answers; and
// whole answer lines of the dispatcher against the tree's line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "ServerTestSupport.h"
#include "server/base/Log.h"
#include "server/rpc/AnswerWriter.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

namespace hlv::server {
namespace {

using nlohmann::json;

// The rows are taken as given, without matching them to the four columns, so a case can pass a row
// of the wrong size. Packet({}) has columns and no rows, which is a different answer from
// DataPacket{} with neither.
DataPacket Packet(std::vector<PacketRow> rows) {
    DataPacket p;
    p.columns = {{"CDEMPRESA", TFieldType::ftString, 4},
                 {"VRRECEITABR", TFieldType::ftFloat, 0},
                 {"DTREFRECEITABR", TFieldType::ftDateTime, 0},
                 {"NRSEQ", TFieldType::ftInteger, 0}};
    p.rows = std::move(rows);
    return p;
}

// Each row has one value for each of the four columns of Packet, whatever is left out: Row("a",
// 1.0) becomes "a", 1.0, null, null. A new column in Packet needs a new value here, or the good
// cases turn into rows of the wrong size.
PacketRow Row(Value text, Value amount, Value date = Null{}, Value n = Null{}) {
    return {std::move(text), std::move(amount), std::move(date), std::move(n)};
}

struct AnswerCase {
    const char* name;
    MethodResult result;
};

// Strings with control bytes are built with an explicit length, because a plain literal would end
// at the first zero byte: "nul\0meio" is 3 + 1 + 4 = 8 bytes, and without the 8 only "nul" would
// be tested.
std::vector<AnswerCase> AnswerCases() {
    const TDateTime march = TDateTime::Encode(2024, 3, 1);
    return {
        {"NoData", MethodResult{}},
        {"AnEmptyPacket", Data(Packet({}))},
        {"NoColumnsAtAll", Data(DataPacket{})},
        {"Nulls", Data(Packet({Row(Null{}, Null{}), Row(Null{}, Null{}, Null{}, Null{})}))},
        {"Unicode", Data(Packet({Row("EMPRESA DAS GRAVAÇÕES LTDA – ANEXO Ⅲ 😀", 1.0), Row("日本語", 2.0)}))},
        {"EscapedCharacters",
         Data(Packet({Row("aspas \" barra \\ barra / fim", 0.0), Row(std::string("\b\f\n\r\t\x01\x1f\x7f", 8), 0.0),
                      Row(std::string("nul\0meio", 8), 0.0)}))},
        {"AmountsOfEveryShape",
         Data(Packet({Row("a", 100.0), Row("b", 1234.56), Row("c", 0.1 + 0.2), Row("d", -0.0), Row("e", -17.5),
                      Row("f", 99999999999999.99), Row("g", 123456789012.34), Row("h", 1e21), Row("i", 1e-7),
                      Row("j", 5e-324), Row("k", std::numeric_limits<double>::max()), Row("l", 0.01)}))},
        {"DatesAndTimes",
         Data(Packet({Row("a", 1.0, march), Row("b", 1.0, TDateTime::Encode(1999, 12, 31, 23, 59, 59)),
                      Row("c", 1.0, TDateTime::Encode(2024, 2, 29, 0, 0, 1)),
                      Row("d", 1.0, TDateTime::Encode(1, 1, 1)), Row("e", 1.0, TDateTime::Encode(9999, 12, 31, 12))}))},
        {"Integers",
         Data(Packet({Row("a", 1.0, march, 0), Row("b", 1.0, march, -1),
                      Row("c", 1.0, march, std::numeric_limits<std::int32_t>::max()),
                      Row("d", 1.0, march, std::numeric_limits<std::int32_t>::min())}))},
        {"ByReferenceOnly", MethodResult{std::nullopt, {{1, Value(march)}}}},
        // The tree orders its keys as text: "10" before "2".
        {"ByReferenceBesideData", MethodResult{Packet({Row("x", 1.0)}), {{2, Value("S")}, {10, Value(3)}, {0, Value(Null{})}}}},
    };
}

class ServerAnswerWriter : public ::testing::TestWithParam<AnswerCase> {};

// The text starts with "prefix:" to show that AppendResult adds to what is there and does not
// replace it. The expected bytes come from the tree, so no answer is spelled out by hand and a new
// case needs only a result.
TEST_P(ServerAnswerWriter, WritesTheBytesOfTheTreesDump) {
    const MethodResult& r = GetParam().result;
    std::string text = "prefix:";
    // A false return means that no answer was written, so the comparison below would say nothing
    // and the test stops here.
    ASSERT_TRUE(rpc::AppendResult(text, r));
    EXPECT_EQ(text, "prefix:" + rpc::DumpJson(rpc::ResultTree(r)));
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Answers, ServerAnswerWriter, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

struct UnsendableCase {
    const char* name;
    MethodResult result;
};

class ServerAnswerWriterUnsendable : public ::testing::TestWithParam<UnsendableCase> {};

// What cannot be sent is left to the tree, which names it (the client gets
// an internal error, as before); nothing of it stays in the text.
TEST_P(ServerAnswerWriterUnsendable, LeavesTheTextAsItWasAndTheTreeRefusesIt) {
    const MethodResult& r = GetParam().result;
    std::string text = "prefix:";
    EXPECT_FALSE(rpc::AppendResult(text, r));
    EXPECT_EQ(text, "prefix:");
    // The tree has to refuse the same result. If it accepted one that AppendResult turns down, the
    // two ways of writing an answer would disagree on what can be sent.
    EXPECT_THROW(rpc::ResultTree(r), PacketError);
}

// The packet has no rows, so the column name is the only thing in it that can be refused. The byte
// 0xFF occurs nowhere in valid UTF-8.
DataPacket BadColumnName() {
    DataPacket p = Packet({});
    p.columns[0].name = "\xff";
    return p;
}

// In TextNotUtf8 and ARowOfTheWrongSize a good row comes before the bad one, so the fault is met
// after there was something to write, and the text must still end as it began. 0xC3 opens a
// two-byte sequence that 0x28 cannot continue, 0x80 is a continuation byte with nothing before it,
// and JSON has no number for NaN or infinity.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServerAnswerWriterUnsendable,
    ::testing::Values(UnsendableCase{"TextNotUtf8", Data(Packet({Row("ok", 1.0), Row("\xc3\x28", 1.0)}))},
                      UnsendableCase{"NotANumber", Data(Packet({Row("a", std::nan(""))}))},
                      UnsendableCase{"Infinity", Data(Packet({Row("a", -std::numeric_limits<double>::infinity())}))},
                      UnsendableCase{"ARowOfTheWrongSize", Data(Packet({Row("a", 1.0), {Value("b")}}))},
                      UnsendableCase{"AColumnNameNotUtf8", Data(BadColumnName())},
                      UnsendableCase{"AByReferenceTextNotUtf8", MethodResult{std::nullopt, {{0, Value("\x80")}}}}),
    [](const ::testing::TestParamInfo<UnsendableCase>& p) { return std::string(p.param.name); });

// Whole lines: the dispatcher's answer against the line the tree makes of
// the same method's result on the same store, for the calls the screen
// makes most and ids of every kind.
TEST(ServerAnswerLines, AreTheTreesLinesByteForByte) {
    SetLogSink([](const std::string&) {});
    auto store = test::MemoryStore();
    // The months vary in status, mark and cents: month 3 is "P" and "M" with 3001.50 less 0.03, so
    // 3001.47, while month 4 is "C" with an empty mark.
    for (int m = 1; m <= 12; ++m)
        store->InsertMonth(test::Month(test::YM(2024, m), m % 3 ? "C" : "P", 1000.5 * m, 0.01 * m, 1000.5 * m - 0.01 * m, 0,
                                       m % 2 ? "M" : ""));
    // The quote and the backslash must be escaped in JSON, and the accented letters take more than
    // one byte each in UTF-8.
    store->InsertCompany({"03", "AÇÚCAR \"DOCE\" & CIA\\LTDA"});
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    rpc::Dispatcher dispatcher(modules, *store);
    // Each call is held twice: params is what a client sends as JSON, args is the same list
    // already typed for calling the method directly. They must be kept in step, as with the date
    // that is the text "2024-03-01" in one and a TDateTime in the other.
    struct Line {
        const char* method;
        json params;
        std::vector<ArgValue> args;
    };
    const std::vector<Line> calls = {
        {"GetReceitaBruta", {"01", "2024", "00001"}, {std::string("01"), std::string("2024"), std::string("00001")}},
        {"GetReceitaBruta", {"01", "1990", "00001"}, {std::string("01"), std::string("1990"), std::string("00001")}},
        {"GetEmpresa", {"T"}, {std::string("T")}},
        {"GetTabelaSN", {"01", "T"}, {std::string("01"), std::string("T")}},
        {"GetTipoOper", {"C", "00001"}, {std::string("C"), std::string("00001")}},
        {"GetPesqTipoOper", {"S", "T", "C", "N", "00001"},
         {std::string("S"), std::string("T"), std::string("C"), std::string("N"), std::string("00001")}},
        {"GetVdReceitaBruta", {"01", "2024-03-01", "00001"},
         {std::string("01"), TDateTime::Encode(2024, 3, 1), std::string("00001")}},
    };
    // The large id is the highest unsigned 64-bit number, which would change if it passed through
    // a signed integer or a double. nullptr is a JSON null, which is still an id that is present
    // and gets an answer line.
    const json ids[] = {1, 0, -7, 18446744073709551615ull, 2.5, "texto", "aspas \" e ç", nullptr};
    for (const Line& c : calls) {
        const RemoteMethod* method = FindQualified(modules, std::string("HLV30512.rdmReceitaBruta.") + c.method);
        ASSERT_NE(method, nullptr) << c.method;
        CallEnv env{*store, Caller{Actor{"", "127.0.0.1"}, false}};
        // The result is taken once for each call and reused for all eight ids, which holds only as
        // long as these methods leave the store unchanged.
        json result = rpc::ResultTree(method->run(env, CallArgs(c.args)));
        for (const json& id : ids) {
            json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string("HLV30512.rdmReceitaBruta.") + c.method},
                            {"params", c.params}};
            // The tree keeps its keys in text order, so the line expected has id, jsonrpc and
            // result in that order, whatever the order written here.
            std::string want = rpc::DumpJson(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
            EXPECT_EQ(dispatcher.HandleLine(request.dump(), rpc::CallContext{}), want) << c.method << " id " << id;
        }
    }
    SetLogSink({});
}

}  // namespace
}  // namespace hlv::server
