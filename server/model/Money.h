#pragma once
// Amounts are worked out in whole cents so that sums and differences are
// exact; they travel and are stored as decimal amounts (doubles).

#include <cstdint>
#include <stdexcept>

namespace hlv::server {

using Cents = std::int64_t;

// The largest amount, in absolute value, the server reads, stores or works
// out: 10^13 reais. Far beyond any revenue, and a sum or difference of two
// amounts within it stays well inside 64 bits.
inline constexpr Cents kMaxCents = 1'000'000'000'000'000;

// An amount beyond kMaxCents, or a number that is no amount at all.
class AmountOutOfRange : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Rounds an amount to the cent, halves away from zero, working on its decimal
// text: the shortest text that reads back as the same double, which is the
// text a JSON writer sent (so 1.005 gives 1.01, not the 1.00 that its binary
// value 1.00499999... would give). Throws AmountOutOfRange for a value that
// is not finite or passes kMaxCents.
Cents ToCents(double amount);

inline double FromCents(Cents c) { return static_cast<double>(c) / 100.0; }

inline bool InAmountRange(Cents c) { return c >= -kMaxCents && c <= kMaxCents; }

}  // namespace hlv::server
