#include "tools/import/ImportSummary.h"

namespace hlv::import {

namespace {

// "2024-03-01" -> "03/2024"
std::string MonthText(const std::string& key) {
    return key.size() >= 7 ? key.substr(5, 2) + "/" + key.substr(0, 4) : key;
}

}  // namespace

ImportSummary ImportSummary::Of(const RunResult& run) {
    ImportSummary s;
    s.total = run.total;
    s.cancelled = run.cancelled;
    if (run.failure) s.failure = *run.failure;
    for (const auto& f : run.files) {
        if (f.status == "I") ++s.imported;
        else if (f.status == "J" || f.status == "K") ++s.already;
        else if (f.status == "C") ++s.cancellations;
        else {
            ++s.refused;
            s.refusedFiles.emplace_back(f.name, f.message);
        }
        if (f.monthChanged && !f.company.empty() && !f.month.empty()) s.staleMonths.insert({f.company, f.month});
    }
    return s;
}

std::string ImportSummary::StaleMonthsText() const {
    std::string out;
    std::string company;
    for (const auto& [c, month] : staleMonths) {
        if (c != company) {
            if (!out.empty()) out += "; ";
            out += "empresa " + c + ": ";
            company = c;
        } else {
            out += ", ";
        }
        out += MonthText(month);
    }
    return out;
}

std::string ImportSummary::Line() const {
    const std::size_t seen = imported + already + cancellations + refused;
    std::string line = std::to_string(total) + " arquivo(s): " + std::to_string(imported) + " importado(s), " +
                       std::to_string(already) + " já importado(s) antes, " + std::to_string(cancellations) +
                       " cancelamento(s), " + std::to_string(refused) + " recusado(s)";
    if (cancelled) line += "; importação interrompida pelo usuário: " + std::to_string(total - seen) + " não enviado(s)";
    if (!failure.empty()) line += "; importação interrompida: " + failure + " (" + std::to_string(total - seen) + " não enviado(s))";
    line += ".";
    const std::string stale = StaleMonthsText();
    if (!stale.empty()) line += " Meses com notas novas a recalcular: " + stale + ".";
    return line;
}

std::string StatusText(const std::string& status) {
    if (status == "I") return "Importada";
    if (status == "J") return "Já importada";
    if (status == "C") return "Cancelamento";
    if (status == "K") return "Cancelamento já importado";
    return "Recusada";
}

std::string ReportText(const RunResult& run, const ImportSummary& summary) {
    std::string out = summary.Line() + "\n";
    for (const auto& f : run.files) out += f.name + "\t" + StatusText(f.status) + "\t" + f.message + "\n";
    return out;
}

}  // namespace hlv::import
