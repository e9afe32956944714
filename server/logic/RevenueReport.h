#pragma once
// The revenue report of a company's table: for each month of a range, its
// gross revenue, the revenue of the 12 months before it (RBT12), the bracket
// and rates of the table's annex in the rate table that held for the month,
// and the month's tax.
//
// RBT12 is the sum of the 12 stored months before the month. A company in
// its first 12 months of activity (LC 123/2006, art. 18, §§ 1º and 2º) uses,
// in its first month, that month's revenue × 12, and in the 11 months after
// it the average of the months of activity before the month × 12. A month
// the rule needs that is not stored counts as zero and is listed with the
// month, so a figure built on missing months is never taken for a whole one.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/logic/EffectiveRate.h"
#include "server/storage/Store.h"

namespace hlv::server {

// How RBT12 was found (IDREGRARBT12).
enum class Rbt12Rule : char {
    Twelve = 'N',          // the 12 months before the month
    FirstMonth = 'P',      // first month of activity: its own revenue × 12
    Average = 'M',         // 2nd to 12th month: average of the months of activity before × 12
    BeforeActivity = 'A',  // the month is before the start of activity: no figures
};

struct ReportMonth {
    YearMonth month;
    std::optional<Cents> revenue;   // nullopt: the month is not stored
    Rbt12Rule rule = Rbt12Rule::Twelve;
    int monthsCounted = 0;          // months RBT12 was taken from
    std::optional<Cents> rbt12;     // nullopt before the start of activity
    std::vector<YearMonth> missing; // months the rule needed that are not stored
    std::optional<RateOutcome> rate;
    std::optional<Cents> tax;       // nullopt when the month or its rate is not there
    const RateTableVersion* version = nullptr;

    friend bool operator==(const ReportMonth&, const ReportMonth&) = default;
};

// One month of the report from the stored revenues (month → revenue).
// `activityStart` is the month of the start of activity, when known.
ReportMonth ReportOf(YearMonth month, const std::map<YearMonth, Cents>& stored,
                     std::optional<YearMonth> activityStart, const RateTableVersion& version,
                     const std::string& annex);

// The longest range one report covers.
inline constexpr int kReportMaxMonths = 120;

// The report of `from` to `to` for the company's table, inside the caller's
// transaction. Refused (Refusal): unknown company or table, a table without
// its annex, a range backwards or longer than kReportMaxMonths, a month
// before the first rate table.
std::vector<ReportMonth> BuildRevenueReport(IStore& store, const std::string& company, const std::string& table,
                                            YearMonth from, YearMonth to,
                                            const RateTables& tables = RateTables::Builtin());

// Months from `a` to `b` (b − a; negative when b is before a).
int MonthsBetween(YearMonth a, YearMonth b);

}  // namespace hlv::server
