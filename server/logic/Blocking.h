#pragma once
// BloqueiaReceita on a store (inside the caller's write transaction).

#include <string>

#include "server/storage/Store.h"

namespace hlv::server {

// "B" blocks the month (status "B"), "D" unblocks it (status "C"). Refuses a
// month that does not exist, blocking a blocked month, unblocking one that is
// not blocked and any other action.
void BlockMonth(IStore& store, const std::string& company, YearMonth month, const std::string& action,
                const std::string& table);

}  // namespace hlv::server
