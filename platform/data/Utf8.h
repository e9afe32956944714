#pragma once
// UTF-8 checks shared by the packets and the text fields: a text column's size
// counts characters, not bytes, and nothing invalid crosses the wire.

#include <cstddef>
#include <string>
#include "platform/data/Export.h"

namespace hlv {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
HLV_DATA_API bool IsValidUtf8(const std::string& s);
// Number of characters (code points) of a well-formed UTF-8 text; for a text
// that is not, counts every byte that does not continue a sequence.
HLV_DATA_API std::size_t Utf8Length(const std::string& s);

}  // namespace hlv
