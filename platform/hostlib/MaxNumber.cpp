#include "platform/hostlib/MaxNumber.h"

#include <algorithm>
#include <stdexcept>

#include "platform/data/FormatSettings.h"

namespace hlv {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

long long CharacterCount(const std::string& text) {
    long long n = 0;
    for (char c : text)
        if (!IsContinuationByte(c)) ++n;
    return n;
}

// Byte position of the character at index chars (the end for chars past it).
std::size_t ByteOffset(const std::string& text, long long chars) {
    std::size_t i = 0;
    for (long long seen = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i])) continue;
        if (seen++ == chars) break;
    }
    return i;
}

// Whether text is a number being typed within the digit limits: digits,
// the decimal separator of the locale once, and the grouping separator after
// any digit. Where a grouping separator stands is not judged here: one out of
// place ("1234.5" in pt_BR) is left for the reader of the amount to refuse
// with its message, so a slip of the separators is never turned into another
// number by the keys refused after it.
bool IsNumberInProgress(const std::string& text, int intDigits, int decDigits, const TFormatSettings& fs) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    int intCount = 0, decCount = 0;
    bool decimal = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++(decimal ? decCount : intCount);
        } else if (c == fs.decimalSep) {
            if (decimal || decDigits == 0) return false;
            decimal = true;
        } else if (c == fs.thousandSep) {
            if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') return false;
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
    // The selection counts characters, as the editors do; the text is UTF-8.
    const long long chars = CharacterCount(text);
    const long long start = std::clamp<long long>(selStart, 0, chars);
    const long long end = std::clamp<long long>(start + std::max(selLength, 0), start, chars);
    const std::size_t startByte = ByteOffset(text, start);
    const std::size_t endByte = ByteOffset(text, end);
    std::string result = text.substr(0, startByte);
    result += static_cast<char>(key);
    result += text.substr(endByte);
    return IsNumberInProgress(result, intDigits, decDigits, FormatSettings());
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
