#include "server/model/Money.h"

#include <cmath>
#include <stdexcept>

namespace hlv::server {

Cents ToCents(double amount) {
    // 1e13 reais is far beyond any revenue and keeps cents well inside int64.
    if (!std::isfinite(amount) || std::fabs(amount) > 1e13)
        throw std::invalid_argument("amount out of range");
    return static_cast<Cents>(std::llround(amount * 100.0));
}

}  // namespace hlv::server
