#pragma once
// Writing values as JSON text straight into a line, with no JSON value tree in
// between: the bytes are those nlohmann's dump gives for the same values
// (compact, UTF-8 kept as it is, the same escapes, the same shortest form of
// numbers), so a message written this way reads exactly as one dumped from a
// tree (tests/platform/data/JsonTextTest.cpp compares the two).

#include <string>
#include <string_view>

#include "platform/data/Value.h"
#include "platform/data/Export.h"

namespace hlv {

// Appends `s`, which must be valid UTF-8 (IsValidUtf8), as a JSON string.
HLV_DATA_API void AppendJsonString(std::string& out, std::string_view s);

// Appends the value as ValueToJson(v).dump() writes it. False, with `out` as
// it was, for a value JSON cannot carry (text that is not UTF-8, a number
// that is not finite): ValueToJson says why.
HLV_DATA_API bool AppendJsonValue(std::string& out, const Value& v);

}  // namespace hlv
