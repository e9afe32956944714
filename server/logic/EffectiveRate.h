#pragma once
// The rate rule of the Simples Nacional (Lei Complementar 123/2006, art. 18,
// § 1º-A, as worded by LC 155/2016): the revenue of the 12 months before a
// month (RBT12) picks the bracket of the company's annex; the effective rate
// is (RBT12 × nominal rate − deduction) / RBT12; the month's tax is the
// month's revenue at that rate.
//
// Everything is integer arithmetic: amounts in cents, nominal rates in
// hundredths of a percent. The effective rate is kept in millionths (a
// percent with four decimals) for showing; the tax is worked out from the
// exact fraction, not from the rounded rate, and rounded once, to the cent,
// halves up.

#include <cstdint>

#include "server/model/RateTables.h"

namespace hlv::server {

// Millionths of the revenue: 8.45 % is 84500 (a percent with four decimals).
using EffectiveRateMillionths = std::int64_t;

struct RateOutcome {
    int bracket = 0;
    NominalRate nominal = 0;
    Cents deduction = 0;
    EffectiveRateMillionths effective = 0;  // rounded half up
    // RBT12 beyond the ceiling of the regime: the figures are those of the
    // last bracket, shown for reference.
    bool aboveCeiling = false;
};

// The bracket of `rbt12` (the first whose bound it does not pass; the last
// above the ceiling) and the effective rate. An RBT12 of zero (a company
// with no revenue yet) pays the nominal rate of the first bracket, the
// limit of the formula.
RateOutcome ApplyRate(const AnnexTable& annex, Cents ceiling, Cents rbt12);

// The month's tax: revenue × (RBT12 × nominal − deduction) / RBT12, in cents,
// rounded half up.
Cents TaxAtRate(const RateOutcome& rate, Cents rbt12, Cents revenue);

}  // namespace hlv::server
