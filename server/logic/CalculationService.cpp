#include "server/logic/CalculationService.h"

#include "server/logic/Calculation.h"
#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

std::size_t CalculateFrom(IStore& store, const std::string& company, const std::string& table, YearMonth from) {
    if (!store.FindCompany(company)) Refuse(msg::CompanyUnknown(company));
    if (!store.FindTable(company, table)) Refuse(msg::TableUnknown(company, table));

    CalculationInput in;
    in.company = company;
    in.table = table;
    in.from = from;
    if (from != kFirstMonth) in.before = store.FindMonth(company, table, from.Prev());
    in.rows = store.ListMonths(company, table, from, kLastMonth);
    in.sums = store.SumsFrom(company, table, from);

    auto months = CalculateMonths(in);
    std::vector<MonthRow> inserted, updated;
    for (const auto& m : months) (m.isNew ? inserted : updated).push_back(m.row);
    store.SaveMonths(inserted, updated);
    return months.size();
}

}  // namespace hlv::server
