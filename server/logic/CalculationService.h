#pragma once
// CalculaReceitaBruta on a store: reads the months and the note sums, runs
// the calculation and writes its months back (inside the caller's write
// transaction).

#include <string>

#include "server/storage/Store.h"

namespace hlv::server {

// Recalculates `from` and every later month up to the last one that has a row
// or notes. Refuses an unknown company or table. Answers how many months were
// written.
std::size_t CalculateFrom(IStore& store, const std::string& company, const std::string& table, YearMonth from);

}  // namespace hlv::server
