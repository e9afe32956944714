#pragma once
// Amounts are worked out in whole cents so that sums and differences are
// exact; they travel and are stored as decimal amounts (doubles).

#include <cstdint>

namespace hlv::server {

using Cents = std::int64_t;

// Rounds an amount to the nearest cent (halves away from zero). Throws
// std::invalid_argument for a value that is not finite or too large to be an
// amount of money.
Cents ToCents(double amount);

inline double FromCents(Cents c) { return static_cast<double>(c) / 100.0; }

}  // namespace hlv::server
