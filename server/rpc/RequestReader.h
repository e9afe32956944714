#pragma once
// The request lines nearly every call sends, read without a JSON value tree:
// one object with "jsonrpc":"2.0", a "method" text, an optional id (a text,
// a whole number or null) and optional positional "params" of texts, whole
// numbers and nulls, texts in printable ASCII without escapes. Every other
// line, valid or not, is left to the full parser (JsonRpc.cpp), which is
// also the one that answers every fault: a line read here means exactly what
// the full parser makes of it (tests/server/RequestReaderTest.cpp and the
// rpc fuzz target compare the two).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace hlv::server::rpc {

// Most params a line read here may have; a longer list goes to the full parser.
inline constexpr std::size_t kSimpleParamsMax = 8;

struct SimpleParam {
    enum class Kind { Null, Text, Integer };
    Kind kind = Kind::Null;
    std::string_view text;  // a text's characters (no quotes) or an integer's digits
};

struct SimpleRequest {
    // The id as the line writes it and as the answer echoes it: "\"a\"",
    // "12", "null"; nullopt without an id (a notification).
    std::optional<std::string_view> id;
    std::string_view method;
    std::array<SimpleParam, kSimpleParamsMax> params{};
    std::size_t paramCount = 0;  // 0 also without "params"
};

// True when `line` is such a request (`out` then points into `line`).
bool ReadSimpleRequest(std::string_view line, SimpleRequest& out);

}  // namespace hlv::server::rpc
