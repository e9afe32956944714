#pragma once
// Writes the answers of accepted calls straight into text (the values by
// platform/data/JsonText.h), with no JSON value tree in between: the bytes
// are exactly those of the tree's dump (keys in order, the same escapes, the
// same shortest form of numbers), which tests/server/AnswerWriterTest.cpp
// checks against the tree for a table of answers.

#include <nlohmann/json.hpp>

#include <string>

#include "server/rpc/RemoteModule.h"

namespace hlv::server::rpc {

// A JSON value as every answer line has it: compact, UTF-8 kept as it is,
// invalid UTF-8 replaced.
std::string DumpJson(const nlohmann::json& j);

// Appends the result object of an accepted call: {"byRef":{...},"data":
// {"columns":[...],"rows":[...]},"ok":true}, "byRef" only when there is one,
// "data" null without a packet. False (and `out` as it was) when a value
// cannot be sent as it is (text that is not UTF-8, a number that is not
// finite, a row of the wrong size): the tree reports that, as it always has.
bool AppendResult(std::string& out, const MethodResult& r);

// The same result as a JSON value tree; throws PacketError for what cannot
// be sent.
nlohmann::json ResultTree(const MethodResult& r);

}  // namespace hlv::server::rpc
