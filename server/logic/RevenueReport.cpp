#include "server/logic/RevenueReport.h"

#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

namespace {

YearMonth Plus(YearMonth m, int months) {
    int index = m.year * 12 + (m.month - 1) + months;
    return YearMonth{index / 12, index % 12 + 1};
}

// Sum of the stored months from `first` for `count` months; the months not
// stored are added to `missing`.
Cents SumOf(const std::map<YearMonth, Cents>& stored, YearMonth first, int count, std::vector<YearMonth>& missing) {
    Cents sum = 0;
    for (int i = 0; i < count; ++i) {
        YearMonth m = Plus(first, i);
        auto it = stored.find(m);
        if (it == stored.end()) missing.push_back(m);
        else sum += it->second;
    }
    return sum;
}

// a × 12 / n in cents, rounded half up (a ≥ 0, n > 0).
Cents TwelveTimesAverage(Cents sum, int n) { return (sum * 12 * 2 + n) / (2 * n); }

}  // namespace

int MonthsBetween(YearMonth a, YearMonth b) { return (b.year * 12 + b.month) - (a.year * 12 + a.month); }

ReportMonth ReportOf(YearMonth month, const std::map<YearMonth, Cents>& stored,
                     std::optional<YearMonth> activityStart, const RateTableVersion& version,
                     const std::string& annex) {
    ReportMonth r;
    r.month = month;
    r.version = &version;
    if (auto it = stored.find(month); it != stored.end()) r.revenue = it->second;

    const int sinceStart = activityStart ? MonthsBetween(*activityStart, month) : 12;
    if (sinceStart < 0) {
        r.rule = Rbt12Rule::BeforeActivity;
        return r;
    }
    if (sinceStart == 0) {
        r.rule = Rbt12Rule::FirstMonth;
        r.monthsCounted = 1;
        r.rbt12 = SumOf(stored, month, 1, r.missing) * 12;
    } else if (sinceStart < 12) {
        r.rule = Rbt12Rule::Average;
        r.monthsCounted = sinceStart;
        r.rbt12 = TwelveTimesAverage(SumOf(stored, *activityStart, sinceStart, r.missing), sinceStart);
    } else {
        r.rule = Rbt12Rule::Twelve;
        r.monthsCounted = 12;
        r.rbt12 = SumOf(stored, Plus(month, -12), 12, r.missing);
    }

    const AnnexTable* table = version.Find(annex);
    if (!table) throw std::logic_error("rate table version without annex " + annex);
    r.rate = ApplyRate(*table, version.ceiling, *r.rbt12);
    if (r.revenue) r.tax = TaxAtRate(*r.rate, *r.rbt12, *r.revenue);
    return r;
}

std::vector<ReportMonth> BuildRevenueReport(IStore& store, const std::string& company, const std::string& table,
                                            YearMonth from, YearMonth to, const RateTables& tables) {
    auto c = store.FindCompany(company);
    if (!c) Refuse(msg::CompanyUnknown(company));
    auto t = store.FindTable(company, table);
    if (!t) Refuse(msg::TableUnknown(company, table));
    if (t->annex.empty()) Refuse(msg::ReportTableWithoutAnnex(company, table));
    if (to < from) Refuse(msg::ReportRangeBackwards(from, to));
    if (MonthsBetween(from, to) >= kReportMaxMonths) Refuse(msg::ReportRangeTooLong(from, to, kReportMaxMonths));
    if (!tables.InForce(from)) Refuse(msg::ReportNoRateTable(from, tables.Versions().front().validFrom));

    std::optional<YearMonth> start;
    if (!c->activityStart.empty()) start = YearMonth::Of(TDateTime::FromIso(c->activityStart));

    std::map<YearMonth, Cents> stored;
    YearMonth first = from.year > 1 ? Plus(from, -12) : kFirstMonth;
    for (const auto& m : store.ListMonths(company, table, first, to)) stored[m.month] = m.revenue;

    std::vector<ReportMonth> out;
    for (YearMonth m = from;; m = m.Next()) {
        out.push_back(ReportOf(m, stored, start, *tables.InForce(m), t->annex));
        if (m == to) break;
    }
    return out;
}

}  // namespace hlv::server
