#include "server/logic/EffectiveRate.h"

#include <stdexcept>

namespace hlv::server {

namespace {

// Products of cents and rates can pass 64 bits; GCC and Clang have 128.
__extension__ typedef __int128 Wide;

// num / den rounded to the nearest integer, halves away from zero; den > 0.
std::int64_t RoundedDivision(Wide num, Wide den) {
    Wide q = (num < 0 ? -num : num) * 2 + den;
    q /= den * 2;
    return static_cast<std::int64_t>(num < 0 ? -q : q);
}

// The effective rate as the fraction num / den of the revenue.
struct Fraction {
    Wide num;
    Wide den;
};

Fraction EffectiveFraction(const RateOutcome& rate, Cents rbt12) {
    // nominal / 10000 is the rate; RBT12 × rate − deduction over RBT12.
    if (rbt12 == 0) return {rate.nominal, 10000};
    return {Wide(rbt12) * rate.nominal - Wide(rate.deduction) * 10000, Wide(rbt12) * 10000};
}

}  // namespace

RateOutcome ApplyRate(const AnnexTable& annex, Cents ceiling, Cents rbt12) {
    if (rbt12 < 0) throw std::invalid_argument("RBT12 must not be negative");
    if (annex.brackets.empty()) throw std::invalid_argument("annex without brackets");
    const RateBracket* b = &annex.brackets.back();
    for (const auto& bracket : annex.brackets) {
        if (rbt12 <= bracket.upTo) {
            b = &bracket;
            break;
        }
    }
    RateOutcome r;
    r.bracket = b->number;
    r.nominal = b->rate;
    r.deduction = b->deduction;
    r.aboveCeiling = rbt12 > ceiling;
    Fraction f = EffectiveFraction(r, rbt12);
    r.effective = RoundedDivision(f.num * 1000000, f.den);
    return r;
}

Cents TaxAtRate(const RateOutcome& rate, Cents rbt12, Cents revenue) {
    Fraction f = EffectiveFraction(rate, rbt12);
    return RoundedDivision(Wide(revenue) * f.num, f.den);
}

}  // namespace hlv::server
