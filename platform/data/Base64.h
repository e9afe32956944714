#pragma once
// Base64 (the standard alphabet, with padding) for bytes that travel inside
// JSON texts, such as the files of an import.

#include <optional>
#include <string>
#include <string_view>

#include "platform/data/Export.h"

namespace hlv {

HLV_DATA_API std::string EncodeBase64(std::string_view bytes);
// nullopt when the text is not base64.
HLV_DATA_API std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace hlv
