#pragma once
// The monthly gross revenue calculation, free of storage: given the stored
// months and the per-month sums of the notes, it works out every month from
// a starting month on.

#include <optional>
#include <string>
#include <vector>

#include "server/model/Records.h"

namespace hlv::server {

struct RevenueResult {
    Cents revenue = 0;   // VRRECEITABR
    Cents negative = 0;  // VRSALDONEGMES
    friend bool operator==(const RevenueResult&, const RevenueResult&) = default;
};

// R = compose - (deduct + carried); R > 0 is the revenue with no negative
// balance, otherwise no revenue and a negative balance of -R. Throws
// AmountOutOfRange when the revenue or the negative balance would pass
// kMaxCents (the arithmetic itself is checked: it never overflows).
RevenueResult ApplyRevenueRule(Cents compose, Cents deduct, Cents carried);

struct CalculationInput {
    std::string company;
    std::string table;
    YearMonth from;
    std::optional<MonthRow> before;   // the stored month just before `from`, if any
    std::vector<MonthRow> rows;       // stored months from `from` on, in order
    std::vector<MonthSums> sums;      // note sums from `from` on, in order
};

struct CalculatedMonth {
    MonthRow row;
    bool isNew = false;  // no stored row: the calculation creates it
};

// Every month from `from` on that has a row or notes of classified types, in
// order. A month with notes takes its amounts from them and loses the manual
// mark; a month without notes keeps its stored amounts. The negative balance
// carried into a month is that of the calendar month before (0 when that
// month has no row). Every calculated month gets the status "C", which also
// unblocks a blocked one. Refuses, naming the month, a calculation whose
// note sums or negative balance would pass kMaxCents (so nothing is written
// that a later read would refuse).
std::vector<CalculatedMonth> CalculateMonths(const CalculationInput& in);

}  // namespace hlv::server
