#include "platform/hostlib/MaxNumber.h"

#include <algorithm>
#include <stdexcept>

namespace hlv {

namespace {

bool IsSeparator(char c) { return c == ',' || c == '.'; }

// Whether text reads as a number being typed within the digit limits.
bool IsNumberInProgress(const std::string& text, int intDigits, int decDigits) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    int intCount = 0, decCount = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (separator) ++decCount;
            else ++intCount;
        } else if (IsSeparator(c)) {
            if (separator || decDigits == 0) return false;
            separator = true;
        } else {
            return false;
        }
    }
    return intCount <= intDigits && decCount <= decDigits;
}

bool Accept(const std::string& text, int intDigits, int decDigits, char32_t key, int selStart, int selLength) {
    if (intDigits < 0 || decDigits < 0)
        throw std::invalid_argument("MaxNumber: digit counts must not be negative");
    if (key < 0x20 || key == 0x7F) return true;  // control keys and the null character pass
    if (key > 0x7F) return false;                // no character outside ASCII forms a number
    const long long size = static_cast<long long>(text.size());
    const long long start = std::clamp<long long>(selStart, 0, size);
    const long long end = std::clamp<long long>(start + std::max(selLength, 0), start, size);
    std::string result = text.substr(0, static_cast<std::size_t>(start));
    result += static_cast<char>(key);
    result += text.substr(static_cast<std::size_t>(end));
    return IsNumberInProgress(result, intDigits, decDigits);
}

}  // namespace

bool MaxNumber(const std::string& text, int intDigits, int decDigits, char32_t& key, int selStart, int selLength) {
    if (Accept(text, intDigits, decDigits, key, selStart, selLength)) return true;
    key = U'\0';
    return false;
}

bool MaxNumber(const std::string& text, int intDigits, int decDigits, char& key, int selStart, int selLength) {
    char32_t wide = static_cast<unsigned char>(key);
    if (Accept(text, intDigits, decDigits, wide, selStart, selLength)) return true;
    key = '\0';
    return false;
}

}  // namespace hlv
