#pragma once
// The 44-digit access key of an NF-e: what it is made of and its mod-11
// check digit. The key names one note across the whole country, so it is
// what makes an import idempotent.

#include <optional>
#include <string>
#include <string_view>

namespace hlv::server::nfe {

inline constexpr std::size_t kAccessKeyLength = 44;

// The check digit of the first 43 digits: weights 2..9 from the right,
// repeating; 11 minus the remainder of the sum by 11, and 0 when that is 10
// or 11. nullopt when the text is not 43 digits.
std::optional<int> AccessKeyCheckDigit(std::string_view first43);

// True when the text is 44 digits whose last one is the check digit.
bool IsValidAccessKey(std::string_view key);

// The parts of a key (positions fixed by the layout).
struct AccessKeyParts {
    std::string uf;       // cUF, 2 digits
    std::string yymm;     // year and month of issue, 4 digits
    std::string cnpj;     // issuer, 14 digits
    std::string model;    // 55 (NF-e) or 65 (NFC-e)
    std::string series;   // 3 digits
    std::string number;   // 9 digits
};
AccessKeyParts SplitAccessKey(std::string_view key);  // key must be 44 digits

}  // namespace hlv::server::nfe
