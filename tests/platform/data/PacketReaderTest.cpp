// The direct packet reader against the decoding over a JSON value tree: for
// every text, the same packet or the same error, and the reader itself takes
// the packets a server writes (so the fast path is the one that runs).
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/data/JsonEvents.h"
#include "platform/data/Packet.h"
#include "platform/data/PacketJson.h"
#include "platform/data/PacketReader.h"

namespace hlv {
namespace {

// What a decoding gave: the packet, or the error's text.
struct Outcome {
    // Stays false when the decoding throws. The packet is then still the default one, so two
    // refusals compare equal on it and are told apart by their error text.
    bool ok = false;
    DataPacket packet;
    std::string error;
};

// Turns a decoding into a value that can be compared. Any exception other than PacketError, such
// as one from the JSON library, is not caught here and makes the running test fail, so a decoder
// has to report its refusals as PacketError.
template <class Decode>
Outcome Decoding(Decode&& decode) {
    Outcome o;
    try {
        o.packet = decode();
        o.ok = true;
    } catch (const PacketError& e) {
        o.error = e.what();
    }
    return o;
}

// True when the reader alone takes the text (no fallback).
bool ReaderTakes(const std::string& text, const PacketLimits& limits) {
    TDataPacketReader reader(limits);
    // Both answers are needed: the text has to be read through, and the reader has to report that
    // it is done. Done is not asked when reading failed.
    return ReadJsonEvents(text, reader) && reader.Done();
}

// No expected packet or error is stored, because the tree decoding supplies both at run time. A
// new case needs its text, its route and, where the defaults do not fit, its limits.
struct ReaderCase {
    const char* name;
    std::string json;
    // False says only that the reader gives the text up. It covers texts the tree decoding
    // accepts, such as rows before columns, as well as texts it refuses. True also requires the
    // decoding to succeed.
    bool readerTakes;  // the direct reader takes it, without the general decoding
    PacketLimits limits = {};
};

// GoogleTest finds this overload through the namespace of ReaderCase and prints the case name in
// its messages. Without it the parameter would be shown as raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class DirectPacketReading : public ::testing::TestWithParam<ReaderCase> {};

// The comparisons of success, error and packet would also pass if the reader gave up on
// everything, as the tree decoding would then answer for both sides. The check on ReaderTakes is
// what pins down the route.
TEST_P(DirectPacketReading, GivesWhatTheTreeDecodingGives) {
    const ReaderCase& c = GetParam();
    const Outcome direct = Decoding([&] { return DecodeDataPacket(c.json, c.limits); });
    const Outcome tree = Decoding([&] { return DecodeDataPacketViaTree(c.json, c.limits); });
    EXPECT_EQ(direct.ok, tree.ok) << direct.error << " / " << tree.error;
    EXPECT_EQ(direct.error, tree.error);
    EXPECT_EQ(direct.packet, tree.packet);
    EXPECT_EQ(ReaderTakes(c.json, c.limits), c.readerTakes);
    if (c.readerTakes) {
        EXPECT_TRUE(direct.ok) << "the reader took a packet the tree decoding refuses";
    }
}

// Has no outer braces, so that cases can add rows after it or leave them out. A valid row follows
// this order: text of at most 2 characters, float, date, integer.
const std::string kCols = R"("columns":[{"name":"CD","type":"string","size":2},{"name":"VR","type":"float"},)"
                          R"({"name":"DT","type":"datetime"},{"name":"NR","type":"integer"}])";

// The argument is the inside of the rows array, so an empty string gives a packet without rows and
// "1" gives a row that is a number instead of an array.
std::string WithRows(const std::string& rows) { return "{" + kCols + R"(,"rows":[)" + rows + "]}"; }

// Depth counts the enclosing object as the first level. With depth 2, {"x":[]} reaches level 2 and
// is within the limit, while {"x":[[]]} reaches level 3 and is beyond it. Rows come before columns
// in the arguments, and as all three have the same type a swapped pair would still compile.
PacketLimits Limits(std::size_t rows, std::size_t columns, std::size_t depth = 32) {
    PacketLimits l;
    l.maxRows = rows;
    l.maxColumns = columns;
    l.maxDepth = depth;
    return l;
}

// A packet as EncodeDataPacket writes it, every type and null.
std::string Encoded() {
    DataPacket p;
    p.columns = {{"CD", TFieldType::ftString, 2}, {"VR", TFieldType::ftFloat, 0},
                 {"DT", TFieldType::ftDateTime, 0}, {"NR", TFieldType::ftInteger, 0}};
    // The last row sits at the edges: Çã is two characters in four UTF-8 bytes and so fits size 2,
    // the date carries a time, and the integer is the lowest 32-bit value. The second row is null
    // in all four columns.
    p.rows = {{Value("01"), Value(1234.5), Value(TDateTime::Encode(2024, 3, 1)), Value(std::int32_t{3})},
              {Value(), Value(), Value(), Value()},
              {Value("Çã"), Value(-1e-300), Value(TDateTime::Encode(1999, 12, 31, 23, 59, 58)),
               Value(std::numeric_limits<std::int32_t>::min())}};
    // Using the real encoder ties the reader to the form it produces. A change there that the
    // reader does not follow fails the first case, even while the tree decoding still takes the
    // text.
    return EncodeDataPacket(p);
}

// Several cases stand on either side of a bound: 2147483647 is taken as an integer and 2147483648
// is not, two accented characters fit size 2 and three do not. A size of 0, also written -0, sets
// no bound, so "long text" passes. The text cut at 60 characters ends just behind the opening
// quote of the name VR, inside the column list.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectPacketReading,
    ::testing::Values(
        // ---- taken by the reader
        ReaderCase{"as the server writes it", Encoded(), true},
        ReaderCase{"no rows", WithRows(""), true},
        ReaderCase{"no columns, empty rows", R"({"columns":[],"rows":[[],[]]})", true},
        ReaderCase{"numbers of every form", WithRows(R"(["01",-0,"2024-01-01",-0],["02",1e2,"2024-01-01",3.0],)"
                                                     R"(["03",18446744073709551615,"2024-01-01",-2147483648],)"
                                                     R"(["04",-9223372036854775808,"2024-01-01",2147483647])"),
                   true},
        ReaderCase{"texts with escapes and accents", WithRows(R"(["\u00e3\"",0,"2024-01-01",0],["\ud83d\ude00",0,"2024-01-01",0])"), true},
        ReaderCase{"accented text at its size", WithRows(R"(["ãã",1,"2024-01-01",1])"), true},
        ReaderCase{"date with a time", WithRows(R"(["01",1,"2024-04-01T10:20:30",null])"), true},
        ReaderCase{"unknown keys of every shape are ignored",
                   R"({"x":{"a":[1,{"b":[]}]},"columns":[{"name":"A","type":"float","note":[1,[2]],"size":null}],)"
                   R"("y":[[["z"]]],"rows":[[1]],"z":null})",
                   true},
        ReaderCase{"keys of a column in any order", R"({"columns":[{"size":3,"type":"string","name":"A"}],"rows":[["abc"]]})", true},
        ReaderCase{"size of a number column dropped", R"({"columns":[{"name":"A","type":"float","size":9}],"rows":[[1]]})", true},
        ReaderCase{"size -0", R"({"columns":[{"name":"A","type":"string","size":-0}],"rows":[["long text"]]})", true},
        ReaderCase{"escaped key names", R"({"\u0063olumns":[{"n\u0061me":"A","type":"float"}],"rows":[[1]]})", true},
        ReaderCase{"rows at their limit", R"({"columns":[{"name":"X","type":"float"}],"rows":[[1],[2]]})", true,
                   Limits(2, 1)},
        ReaderCase{"nesting at its limit", R"({"columns":[],"rows":[],"x":[]})", true, Limits(10, 10, 2)},
        ReaderCase{"a deep ignored value within the limit",
                   R"({"columns":[],"rows":[],"x":)" + std::string(40, '[') + std::string(40, ']') + "}", true,
                   Limits(10, 10, 64)},
        ReaderCase{"white space around everything", " \n{ \"columns\" : [ ] , \"rows\" : [ ] } \t", true},

        // ---- left to the tree decoding, which takes them
        ReaderCase{"rows before columns", R"({"rows":[[1]],"columns":[{"name":"A","type":"float"}]})", false},
        ReaderCase{"a key twice", R"({"columns":[],"rows":[[1]],"rows":[]})", false},
        ReaderCase{"a column key twice", R"({"columns":[{"name":"A","name":"B","type":"float"}],"rows":[]})", false},

        // ---- refused: the same error either way
        ReaderCase{"not json", "{columns", false},
        ReaderCase{"empty text", "", false},
        ReaderCase{"trailing garbage", WithRows("") + " x", false},
        ReaderCase{"cut short", WithRows(R"(["01",1,"2024-01-01",1])").substr(0, 60), false},
        ReaderCase{"array at top", "[]", false},
        ReaderCase{"number at top", "7", false},
        ReaderCase{"missing columns", R"({"rows":[]})", false},
        ReaderCase{"missing rows", "{" + kCols + "}", false},
        ReaderCase{"columns not an array", R"({"columns":{},"rows":[]})", false},
        ReaderCase{"column not an object", R"({"columns":[1],"rows":[]})", false},
        ReaderCase{"column without name", R"({"columns":[{"type":"float"}],"rows":[]})", false},
        ReaderCase{"column without type", R"({"columns":[{"name":"A"}],"rows":[]})", false},
        ReaderCase{"column name null", R"({"columns":[{"name":null,"type":"float"}],"rows":[]})", false},
        ReaderCase{"empty column name", R"({"columns":[{"name":"","type":"float"}],"rows":[]})", false},
        ReaderCase{"unknown type", R"({"columns":[{"name":"X","type":"money"}],"rows":[]})", false},
        ReaderCase{"type a number", R"({"columns":[{"name":"X","type":1}],"rows":[]})", false},
        ReaderCase{"negative size", R"({"columns":[{"name":"X","type":"string","size":-1}],"rows":[]})", false},
        ReaderCase{"size beyond 32 bits", R"({"columns":[{"name":"X","type":"string","size":2147483648}],"rows":[]})", false},
        ReaderCase{"size a fraction", R"({"columns":[{"name":"X","type":"string","size":2.5}],"rows":[]})", false},
        ReaderCase{"size a string", R"({"columns":[{"name":"X","type":"string","size":"2"}],"rows":[]})", false},
        ReaderCase{"duplicate column", R"({"columns":[{"name":"X","type":"float"},{"name":"x","type":"float"}],"rows":[]})", false},
        ReaderCase{"rows not an array", "{" + kCols + R"(,"rows":{}})", false},
        ReaderCase{"row not an array", WithRows("{}"), false},
        ReaderCase{"row a number", WithRows("1"), false},
        ReaderCase{"short row", WithRows(R"(["01",1,"2024-01-01"])"), false},
        ReaderCase{"long row", WithRows(R"(["01",1,"2024-01-01",1,2])"), false},
        ReaderCase{"array as a value", WithRows(R"(["01",[1],"2024-01-01",1])"), false},
        ReaderCase{"object as a value", WithRows(R"(["01",{},"2024-01-01",1])"), false},
        ReaderCase{"number in text column", WithRows(R"([1,1,"2024-01-01",1])"), false},
        ReaderCase{"text in number column", WithRows(R"(["01","1","2024-01-01",1])"), false},
        ReaderCase{"boolean in number column", WithRows(R"(["01",true,"2024-01-01",1])"), false},
        ReaderCase{"bad date", WithRows(R"(["01",1,"2024-02-30",1])"), false},
        ReaderCase{"date without its day", WithRows(R"(["01",1,"2024-02",1])"), false},
        ReaderCase{"date as number", WithRows(R"(["01",1,20240101,1])"), false},
        ReaderCase{"fraction in integer column", WithRows(R"(["01",1,"2024-01-01",1.5])"), false},
        ReaderCase{"integer beyond 32 bits", WithRows(R"(["01",1,"2024-01-01",2147483648])"), false},
        ReaderCase{"negative integer beyond 32 bits", WithRows(R"(["01",1,"2024-01-01",-2147483649])"), false},
        ReaderCase{"float integer beyond 32 bits", WithRows(R"(["01",1,"2024-01-01",3e9])"), false},
        ReaderCase{"text in integer column", WithRows(R"(["01",1,"2024-01-01","1"])"), false},
        ReaderCase{"huge float", WithRows(R"(["01",1e999,"2024-01-01",1])"), false},
        ReaderCase{"text longer than its size", WithRows(R"(["012",1,"2024-01-01",1])"), false},
        ReaderCase{"accented text longer than its size", WithRows(R"(["ããã",1,"2024-01-01",1])"), false},
        ReaderCase{"invalid UTF-8", WithRows("[\"\xC3\x28\",1,\"2024-01-01\",1]"), false},
        ReaderCase{"overlong UTF-8", WithRows("[\"\xC0\xAF\",1,\"2024-01-01\",1]"), false},
        ReaderCase{"invalid UTF-8 in a column name", "{\"columns\":[{\"name\":\"\xFF\",\"type\":\"float\"}],\"rows\":[]}", false},
        ReaderCase{"lone surrogate escape", WithRows(R"(["\ud800",1,"2024-01-01",1])"), false},
        ReaderCase{"deep nesting", std::string(100000, '['), false},
        ReaderCase{"deep nesting in a row", WithRows(std::string(40, '[') + std::string(40, ']')), false},
        ReaderCase{"nesting beyond the limit in an ignored key", R"({"columns":[],"rows":[],"x":[[]]})", false,
                   Limits(10, 10, 2)},
        ReaderCase{"too many rows", R"({"columns":[{"name":"X","type":"float"}],"rows":[[1],[2],[3]]})", false,
                   Limits(2, 1)},
        ReaderCase{"too many columns", R"({"columns":[{"name":"X","type":"float"},{"name":"Y","type":"float"}],"rows":[]})",
                   false, Limits(2, 1)}),
    [](const ::testing::TestParamInfo<ReaderCase>& param) {
        // GoogleTest accepts letters, digits and underscores in a generated name and requires the
        // names to be unique. "size -0" becomes size__0, so two case names that differ only in
        // punctuation would collide and stop the test program.
        std::string n;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        for (const char* p = param.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The parameterised cases accept any message as long as both decodings give it; this test fixes
// one message word for word.
TEST(DirectPacketReading, TheErrorOfARefusedPacketNamesWhereItIs) {
    // The reader stops; the message is the general decoding's, with the place.
    try {
        DecodeDataPacket(WithRows(R"(["01",1,"2024-01-01",1],["02","x","2024-01-01",1])"));
        // Without this line an accepted packet would let the test pass, as nothing would reach the
        // handler.
        FAIL() << "accepted";
    } catch (const PacketError& e) {
        // Rows are counted from 0, so the second row is rows[1], while the column is given by
        // name.
        EXPECT_STREQ(e.what(), "packet.rows[1], column VR: expected a number, found a string");
    }
}

TEST(DirectPacketReading, ABigPacketIsReadWhole) {
    DataPacket p;
    p.columns = {{"NR", TFieldType::ftInteger, 0}, {"NM", TFieldType::ftString, 0}, {"VR", TFieldType::ftFloat, 0}};
    // Row i holds i, a text of i % 40 letters and i / 7, so row 40 has an empty text and row 79
    // one of 39 letters. Most sevenths are not exact in binary, so the equality below needs number
    // texts that keep the full double.
    for (int i = 0; i < 5000; ++i)
        p.rows.push_back({Value(std::int32_t{i}), Value(std::string(static_cast<std::size_t>(i % 40), 'a')),
                          Value(i / 7.0)});
    const std::string text = EncodeDataPacket(p);
    // Uses the default limits, which therefore have to admit 5000 rows.
    EXPECT_TRUE(ReaderTakes(text, {}));
    EXPECT_EQ(DecodeDataPacket(text), p);
}

struct ScalarCase {
    const char* name;
    // Its stored kind (signed, unsigned, float or text) picks the conversion under test, so the
    // C++ type it is built from matters: 1 as std::uint64_t takes the unsigned path, -7 as int the
    // signed one.
    nlohmann::json json;  // a scalar
    TFieldType type;
};

// The scalar conversions against ValueFromJson: the same value, or false
// where ValueFromJson refuses.
TEST(JsonScalarToValue, AgreesWithValueFromJson) {
    const ScalarCase cases[] = {
        {"integer as float", nlohmann::json(-7), TFieldType::ftFloat},
        {"integer as integer", nlohmann::json(-7), TFieldType::ftInteger},
        {"int32 minimum", nlohmann::json(std::int64_t{-2147483648LL}), TFieldType::ftInteger},
        {"below int32", nlohmann::json(std::int64_t{-2147483649LL}), TFieldType::ftInteger},
        {"integer as text", nlohmann::json(-7), TFieldType::ftString},
        {"integer as date", nlohmann::json(-7), TFieldType::ftDateTime},
        {"unsigned as float", nlohmann::json(std::uint64_t{18446744073709551615ULL}), TFieldType::ftFloat},
        {"unsigned at int32 maximum", nlohmann::json(std::uint64_t{2147483647}), TFieldType::ftInteger},
        {"unsigned above int32", nlohmann::json(std::uint64_t{2147483648ULL}), TFieldType::ftInteger},
        {"unsigned as text", nlohmann::json(std::uint64_t{1}), TFieldType::ftString},
        {"float as float", nlohmann::json(0.1), TFieldType::ftFloat},
        {"whole float as integer", nlohmann::json(3.0), TFieldType::ftInteger},
        {"negative whole float as integer", nlohmann::json(-2147483648.0), TFieldType::ftInteger},
        {"fraction as integer", nlohmann::json(3.5), TFieldType::ftInteger},
        {"float above int32", nlohmann::json(2147483648.0), TFieldType::ftInteger},
        {"float as date", nlohmann::json(1.0), TFieldType::ftDateTime},
        {"text as text", nlohmann::json("Çã"), TFieldType::ftString},
        {"broken text", nlohmann::json(std::string("\xC3")), TFieldType::ftString},
        {"text as date", nlohmann::json("2024-02-29"), TFieldType::ftDateTime},
        {"date and time", nlohmann::json("2024-02-29T23:59:59"), TFieldType::ftDateTime},
        {"impossible date", nlohmann::json("2023-02-29"), TFieldType::ftDateTime},
        {"text as float", nlohmann::json("1"), TFieldType::ftFloat},
        {"text as integer", nlohmann::json("1"), TFieldType::ftInteger},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool expectedOk = true;
        Value expected;
        try {
            expected = ValueFromJson(c.json, c.type, "x");
        } catch (const PacketError&) {
            expectedOk = false;
        }
        Value got;
        bool ok = false;
        // The unsigned test has to come first: is_number_integer is also true for unsigned values,
        // and 18446744073709551615 read as std::int64_t would become -1. The final branch reads a
        // string, so a null or boolean case would throw the library's type error there.
        if (c.json.is_number_unsigned()) ok = JsonUnsignedToValue(c.json.get<std::uint64_t>(), c.type, got);
        else if (c.json.is_number_integer()) ok = JsonIntegerToValue(c.json.get<std::int64_t>(), c.type, got);
        else if (c.json.is_number_float()) ok = JsonFloatToValue(c.json.get<double>(), c.type, got);
        else ok = JsonStringToValue(c.json.get<std::string>(), c.type, got);
        EXPECT_EQ(ok, expectedOk);
        if (ok && expectedOk) {
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
}  // namespace hlv
