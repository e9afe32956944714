#pragma once
// Small text helpers shared by the whole tree: names compared without case,
// outer blanks trimmed, accelerator marks taken out of captions.
//
// Names (components, fields, columns, keys, option words) are ASCII in this
// system, so case is folded for A-Z only: the result never depends on the
// process's locale, and bytes of UTF-8 sequences compare as they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace hlv {

constexpr char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a and b equal but for the case of their ASCII letters.
constexpr bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// text begins with prefix, but for the case of ASCII letters.
constexpr bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// text without the characters of blanks at either end (spaces and tabs
// unless told otherwise); an all-blank text gives an empty one.
inline std::string Trim(std::string_view text, std::string_view blanks = " \t") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// A caption as it is shown: each '&' marks the character after it as the
// accelerator and is itself not shown ("&Tipo" shows "Tipo"), "&&" shows
// one '&', and a '&' at the very end, marking nothing, is shown as it is.
inline std::string StripMnemonic(std::string_view caption) {
    std::string out;
    out.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

}  // namespace hlv
