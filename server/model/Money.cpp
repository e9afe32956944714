#include "server/model/Money.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace hlv::server {

Cents ToCents(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) > static_cast<double>(kMaxCents / 100))
        throw AmountOutOfRange("amount out of range");
    // Below a thousandth the third decimal is 0: no cent at all.
    if (std::fabs(amount) < 0.001) return 0;
    // Nearly every stored amount is a whole number of cents: its shortest
    // text is within half an ulp of it, so below 10^11 (ulp under 2e-5)
    // a hundred times that text is within 0.002 of the same whole number of
    // cents, which the rounding below gives too. Further than 0.01 from one,
    // or larger, the text decides.
    if (std::fabs(amount) < 1e11) {
        const double cents = amount * 100.0;
        const double whole = std::round(cents);
        if (std::fabs(cents - whole) < 0.01) return static_cast<Cents>(whole);
    }
    // At most 14 integer digits and 17 significant ones in all.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::fixed);
    if (ec != std::errc()) throw AmountOutOfRange("amount out of range");
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    Cents cents = 0;
    for (char c : whole) cents = cents * 10 + (c - '0');
    for (std::size_t i = 0; i < 2; ++i) cents = cents * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    // The third decimal decides: 5 or more (whatever follows) is half a cent or more.
    if (fraction.size() > 2 && fraction[2] >= '5') ++cents;
    return amount < 0 ? -cents : cents;
}

}  // namespace hlv::server
