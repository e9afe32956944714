#pragma once
// The summary of an import for the user: counts by outcome, the refused files
// with their reasons, and the months of each company whose notes changed (so
// that their stored amounts no longer reflect them until calculated again).

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/import/ImportRunner.h"

namespace hlv::import {

struct ImportSummary {
    std::size_t imported = 0, already = 0, cancellations = 0, refused = 0;
    std::size_t total = 0;    // files named (including those a cancel left out)
    bool cancelled = false;
    std::string failure;      // why the run stopped, if it did
    std::vector<std::pair<std::string, std::string>> refusedFiles;     // name, reason
    std::set<std::pair<std::string, std::string>> staleMonths;         // company, "YYYY-MM-01"

    static ImportSummary Of(const RunResult& run);

    // One line: "17 arquivo(s): 5 importado(s), ... Meses a recalcular: empresa 01: 03/2024."
    std::string Line() const;
    // "empresa 01: 03/2024, 04/2024; empresa 02: 04/2024", or "" when none.
    std::string StaleMonthsText() const;
};

// The report file: the summary line, then one line per file
// (name, outcome, reason) separated by tabs.
std::string ReportText(const RunResult& run, const ImportSummary& summary);

// "Importada", "Já importada", "Cancelamento", "Cancelamento já importado", "Recusada".
std::string StatusText(const std::string& status);

}  // namespace hlv::import
