#pragma once
// A file written whole or not at all: the bytes go to a temporary file in the
// same folder, flushed to disk and renamed over the old one only once every
// byte is there, so a full disk or a failed write leaves the earlier file as
// it was. A device or a pipe (/dev/stdout) is written in place.

#include <string>
#include <string_view>

#include "platform/program/Export.h"

namespace hlv {

// Empty when the file holds `bytes`; else why it could not be written (the
// system's reason), the earlier file untouched and no temporary file left.
HLV_PROGRAM_API std::string WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace hlv
