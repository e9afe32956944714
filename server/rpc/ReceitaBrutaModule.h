#pragma once
// The remote data module "HLV30512.rdmReceitaBruta" and its fourteen methods.

#include "server/rpc/RemoteModule.h"

namespace hlv::server {

inline constexpr const char* kReceitaBrutaModule = "HLV30512.rdmReceitaBruta";

RemoteModule MakeReceitaBrutaModule();

}  // namespace hlv::server
