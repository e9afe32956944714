#pragma once
// The user's upkeep of what the NF-e import needs: each company's CFOP ->
// operation type table and its branches with their CNPJs. Inside the
// caller's transaction; refusals are Portuguese.

#include <string>
#include <vector>

#include "server/storage/Store.h"

namespace hlv::server {

struct CfopRow {
    CfopMapping mapping;
    std::string typeName;  // NMTIPOOPER
};

std::vector<CfopRow> QueryCfops(IStore& store, const std::string& company);
// Maps (or maps again) a CFOP of a registered company to a registered type.
void SetCfop(IStore& store, const std::string& company, const std::string& cfop, const std::string& operType);
void DeleteCfop(IStore& store, const std::string& company, const std::string& cfop);

std::vector<Branch> QueryBranches(IStore& store, const std::string& company);
void AddBranch(IStore& store, const Branch& branch);

}  // namespace hlv::server
