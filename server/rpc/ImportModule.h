#pragma once
// The remote data module "HLV30512.rdmImportaNFe": the import of NF-e files
// and the upkeep of what it needs (the CFOP table of each company and the
// branches with their CNPJs). docs/import.md describes the methods.

#include "server/rpc/RemoteModule.h"

namespace hlv::server {

inline constexpr const char* kImportModule = "HLV30512.rdmImportaNFe";

// Most files one ImportaNFe call takes.
inline constexpr std::size_t kMaxFilesPerCall = 1000;

RemoteModule MakeImportModule();

// The columns of the import's answer, one row per file.
std::vector<PacketColumn> ImportAnswerColumns();

}  // namespace hlv::server
