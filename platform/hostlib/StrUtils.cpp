#include "platform/hostlib/StrUtils.h"

#include <algorithm>
#include <stdexcept>

namespace hlv {

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool EmptyString(const std::string& text) { return std::all_of(text.begin(), text.end(), IsBlank); }

std::string AllTrim(const std::string& text) {
    auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string Ajusta(const std::string& text, int width) {
    if (width < 1) throw std::invalid_argument("Ajusta: width must be at least 1, got " + std::to_string(width));
    std::string code = AllTrim(text);
    if (code.empty() || !std::all_of(code.begin(), code.end(), IsDigit)) return code;
    const auto w = static_cast<std::size_t>(width);
    if (code.size() < w) return std::string(w - code.size(), '0') + code;
    std::size_t extra = code.size() - w;
    std::size_t zeros = 0;
    while (zeros < extra && code[zeros] == '0') ++zeros;
    return zeros == extra ? code.substr(extra) : code;
}

}  // namespace hlv
