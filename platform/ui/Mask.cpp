#include "platform/ui/Mask.h"

#include <cwctype>
#include <stdexcept>

namespace hlv {

namespace {
bool IsPositionChar(char32_t c) {
    switch (c) {
        case U'0': case U'9': case U'#': case U'L': case U'l': case U'A': case U'a': case U'C': case U'c':
            return true;
        default:
            return false;
    }
}
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLetter(char32_t c) { return c < 0x80 ? std::iswalpha(static_cast<wint_t>(c)) != 0 : c >= 0xC0; }
}  // namespace

TMaskEdit::TMaskEdit(TComponent* owner, std::string name) : TCustomEdit(owner, std::move(name)) {}

void TMaskEdit::SetEditMask(const std::string& mask) {
    std::u32string m = Utf8ToU32(mask);
    // Split at the last two ';' that are not escaped: "<positions>;<save>;<blank>".
    std::u32string part[3];
    int idx = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == U'\\' && i + 1 < m.size() && idx == 0) {
            part[0] += m[i];
            part[0] += m[++i];
            continue;
        }
        if (m[i] == U';' && idx < 2) {
            ++idx;
            continue;
        }
        part[idx] += m[i];
    }
    std::u32string positions, layout;
    for (std::size_t i = 0; i < part[0].size(); ++i) {
        char32_t c = part[0][i];
        if (c == U'\\' && i + 1 < part[0].size()) {
            layout += part[0][++i];
        } else if (c == U'>' || c == U'<' || c == U'!') {
            // case conversion and blank placement are not modelled
        } else if (IsPositionChar(c)) {
            positions += c;
            layout += char32_t(0);
        } else {
            layout += c;
        }
    }
    if (!mask.empty() && positions.empty())
        throw std::invalid_argument("edit mask '" + mask + "' of " + Name() + " has no input positions");
    editMask_ = mask;
    positions_ = positions;
    layout_ = layout;
    saveLiterals_ = idx < 1 || part[1] != U"0";
    blank_ = idx >= 2 && !part[2].empty() ? part[2][0] : U'_';
    Changed("Text");
}

bool TMaskEdit::Accepts(char32_t m, char32_t ch) const {
    switch (m) {
        case U'0': case U'9': return IsDigit(ch);
        case U'#': return IsDigit(ch) || ch == U'+' || ch == U'-';
        case U'L': case U'l': return IsLetter(ch);
        case U'A': case U'a': return IsLetter(ch) || IsDigit(ch);
        default: return true;
    }
}

bool TMaskEdit::InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch) {
    const int n = MaskPositions();
    if (n == 0) return TCustomEdit::InsertChar(text, selStart, selLength, ch);
    std::u32string t = text;
    int ss = selStart, sl = selLength;
    if (static_cast<int>(t.size()) > n) {  // a longer text written by code: back to the mask
        t.resize(static_cast<std::size_t>(n));
        if (ss > n) ss = n;
        if (ss + sl > n) sl = n - ss;
    }
    const bool replacing = sl > 0;
    t.erase(static_cast<std::size_t>(ss), static_cast<std::size_t>(sl));
    if (ss >= n || !Accepts(positions_[static_cast<std::size_t>(ss)], ch)) return false;
    if (!replacing && ss < static_cast<int>(t.size())) t[static_cast<std::size_t>(ss)] = ch;  // overwrite
    else t.insert(t.begin() + ss, ch);
    if (static_cast<int>(t.size()) > n) return false;
    if (MaxLength() > 0 && static_cast<int>(t.size()) > MaxLength()) return false;
    text = std::move(t);
    selStart = ss + 1;
    selLength = 0;
    return true;
}

std::string TMaskEdit::EditText() const {
    const int n = MaskPositions();
    if (n == 0 || static_cast<int>(text_.size()) > n) return U32ToUtf8(text_);
    std::u32string out;
    std::size_t k = 0;
    for (char32_t c : layout_) {
        if (c == 0) out += k < text_.size() ? text_[k++] : blank_;
        else out += c;
    }
    return U32ToUtf8(out);
}

}  // namespace hlv
