#include "server/logic/Calculation.h"

#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

RevenueResult ApplyRevenueRule(Cents compose, Cents deduct, Cents carried) {
    Cents taken = 0;
    Cents r = 0;
    if (__builtin_add_overflow(deduct, carried, &taken) || __builtin_sub_overflow(compose, taken, &r) ||
        !InAmountRange(r))
        throw AmountOutOfRange("revenue out of range");
    if (r > 0) return {r, 0};
    return {0, -r};
}

std::vector<CalculatedMonth> CalculateMonths(const CalculationInput& in) {
    std::vector<CalculatedMonth> out;
    bool havePrev = in.before.has_value();
    YearMonth prevMonth = in.before ? in.before->month : in.from;
    Cents prevNegative = in.before ? in.before->negative : 0;

    auto row = in.rows.begin();
    auto sum = in.sums.begin();
    while (row != in.rows.end() || sum != in.sums.end()) {
        // The next month in time that has a row, notes or both.
        YearMonth month;
        if (row == in.rows.end()) month = sum->month;
        else if (sum == in.sums.end()) month = row->month;
        else month = row->month < sum->month ? row->month : sum->month;

        const MonthRow* stored = (row != in.rows.end() && row->month == month) ? &*row : nullptr;
        const MonthSums* notes = (sum != in.sums.end() && sum->month == month && sum->notes > 0) ? &*sum : nullptr;
        bool skipSum = sum != in.sums.end() && sum->month == month;

        if (stored || notes) {
            CalculatedMonth c;
            c.isNew = stored == nullptr;
            if (stored) c.row = *stored;
            c.row.company = in.company;
            c.row.table = in.table;
            c.row.month = month;
            if (notes) {
                if (!InAmountRange(notes->compose)) Refuse(msg::CalculationOutOfRange(month, "VRSALDOCOMPOE"));
                if (!InAmountRange(notes->deduct)) Refuse(msg::CalculationOutOfRange(month, "VRSALDODEDUZ"));
                c.row.compose = notes->compose;
                c.row.deduct = notes->deduct;
                c.row.manual.clear();
            }
            Cents carried = (havePrev && prevMonth == month.Prev()) ? prevNegative : 0;
            RevenueResult r;
            try {
                r = ApplyRevenueRule(c.row.compose, c.row.deduct, carried);
            } catch (const AmountOutOfRange&) {
                // The revenue is at most the composing amount: the balance is what grew.
                Refuse(msg::CalculationOutOfRange(month, "VRSALDONEGMES"));
            }
            c.row.revenue = r.revenue;
            c.row.negative = r.negative;
            c.row.status = kStatusCalculated;
            havePrev = true;
            prevMonth = month;
            prevNegative = r.negative;
            out.push_back(std::move(c));
        }
        if (stored) ++row;
        if (skipSum) ++sum;
    }
    return out;
}

}  // namespace hlv::server
