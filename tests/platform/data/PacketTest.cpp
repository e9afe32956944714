/*
 * Checks the JSON form of data packets and change packets in both directions. Valid packets must
 * come back equal after encoding and decoding. Malformed ones must raise PacketError with a
 * message that names the place or the reason, so a failure can be traced to a row and column.
 * Size, depth, row and column limits are tested apart from the content rules. The encoder has its
 * own checks and refuses values that JSON cannot hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/data/Packet.h"
#include "platform/data/PacketJson.h"

namespace hlv {
namespace {

// Shared by the round trip and by the wire example, which leaves "size" out for the last three
// columns; the 0 given here is therefore also the expected default.
std::vector<PacketColumn> MonthColumns() {
    return {{"CDEMPRESA", TFieldType::ftString, 2},
            {"VRRECEITABR", TFieldType::ftFloat, 0},
            {"DTREFRECEITABR", TFieldType::ftDateTime, 0},
            {"CDMES", TFieldType::ftInteger, 0}};
}

// The rows cover the edges: all nulls, an empty text that must stay distinct from null, accented
// text, both ends of the 32-bit range, a float of 1e300 and a date with a time part.
TEST(DataPacket, RoundTripsEveryTypeAndNull) {
    DataPacket p;
    p.columns = MonthColumns();
    p.rows = {{Value("01"), Value(1234.5), Value(TDateTime::Encode(2024, 3, 1)), Value(std::int32_t{3})},
              {Value(), Value(), Value(), Value()},
              {Value("Çã"), Value(-0.01), Value(TDateTime::Encode(1999, 12, 31, 23, 59, 58)),
               Value(std::numeric_limits<std::int32_t>::min())},
              {Value(""), Value(1e300), Value(TDateTime::Encode(2024, 2, 29)),
               Value(std::numeric_limits<std::int32_t>::max())}};
    const std::string text = EncodeDataPacket(p);
    EXPECT_EQ(text.find('\n'), std::string::npos);  // one line on the wire
    EXPECT_EQ(DecodeDataPacket(text), p);
    // The same round trip through the JSON object alone, without the text step.
    EXPECT_EQ(DataPacketFromJson(DataPacketToJson(p)), p);
}

TEST(DataPacket, DecodesTheWireExample) {
    const DataPacket p = DecodeDataPacket(
        R"({"columns":[{"name":"CDEMPRESA","type":"string","size":2},{"name":"VRRECEITABR","type":"float"},)"
        R"({"name":"DTREFRECEITABR","type":"datetime"},{"name":"CDMES","type":"integer"}],)"
        R"("rows":[["01",1234.5,"2024-03-01",3],["02",7,"2024-04-01T10:20:30",null]]})");
    // ASSERT stops the test here if the columns or the row count are wrong, so the indexing below
    // stays in range.
    ASSERT_EQ(p.columns, MonthColumns());
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0][0], Value("01"));
    EXPECT_EQ(p.rows[0][1], Value(1234.5));
    // A date without a time part is read as midnight.
    EXPECT_EQ(p.rows[0][2], Value(TDateTime::Encode(2024, 3, 1)));
    EXPECT_EQ(p.rows[0][3], Value(std::int32_t{3}));
    EXPECT_EQ(p.rows[1][1], Value(7.0));  // a JSON integer in a float column is a double
    EXPECT_EQ(p.rows[1][2], Value(TDateTime::Encode(2024, 4, 1, 10, 20, 30)));
    EXPECT_TRUE(p.rows[1][3].IsNull());
    // Column names are matched without regard to case, and an unknown name gives -1 rather than an
    // exception.
    EXPECT_EQ(p.ColumnIndex("vrreceitabr"), 1);
    EXPECT_EQ(p.ColumnIndex("NOPE"), -1);
}

TEST(ChangePacket, RoundTrips) {
    ChangePacket c;
    c.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}, {"VRSALDO", TFieldType::ftFloat, 0}};
    c.inserted = {{Value("10"), Value(1.5)}};
    c.deleted = {{Value("11"), Value()}};
    // A modified entry is a pair of whole rows, the old one first and the new one second.
    c.modified = {{{Value("12"), Value(1.0)}, {Value("12"), Value(2.0)}}};
    const std::string text = EncodeChangePacket(c);
    EXPECT_EQ(DecodeChangePacket(text), c);
    EXPECT_EQ(ChangePacketFromJson(ChangePacketToJson(c)), c);
    EXPECT_FALSE(c.Empty());
    EXPECT_TRUE(ChangePacket{}.Empty());
}

TEST(ChangePacket, EncodesTheDocumentedShape) {
    ChangePacket c;
    c.columns = {{"CD", TFieldType::ftString, 2}};
    c.modified = {{{Value("01")}, {Value("02")}}};
    const nlohmann::json j = ChangePacketToJson(c);
    EXPECT_EQ(j["columns"][0]["name"], "CD");
    EXPECT_EQ(j["columns"][0]["type"], "string");
    EXPECT_EQ(j["columns"][0]["size"], 2);
    // Lists without entries are still written as arrays, because the decoder insists on all three
    // keys.
    EXPECT_TRUE(j["inserted"].is_array());
    EXPECT_TRUE(j["deleted"].is_array());
    EXPECT_EQ(j["modified"][0]["old"][0], "01");
    EXPECT_EQ(j["modified"][0]["new"][0], "02");
}

// One broken packet. The name only labels failures; the text in mentions must appear in the error
// message.
struct MalformedCase {
    const char* name;
    std::string json;
    const char* mentions;  // a piece the message must carry
};

class MalformedDataPacket : public ::testing::TestWithParam<MalformedCase> {};

// Only PacketError is caught, so an error type leaking from the JSON library fails the test too.
TEST_P(MalformedDataPacket, IsAClearPacketError) {
    const MalformedCase& c = GetParam();
    try {
        DecodeDataPacket(c.json);
        FAIL() << "accepted: " << c.name;
    } catch (const PacketError& e) {
        EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
    }
}

// A columns fragment without the outer braces, so that a case can add its own rows. A valid row
// has the order text, number, date, integer, for example ["01",1,"2024-01-01",1].
const std::string kCols = R"("columns":[{"name":"CD","type":"string","size":2},{"name":"VR","type":"float"},)"
                          R"({"name":"DT","type":"datetime"},{"name":"NR","type":"integer"}])";

// Most cases break a single rule and leave the rest valid, so the message can only come from that
// rule. "X" and "x" clash because names ignore case, 2147483648 is one past the largest 32-bit
// integer, and "ããã" is counted as 3 characters although it takes 6 bytes. The runs of '[' are not
// valid JSON either, yet the message must be about depth, so depth is checked before the parser
// can complain or recurse.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDataPacket,
    ::testing::Values(
        MalformedCase{"not json", "{columns", "not valid JSON"},
        MalformedCase{"empty text", "", "not valid JSON"},
        MalformedCase{"trailing garbage", "{" + kCols + R"(,"rows":[]} x)", "not valid JSON"},
        MalformedCase{"array at top", "[]", "expected an object"},
        MalformedCase{"missing columns", R"({"rows":[]})", "missing key \"columns\""},
        MalformedCase{"missing rows", "{" + kCols + "}", "missing key \"rows\""},
        MalformedCase{"columns not an array", R"({"columns":{},"rows":[]})", "expected an array"},
        MalformedCase{"column not an object", R"({"columns":[1],"rows":[]})", "expected an object"},
        MalformedCase{"column without name", R"({"columns":[{"type":"float"}],"rows":[]})", "missing key \"name\""},
        MalformedCase{"column name a number", R"({"columns":[{"name":5,"type":"float"}],"rows":[]})",
                      "expected a string"},
        MalformedCase{"empty column name", R"({"columns":[{"name":"","type":"float"}],"rows":[]})", "empty column"},
        MalformedCase{"unknown type", R"({"columns":[{"name":"X","type":"money"}],"rows":[]})", "money"},
        MalformedCase{"negative size", R"({"columns":[{"name":"X","type":"string","size":-1}],"rows":[]})", "size"},
        MalformedCase{"size a string", R"({"columns":[{"name":"X","type":"string","size":"2"}],"rows":[]})", "size"},
        MalformedCase{"duplicate column", R"({"columns":[{"name":"X","type":"float"},{"name":"x","type":"float"}],"rows":[]})",
                      "duplicate column"},
        MalformedCase{"row not an array", "{" + kCols + R"(,"rows":[{}]})", "rows[0]"},
        MalformedCase{"short row", "{" + kCols + R"(,"rows":[["01",1,"2024-01-01"]]})", "3 values for 4 columns"},
        MalformedCase{"long row", "{" + kCols + R"(,"rows":[["01",1,"2024-01-01",1,2]]})", "5 values for 4 columns"},
        MalformedCase{"number in text column", "{" + kCols + R"(,"rows":[[1,1,"2024-01-01",1]]})", "column CD"},
        MalformedCase{"text in number column", "{" + kCols + R"(,"rows":[["01","1","2024-01-01",1]]})", "column VR"},
        MalformedCase{"boolean in number column", "{" + kCols + R"(,"rows":[["01",true,"2024-01-01",1]]})",
                      "a boolean"},
        MalformedCase{"bad date", "{" + kCols + R"(,"rows":[["01",1,"2024-02-30",1]]})", "column DT"},
        MalformedCase{"date as number", "{" + kCols + R"(,"rows":[["01",1,20240101,1]]})", "column DT"},
        MalformedCase{"fraction in integer column", "{" + kCols + R"(,"rows":[["01",1,"2024-01-01",1.5]]})",
                      "column NR"},
        MalformedCase{"integer beyond 32 bits", "{" + kCols + R"(,"rows":[["01",1,"2024-01-01",2147483648]]})",
                      "32-bit"},
        MalformedCase{"huge float", "{" + kCols + R"(,"rows":[["01",1e999,"2024-01-01",1]]})", "JSON"},
        MalformedCase{"text longer than its size", "{" + kCols + R"(,"rows":[["012",1,"2024-01-01",1]]})",
                      "exceeds the column size 2"},
        MalformedCase{"accented text longer than its size", "{" + kCols + R"(,"rows":[["ããã",1,"2024-01-01",1]]})",
                      "3 characters"},
        MalformedCase{"invalid UTF-8", "{" + kCols + "," + std::string("\"rows\":[[\"\xC3\x28\",1,\"2024-01-01\",1]]}"),
                      "JSON"},
        MalformedCase{"overlong UTF-8", "{" + kCols + "," + std::string("\"rows\":[[\"\xC0\xAF\",1,\"2024-01-01\",1]]}"),
                      "JSON"},
        MalformedCase{"lone surrogate escape", "{" + kCols + R"(,"rows":[["\ud800",1,"2024-01-01",1]]})", "JSON"},
        MalformedCase{"deep nesting", std::string(100000, '['), "nested deeper"},
        MalformedCase{"deep nesting in a row", "{" + kCols + R"(,"rows":[[)" + std::string(40, '[') + "]]}",
                      "nested deeper"}));

TEST(PacketLimits, RefusesBigInputBeforeParsing) {
    PacketLimits small;
    // The text below is longer than 64 bytes but otherwise valid, as the call with default limits
    // shows. Its column size of 0 sets no limit on the 22 letters.
    small.maxBytes = 64;
    const std::string text = R"({"columns":[{"name":"X","type":"string","size":0}],"rows":[["aaaaaaaaaaaaaaaaaaaaaa"]]})";
    EXPECT_THROW(DecodeDataPacket(text, small), PacketError);
    EXPECT_NO_THROW(DecodeDataPacket(text));
}

TEST(PacketLimits, RefusesTooManyRowsAndColumns) {
    PacketLimits small;
    // The limit is inclusive: two rows pass and three are refused.
    small.maxRows = 2;
    small.maxColumns = 1;
    EXPECT_THROW(DecodeDataPacket(R"({"columns":[{"name":"X","type":"float"}],"rows":[[1],[2],[3]]})", small),
                 PacketError);
    EXPECT_NO_THROW(DecodeDataPacket(R"({"columns":[{"name":"X","type":"float"}],"rows":[[1],[2]]})", small));
    // Two columns against a limit of one fail even though there are no rows.
    EXPECT_THROW(DecodeDataPacket(R"({"columns":[{"name":"X","type":"float"},{"name":"Y","type":"float"}],"rows":[]})",
                                  small),
                 PacketError);
    // The row limit applies to the three lists together: one inserted, one deleted and one
    // modified entry make 3 against a limit of 2, although no list exceeds it alone.
    EXPECT_THROW(DecodeChangePacket(R"({"columns":[{"name":"X","type":"float"}],"inserted":[[1]],"deleted":[[2]],)"
                                    R"("modified":[{"old":[3],"new":[4]}]})",
                                    small),
                 PacketError);
}

TEST(PacketDepth, BracketsInsideStringsDoNotCount) {
    // The depth count must skip strings and must also know that \" does not end one. The string
    // holds 1000 opening brackets, an escaped quote and a closing bracket, none of which is
    // structure.
    const std::string text =
        R"({"columns":[{"name":"X","type":"string","size":0}],"rows":[[")" + std::string(1000, '[') + R"(\"]"]]})";
    const DataPacket p = DecodeDataPacket(text);
    EXPECT_EQ(p.rows[0][0].AsString(), std::string(1000, '[') + "\"]");
}

// The message must lead to the exact place, down to modified[0].new, where the new row has two
// values for one column.
TEST(MalformedChangePacket, NamesWhatIsWrong) {
    const std::string cols = R"("columns":[{"name":"X","type":"float"}])";
    struct Case {
        std::string json;
        const char* mentions;
    };
    const Case cases[] = {
        {"{" + cols + R"(,"deleted":[],"modified":[]})", "missing key \"inserted\""},
        {"{" + cols + R"(,"inserted":[],"modified":[]})", "missing key \"deleted\""},
        {"{" + cols + R"(,"inserted":[],"deleted":[]})", "missing key \"modified\""},
        {"{" + cols + R"(,"inserted":[],"deleted":[],"modified":[{"old":[1]}]})", "missing key \"new\""},
        {"{" + cols + R"(,"inserted":[],"deleted":[],"modified":[[1]]})", "modified[0]"},
        {"{" + cols + R"(,"inserted":[[1,2]],"deleted":[],"modified":[]})", "inserted[0]"},
        {"{" + cols + R"(,"inserted":[],"deleted":[["a"]],"modified":[]})", "deleted[0]"},
        {"{" + cols + R"(,"inserted":[],"deleted":[],"modified":[{"old":[1],"new":[null,2]}]})", "modified[0].new"},
    };
    for (const Case& c : cases) {
        try {
            DecodeChangePacket(c.json);
            // Records the failure and lets the loop go on to the remaining cases, where FAIL()
            // would leave the test at once.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const PacketError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(PacketEncoding, RefusesWhatJsonCannotCarry) {
    DataPacket p;
    p.columns = {{"X", TFieldType::ftFloat, 0}};
    p.rows = {{Value(std::nan(""))}};
    // JSON has no notation for NaN or infinity, so the encoder must refuse them instead of writing
    // null in their place.
    EXPECT_THROW(EncodeDataPacket(p), PacketError);
    p.rows = {{Value(std::numeric_limits<double>::infinity())}};
    EXPECT_THROW(EncodeDataPacket(p), PacketError);
    // The column becomes a text column, so the refusal below is due to the bytes and not to a type
    // mismatch.
    p.columns = {{"X", TFieldType::ftString, 0}};
    // The byte 0xFF never occurs in valid UTF-8.
    p.rows = {{Value(std::string("\xFF"))}};
    EXPECT_THROW(EncodeDataPacket(p), PacketError);
    p.rows = {{Value("a"), Value("b")}};  // row longer than the columns
    EXPECT_THROW(EncodeDataPacket(p), PacketError);
}

// The column type decides how a JSON number is read: 3 becomes a double for a float column, and
// 3.0 becomes an integer for an integer column because it has no fraction.
TEST(ValueJson, ReadsByColumnType) {
    EXPECT_EQ(ValueFromJson(nlohmann::json(3), TFieldType::ftFloat, "x"), Value(3.0));
    EXPECT_EQ(ValueFromJson(nlohmann::json(3.0), TFieldType::ftInteger, "x"), Value(std::int32_t{3}));
    // The smallest 32-bit value is accepted, and the next one down is refused on the line after.
    EXPECT_EQ(ValueFromJson(nlohmann::json(-2147483648LL), TFieldType::ftInteger, "x"),
              Value(std::numeric_limits<std::int32_t>::min()));
    EXPECT_THROW(ValueFromJson(nlohmann::json(-2147483649LL), TFieldType::ftInteger, "x"), PacketError);
    // A JSON object can hold a string that is not UTF-8 when it is built in code, so the value
    // reader has to check this itself and cannot rely on the text parser.
    EXPECT_THROW(ValueFromJson(nlohmann::json(std::string("\xC3")), TFieldType::ftString, "here"), PacketError);
    EXPECT_TRUE(ValueFromJson(nlohmann::json(nullptr), TFieldType::ftDateTime, "x").IsNull());
    EXPECT_EQ(ValueToJson(Value(TDateTime::Encode(2024, 3, 1, 10, 0, 0))), "2024-03-01T10:00:00");
    try {
        // The last argument says where the value stands, and it must reappear in the message.
        ValueFromJson(nlohmann::json("x"), TFieldType::ftFloat, "row 7, column VR");
        FAIL();
    } catch (const PacketError& e) {
        EXPECT_NE(std::string(e.what()).find("row 7, column VR"), std::string::npos);
    }
}

}  // namespace
}  // namespace hlv
