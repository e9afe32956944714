#include "server/nfe/AccessKey.h"

#include <algorithm>

namespace hlv::server::nfe {

namespace {

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int> AccessKeyCheckDigit(std::string_view first43) {
    if (first43.size() != kAccessKeyLength - 1 || !AllDigits(first43)) return std::nullopt;
    int sum = 0;
    int weight = 2;
    for (auto it = first43.rbegin(); it != first43.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

bool IsValidAccessKey(std::string_view key) {
    if (key.size() != kAccessKeyLength || !AllDigits(key)) return false;
    return AccessKeyCheckDigit(key.substr(0, kAccessKeyLength - 1)) == key.back() - '0';
}

AccessKeyParts SplitAccessKey(std::string_view key) {
    auto part = [&](std::size_t at, std::size_t n) { return std::string(key.substr(at, n)); };
    return {part(0, 2), part(2, 4), part(6, 14), part(20, 2), part(22, 3), part(25, 9)};
}

}  // namespace hlv::server::nfe
