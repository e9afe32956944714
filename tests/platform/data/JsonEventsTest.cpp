// The one-pass JSON event reader against nlohmann's parser: for every text
// it reads, the same events with the same values; for the texts it leaves,
// false (the general parser then decides).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/data/JsonEvents.h"

namespace hlv {
namespace {

using json = nlohmann::json;

// Writes every event down, exactly (a double by its bits).
struct Recorder {
    std::vector<std::string> events;

    bool null() { return Add("null"); }
    bool boolean(bool b) { return Add(b ? "true" : "false"); }
    bool number_integer(json::number_integer_t i) { return Add("int " + std::to_string(i)); }
    bool number_unsigned(json::number_unsigned_t u) { return Add("uint " + std::to_string(u)); }
    bool number_float(json::number_float_t d, const json::string_t&) {
        char bits[32];
        std::snprintf(bits, sizeof bits, "%a", d);
        return Add(std::string("float ") + bits);
    }
    bool string(json::string_t& s) { return Add("text " + s); }
    bool binary(json::binary_t&) { return Add("binary"); }
    bool start_object(std::size_t) { return Add("{"); }
    bool key(json::string_t& k) { return Add("key " + k); }
    bool end_object() { return Add("}"); }
    bool start_array(std::size_t) { return Add("["); }
    bool end_array() { return Add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool Add(std::string e) {
        events.push_back(std::move(e));
        return true;
    }
};

struct EventsCase {
    const char* name;
    std::string text;
    bool read;  // this reader reads it (else it answers false)
};

void PrintTo(const EventsCase& c, std::ostream* os) { *os << c.name; }

class JsonEvents : public ::testing::TestWithParam<EventsCase> {};

TEST_P(JsonEvents, AreTheParsersEvents) {
    const EventsCase& c = GetParam();
    Recorder mine, theirs;
    const bool read = ReadJsonEvents(c.text, mine);
    const bool parsed = json::sax_parse(c.text, &theirs);
    EXPECT_EQ(read, c.read);
    if (read) {
        EXPECT_TRUE(parsed) << "read a text the parser refuses";
        EXPECT_EQ(mine.events, theirs.events);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEvents,
    ::testing::Values(
        // ---- read
        EventsCase{"a packet", R"({"columns":[{"name":"A","size":2,"type":"string"}],"rows":[["01"],[null]]})", true},
        EventsCase{"every literal", "[true,false,null]", true},
        EventsCase{"scalars at the top", "  \"x\"  ", true},
        EventsCase{"a number at the top", "12", true},
        EventsCase{"empty containers", R"({"a":{},"b":[],"c":[[],{}]})", true},
        EventsCase{"blanks everywhere", " \t\r\n{ \"a\" :\n[ 1 ,\t2 ] , \"b\" : { } } \n", true},
        EventsCase{"integers", "[0,-0,7,-7,9223372036854775807,-9223372036854775808,18446744073709551615]", true},
        EventsCase{"doubles", "[0.0,-0.0,0.1,1.5e3,1E-3,2e+2,-1.25,123456789.123456789,1.7976931348623157e308,"
                              "4.9406564584124654e-324,2.2250738585072014e-308,0.30000000000000004]",
                   true},
        EventsCase{"escapes", R"(["\"\\\/\b\f\n\r\t","\u0000\u001f\u0041\u00e3\u20ac","\uD83D\uDE00","\ud800\udc00"])", true},
        EventsCase{"UTF-8 as it is", "[\"ção \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]", true},
        EventsCase{"UTF-8 in a key", "{\"ção\":1}", true},
        EventsCase{"a key twice", R"({"a":1,"a":2})", true},
        EventsCase{"nesting at the reader's limit", std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']'),
                   true},

        // ---- left to the parser, which reads them
        EventsCase{"a byte-order mark", "\xEF\xBB\xBF[1]", false},
        EventsCase{"an integer beyond 64 bits", "[18446744073709551616]", false},
        EventsCase{"a negative integer beyond 64 bits", "[-9223372036854775809]", false},
        EventsCase{"a double below the smallest", "[1e-400]", false},
        EventsCase{"nesting beyond the reader's limit",
                   std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']'), false},

        // ---- refused by both
        EventsCase{"empty", "", false},
        EventsCase{"blanks only", "  ", false},
        EventsCase{"two values", "1 2", false},
        EventsCase{"trailing garbage", "[1] x", false},
        EventsCase{"a trailing comma in an array", "[1,]", false},
        EventsCase{"a trailing comma in an object", R"({"a":1,})", false},
        EventsCase{"a missing colon", R"({"a" 1})", false},
        EventsCase{"a key that is no text", "{1:2}", false},
        EventsCase{"unclosed array", "[1", false},
        EventsCase{"unclosed object", R"({"a":1)", false},
        EventsCase{"mismatched brackets", "[1}", false},
        EventsCase{"a closing bracket alone", "]", false},
        EventsCase{"unclosed text", "[\"abc", false},
        EventsCase{"a control character in a text", "[\"a\nb\"]", false},
        EventsCase{"an unknown escape", R"(["\x"])", false},
        EventsCase{"a short unicode escape", R"(["\u12"])", false},
        EventsCase{"a bad hex digit", R"(["\u12g4"])", false},
        EventsCase{"a lone high surrogate", R"(["\ud800"])", false},
        EventsCase{"a high surrogate before text", R"(["\ud800x"])", false},
        EventsCase{"a lone low surrogate", R"(["\udc00"])", false},
        EventsCase{"two high surrogates", R"(["\ud800\ud800"])", false},
        EventsCase{"broken UTF-8", "[\"\xC3\x28\"]", false},
        EventsCase{"an overlong form", "[\"\xC0\xAF\"]", false},
        EventsCase{"an encoded surrogate", "[\"\xED\xA0\x80\"]", false},
        EventsCase{"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
        EventsCase{"a cut sequence", "[\"\xE2\x82\"]", false},
        EventsCase{"leading zeros", "[01]", false},
        EventsCase{"a plus sign", "[+1]", false},
        EventsCase{"a minus alone", "[-]", false},
        EventsCase{"a dot without digits", "[1.]", false},
        EventsCase{"a dot first", "[.5]", false},
        EventsCase{"an exponent without digits", "[1e]", false},
        EventsCase{"an exponent sign without digits", "[1e+]", false},
        EventsCase{"a number beyond the double range", "[1e400]", false},
        EventsCase{"a misspelt literal", "[tru]", false},
        EventsCase{"a literal in capitals", "[True]", false},
        EventsCase{"NaN", "[NaN]", false},
        EventsCase{"a comment", "[1]//", false},
        EventsCase{"single quotes", "['a']", false},
        EventsCase{"a NUL byte after the value", std::string("[1]\0", 4), false}),
    [](const ::testing::TestParamInfo<EventsCase>& param) {
        std::string n;
        for (const char* p = param.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// A handler's false stops the reading at once.
TEST(JsonEventsStop, AtTheHandlersFalse) {
    struct StopAtSecond : Recorder {
        bool number_unsigned(json::number_unsigned_t u) { return u != 2 && Add("uint " + std::to_string(u)); }
    } h;
    EXPECT_FALSE(ReadJsonEvents("[1,2,3]", h));
    EXPECT_EQ(h.events, (std::vector<std::string>{"[", "uint 1"}));
}

}  // namespace
}  // namespace hlv
