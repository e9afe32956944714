#pragma once
// The default CFOP -> operation type set a company can start from, written
// for the standard operation-type codes (01 sale of goods bought for resale,
// 02 sale of own production, 07 sales return...). Only CFOPs whose type is
// registered are added, and a CFOP the company already maps keeps its type.

#include <string>
#include <vector>

#include "server/storage/Store.h"

namespace hlv::server {

struct DefaultCfop {
    const char* cfop;
    const char* operType;
};

const std::vector<DefaultCfop>& DefaultCfops();

// Adds the default set to the company's table; how many CFOPs were added.
// Refused (Portuguese) when the company is not registered.
int AddDefaultCfops(IStore& store, const std::string& company);

}  // namespace hlv::server
