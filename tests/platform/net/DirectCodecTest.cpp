// The request line written straight into text and the answer line read
// straight into the reply, each against the JSON value tree they replace:
// the same bytes, the same reply, the same error, for a table of lines.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/data/JsonText.h"
#include "platform/net/JsonRpcCodec.h"

namespace hlv {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------- requests

// The line as written straight, or the error's text.
std::string DirectRequest(std::int64_t id, const std::string& method, const std::vector<TParam>& args) {
    // The parameters are encoded before the request around them, in the same order as in
    // TreeRequest. With both a broken text and a broken method name, the order decides which error
    // is reported.
    try {
        return EncodeRequestText(id, method, EncodeParamsText(args));
    } catch (const TProtocolError& e) {
        return std::string("error: ") + e.what();
    }
}

// The reference side, which builds a value tree and dumps it. Errors get the same prefix as in
// DirectRequest, so one string comparison covers lines and refusals alike.
std::string TreeRequest(std::int64_t id, const std::string& method, const std::vector<TParam>& args) {
    try {
        return EncodeRequest(id, method, EncodeParams(args));
    } catch (const TProtocolError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string AllAscii() {
    std::string s;
    // Built character by character because the first one is NUL, which would end a plain C string;
    // the string keeps its length of 128.
    for (int c = 0; c < 128; ++c) s += static_cast<char>(c);
    return s;
}

// Covers the value forms of a change in one packet: a fraction, a whole float and a null. A
// modified row is a pair of complete rows with the same code 01, here with the amount going from
// null to 2.0.
ChangePacket OneChange() {
    ChangePacket d;
    d.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}, {"VRSALDO", TFieldType::ftFloat, 0}};
    d.inserted = {{Value("04"), Value(1.5)}};
    d.modified = {{{Value("01"), Value()}, {Value("01"), Value(2.0)}}};
    return d;
}

TEST(DirectRequest, IsByteForByteTheTreeDump) {
    Value ref("T"), emptyRef;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string method;
        std::vector<TParam> args;
        // States the expected outcome independently of both encoders; equal error texts alone
        // would also satisfy the comparison of the two lines.
        bool refused;
    };
    // The refused cases are those JSON can't carry: text that is not valid UTF-8, in an argument
    // or in the method name, and numbers that are infinite or not a number. The accepted numbers
    // include a negative zero, the smallest positive double and values where the notation may
    // change to an exponent, since any difference in spelling breaks the byte comparison.
    const std::vector<Case> cases = {
        {"no arguments", "HLV30512.rdmReceitaBruta.GetEmpresa", {}, false},
        {"texts", "M.GetTabelaSN", {"01", "00001", ""}, false},
        {"every ASCII character", "M.X", {AllAscii()}, false},
        {"accents and a four-byte character", "M.X", {"Devolução à vista \xF0\x9F\x98\x80"}, false},
        {"dates", "M.X", {TDateTime::Encode(2024, 3, 1), TDateTime::Encode(1999, 12, 31, 23, 59, 58)}, false},
        {"integers", "M.X", {std::int32_t{0}, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max()}, false},
        {"numbers", "M.X", {0.1, 1234.5, 3.0, -0.0, 1e300, 1e21, 1e-7, 5e-324, -123456789.125}, false},
        {"null and by reference", "M.X", {Null{}, TParam::Ref(ref), TParam::Ref(emptyRef)}, false},
        {"a change packet", "M.SetTipoOper", {OneChange(), "01"}, false},
        {"a method name with escapes", "M.\"x\"\\\t", {}, false},
        {"broken text", "M.X", {"01", std::string("\xC3\x28")}, true},
        {"overlong form", "M.X", {std::string("\xC0\xAF")}, true},
        {"encoded surrogate", "M.X", {std::string("\xED\xA0\x80")}, true},
        {"beyond U+10FFFF", "M.X", {std::string("\xF4\x90\x80\x80")}, true},
        {"a number that is not finite", "M.X", {1.0, inf}, true},
        {"not a number", "M.X", {std::nan("")}, true},
        {"broken method name", std::string("M.\xFF"), {"01"}, true},
        {"broken text and method name", std::string("M.\xFF"), {std::string("\xFF")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = TreeRequest(41, c.method, c.args);
        EXPECT_EQ(DirectRequest(41, c.method, c.args), tree);
        // With 0 as start position rfind matches only at the beginning, so this asks whether the
        // line starts with the error prefix. For example, "no arguments" must not start with it
        // and "not a number" must.
        EXPECT_EQ(tree.rfind("error: ", 0) == 0, c.refused) << tree;
    }
}

// The tree's dump, with its default settings, escapes quotes, backslashes and control characters
// but leaves the slash and text beyond ASCII as they are, so the direct writer must do the same.
TEST(DirectRequest, EveryStringDumpsAsTheTree) {
    const std::vector<std::string> texts = {"", AllAscii(), "\x7F", "a\"b\\c/d", "ção", "\xE2\x82\xAC\xF0\x90\x8D\x88"};
    for (const std::string& t : texts) {
        std::string out;
        // The function appends to what is already there, hence a fresh string for each text.
        AppendJsonString(out, t);
        EXPECT_EQ(out, json(t).dump());
    }
}

// ---------------------------------------------------------------- answers

constexpr std::int64_t kId = 3;

// What the channel makes of one answer line while it waits for request kId.
struct LineOutcome {
    std::string kind;  // "reply", "skip" or "error: <text>"
    // Filled only when kind is "reply". For a skip or an error it stays at its defaults, so
    // comparing its fields then adds nothing to comparing the kinds.
    TServerReply reply;
};

// The reference reading, through the value tree. The order of its checks matters: lines for other
// requests are skipped before their content is judged, and the result is decoded only once the
// answer is known to be for kId.
LineOutcome General(const std::string& line, const std::vector<TParam>& args, const PacketLimits& limits) {
    try {
        std::optional<TRpcResponse> r = DecodeResponse(line);
        // An empty result is a line that answers no request, such as a notification. An id of 2 is
        // skipped while 3 is awaited, but an absent id passes, so that an error without one is
        // still reported below.
        if (!r || (r->id && *r->id != kId)) return {"skip", {}};
        if (r->isError) return {"error: rpc " + std::to_string(r->errorCode) + " " + r->errorMessage, {}};
        // An ordinary result can't be matched to a request without its id, so here a null id is an
        // error.
        if (!r->id) return {"error: null id", {}};
        return {"reply", DecodeModuleResult(r->result, args, limits)};
    } catch (const TProtocolError& e) {
        return {std::string("error: ") + e.what(), {}};
    }
}

// The straight reader returns nothing for a line it does not take, whether the line is broken or
// merely unusual. The whole line is then read again the general way, which either accepts it or
// supplies the error text.
LineOutcome Direct(const std::string& line, const std::vector<TParam>& args, const PacketLimits& limits) {
    std::optional<TModuleResponse> r = ReadModuleResponse(line, args, limits);
    if (!r) return General(line, args, limits);
    // The straight reader also takes answers to other requests; telling them apart is left to its
    // caller.
    if (r->id != kId) return {"skip", {}};
    return {"reply", std::move(r->reply)};
}

struct AnswerCase {
    const char* name;
    std::string line;
    bool taken;  // read straight, without the value tree
    // Default limits unless a case sets its own; both readers get the same ones.
    PacketLimits limits = {};
};

// Makes the test framework print the case's name instead of the raw bytes of the structure.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class DirectAnswer : public ::testing::TestWithParam<AnswerCase> {
protected:
    // A call with an argument of every kind: 0 by value, 1 a text, 2 a date,
    // 3 an integer, 4 a number and 5 a null, by reference.
    Value text{"T"}, date{TDateTime::Encode(2024, 3, 1)}, whole{std::int32_t{7}}, amount{1.5}, empty;
    // Declared after the values it refers to, because members are initialised in order of
    // declaration. The last index is 5, so a by-reference key of 6 is already beyond the
    // arguments.
    std::vector<TParam> args{"01", TParam::Ref(text), TParam::Ref(date), TParam::Ref(whole), TParam::Ref(amount),
                             TParam::Ref(empty)};
};

TEST_P(DirectAnswer, GivesWhatTheTreeGives) {
    const AnswerCase& c = GetParam();
    const LineOutcome direct = Direct(c.line, args, c.limits);
    const LineOutcome tree = General(c.line, args, c.limits);
    EXPECT_EQ(direct.kind, tree.kind);
    EXPECT_EQ(direct.reply.ok, tree.reply.ok);
    EXPECT_EQ(direct.reply.message, tree.reply.message);
    EXPECT_EQ(direct.reply.data, tree.reply.data);
    EXPECT_EQ(direct.reply.byRef, tree.reply.byRef);
    // Reads the line once more on its own, because Direct hides the fallback: a straight reader
    // that took no line at all would still match the tree in everything above.
    EXPECT_EQ(ReadModuleResponse(c.line, args, c.limits).has_value(), c.taken);
}

// Two rows, one of them with a null, and a column without a size. The columns come before the
// rows, which gives the types needed to read the values straight from the text.
const std::string kPacket =
    R"({"columns":[{"name":"CDEMPRESA","size":2,"type":"string"},{"name":"VR","type":"float"}],)"
    R"("rows":[["01",1234.5],["02",null]]})";

// The id is pasted in as raw JSON text, so a case can pass null, a quoted "3" or 3.5. The default
// is the text of kId.
std::string Answer(const std::string& result, const std::string& id = "3") {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + result + "}";
}

// A case marked as not taken may still be a valid answer, so the flag says which reader handles
// it, not whether it succeeds. By-reference values follow the argument's type: 4.0 fits the
// integer at index 3 but 1.5 does not, and 2147483648, one above the 32-bit maximum, is refused
// there yet accepted by the null argument at index 5. Keys are read as numbers, so "01" and "1"
// name the same argument, and a line with both is left to the general way.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectAnswer,
    ::testing::Values(
        // ---- read straight
        AnswerCase{"a packet as the server writes it", Answer(R"({"data":)" + kPacket + R"(,"ok":true})"), true},
        AnswerCase{"a refusal", Answer(R"({"message":"M\u00eas bloqueado.","ok":false})"), true},
        AnswerCase{"a refusal without a message", Answer(R"({"ok":false})"), true},
        AnswerCase{"a refusal ignores its data", Answer(R"({"data":)" + kPacket + R"(,"message":"x","ok":false})"), true},
        AnswerCase{"accepted without data", Answer(R"({"ok":true})"), true},
        AnswerCase{"null data, message and byRef", Answer(R"({"byRef":null,"data":null,"message":null,"ok":true})"), true},
        AnswerCase{"an accepted answer drops its message", Answer(R"({"message":"ignored","ok":true})"), true},
        AnswerCase{"keys in another order", R"({"result":{"ok":true,"data":)" + kPacket + R"(},"jsonrpc":"2.0","id":3})", true},
        AnswerCase{"unknown keys of every shape",
                   R"({"x":[{"y":[1]}],"id":3,"result":{"z":{"a":[]},"ok":true,"w":"v"},"method":"m"})", true},
        AnswerCase{"by reference, every kind",
                   Answer(R"({"byRef":{"1":"Y","2":"2024-04-01T10:20:30","3":-9,"4":7,"5":"livre"},"ok":true})"), true},
        AnswerCase{"by reference: numbers into a null argument", Answer(R"({"byRef":{"5":2147483648},"ok":true})"), true},
        AnswerCase{"by reference: a small number into a null argument", Answer(R"({"byRef":{"5":-12},"ok":true})"), true},
        AnswerCase{"by reference: a fraction into a null argument", Answer(R"({"byRef":{"5":0.25},"ok":true})"), true},
        AnswerCase{"by reference: null", Answer(R"({"byRef":{"1":null,"5":null},"ok":true})"), true},
        AnswerCase{"by reference: a whole float into an integer", Answer(R"({"byRef":{"3":4.0},"ok":true})"), true},
        AnswerCase{"by reference: an argument by value is dropped", Answer(R"({"byRef":{"0":[1,{"a":2}]},"ok":true})"), true},
        AnswerCase{"by reference: an index with a leading zero", Answer(R"({"byRef":{"01":"Z"},"ok":true})"), true},
        AnswerCase{"an answer to an earlier request", Answer(R"({"ok":true})", "2"), true},
        AnswerCase{"an unsigned id", Answer(R"({"ok":true})", "18446744073709551615"), false},

        // ---- read the general way, which takes them
        AnswerCase{"a refusal with a broken packet", Answer(R"({"data":5,"message":"x","ok":false})"), false},
        AnswerCase{"a refusal with broken by-reference values", Answer(R"({"byRef":{"9":1},"ok":false})"), false},
        AnswerCase{"an accepted answer with a message of another type", Answer(R"({"message":5,"ok":true})"), false},
        AnswerCase{"a key twice", Answer(R"({"ok":false,"ok":true})"), false},
        AnswerCase{"an id twice", R"({"id":2,"jsonrpc":"2.0","id":3,"result":{"ok":true}})", false},
        AnswerCase{"the same argument twice by reference", Answer(R"({"byRef":{"01":"A","1":"B"},"ok":true})"), false},
        AnswerCase{"a packet with its rows first", Answer(R"({"data":{"rows":[[1]],"columns":[{"name":"A","type":"float"}]},"ok":true})"), false},
        AnswerCase{"a notification", R"({"jsonrpc":"2.0","method":"aviso","params":[]})", false},

        // ---- refused, with the same error
        AnswerCase{"not JSON", "{\"id\":3,", false},
        AnswerCase{"trailing garbage", Answer(R"({"ok":true})") + " x", false},
        AnswerCase{"an array", "[]", false},
        AnswerCase{"an error answer", R"({"id":3,"jsonrpc":"2.0","error":{"code":-32601,"message":"no such method"}})", false},
        AnswerCase{"a result and an error", R"({"id":3,"result":{"ok":true},"error":{"code":1,"message":"m"}})", false},
        AnswerCase{"neither result nor error", R"({"id":3,"jsonrpc":"2.0"})", false},
        AnswerCase{"a null id", Answer(R"({"ok":true})", "null"), false},
        AnswerCase{"an id that is text", Answer(R"({"ok":true})", "\"3\""), false},
        AnswerCase{"an id with a fraction", Answer(R"({"ok":true})", "3.5"), false},
        AnswerCase{"a result that is no object", Answer("[1]"), false},
        AnswerCase{"a result without ok", Answer(R"({"data":null})"), false},
        AnswerCase{"ok that is no boolean", Answer(R"({"ok":1})"), false},
        AnswerCase{"a refusal whose message is no text", Answer(R"({"message":["x"],"ok":false})"), false},
        AnswerCase{"data that is no packet", Answer(R"({"data":[],"ok":true})"), false},
        AnswerCase{"a packet with a short row", Answer(R"({"data":{"columns":[{"name":"A","type":"float"}],"rows":[[]]},"ok":true})"), false},
        AnswerCase{"a packet with a wrong value", Answer(R"({"data":{"columns":[{"name":"A","type":"float"}],"rows":[["x"]]},"ok":true})"), false},
        AnswerCase{"a packet over the row limit", Answer(R"({"data":)" + kPacket + R"(,"ok":true})"), false,
                   [] {
                       PacketLimits l;
                       // One less than the two rows of the packet; the other limits keep their
                       // defaults.
                       l.maxRows = 1;
                       return l;
                   }()},
        AnswerCase{"byRef that is no object", Answer(R"({"byRef":[],"ok":true})"), false},
        AnswerCase{"byRef with a key that is no index", Answer(R"({"byRef":{"x":1},"ok":true})"), false},
        AnswerCase{"byRef with a negative key", Answer(R"({"byRef":{"-1":1},"ok":true})"), false},
        AnswerCase{"byRef beyond the arguments", Answer(R"({"byRef":{"6":1},"ok":true})"), false},
        AnswerCase{"byRef: text into an integer", Answer(R"({"byRef":{"3":"9"},"ok":true})"), false},
        AnswerCase{"byRef: a number into a date", Answer(R"({"byRef":{"2":20240101},"ok":true})"), false},
        AnswerCase{"byRef: an impossible date", Answer(R"({"byRef":{"2":"2024-02-30"},"ok":true})"), false},
        AnswerCase{"byRef: a fraction into an integer", Answer(R"({"byRef":{"3":1.5},"ok":true})"), false},
        AnswerCase{"byRef: beyond 32 bits into an integer", Answer(R"({"byRef":{"3":2147483648},"ok":true})"), false},
        AnswerCase{"byRef: a boolean", Answer(R"({"byRef":{"1":true},"ok":true})"), false},
        AnswerCase{"byRef: an array into a null argument", Answer(R"({"byRef":{"5":[1]},"ok":true})"), false},
        AnswerCase{"byRef: a huge unsigned into a null argument", Answer(R"({"byRef":{"5":18446744073709551615},"ok":true})"), false},
        AnswerCase{"a number beyond the double range", Answer(R"({"byRef":{"4":1e400},"ok":true})"), false},
        AnswerCase{"broken UTF-8 in a message", Answer("{\"message\":\"\xC3\x28\",\"ok\":false}"), false}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) {
        // The test framework allows only letters, digits and underscores in these names and
        // requires them to be unique. "byRef: a boolean" becomes byRef__a_boolean, so two names
        // that differ only in punctuation would collide.
        std::string n;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (const char* p = param.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The packet an answer carries is read whole, every row and type.
TEST(DirectAnswerPacket, ABigAnswerIsReadWhole) {
    // The columns cover four types, and the row counter varies them all. Row 31 holds 31, a text
    // of one x, 31/3.0 and 1 August 2006; every thirtieth text is empty.
    DataPacket p;
    p.columns = {{"NR", TFieldType::ftInteger, 0}, {"NM", TFieldType::ftString, 0}, {"VR", TFieldType::ftFloat, 0},
                 {"DT", TFieldType::ftDateTime, 0}};
    for (int i = 0; i < 2000; ++i)
        p.rows.push_back({Value(std::int32_t{i}), Value(std::string(static_cast<std::size_t>(i % 30), 'x')),
                          Value(i / 3.0), Value(TDateTime::Encode(2000 + i % 25, 1 + i % 12, 1))});
    // The packet comes from the real encoder, so this also checks that what it writes is in the
    // form the straight reader takes.
    const std::string line = Answer(R"({"data":)" + EncodeDataPacket(p) + R"(,"ok":true})");
    std::optional<TModuleResponse> r = ReadModuleResponse(line, {});
    // Without this check an answer left to the general way would go unnoticed, as there is no
    // fallback here.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, kId);
    ASSERT_TRUE(r->reply.data.has_value());
    // Compares exactly, including the thirds, so the text must carry enough digits for each double
    // to be read back unchanged.
    EXPECT_EQ(*r->reply.data, p);
}

}  // namespace
}  // namespace hlv
