#include "platform/ui/Spin.h"

#include <charconv>

namespace hlv {

TSpinEdit::TSpinEdit(TComponent* owner, std::string name) : TCustomEdit(owner, std::move(name)) {
    SetBounds(0, 0, 121, 22);
}

int TSpinEdit::CheckValue(int v) const {
    if (maxValue_ != minValue_) {
        if (v < minValue_) return minValue_;
        if (v > maxValue_) return maxValue_;
    }
    return v;
}

int TSpinEdit::Value() const {
    std::string t = Text();
    std::size_t start = t.find_first_not_of(' ');
    std::size_t end = t.find_last_not_of(' ');
    if (start == std::string::npos) return minValue_;
    const char* b = t.data() + start;
    const char* e = t.data() + end + 1;
    if (*b == '+') ++b;
    int v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return minValue_;
    return v;
}

void TSpinEdit::SetValue(int v) { SetText(std::to_string(CheckValue(v))); }

bool TSpinEdit::InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch) {
    if (!((ch >= U'0' && ch <= U'9') || ch == U'-' || ch == U'+')) return false;
    return TCustomEdit::InsertChar(text, selStart, selLength, ch);
}

void TSpinEdit::HandleKeyDown(WORD& key, TShiftState shift) {
    if (key == VK_UP || key == VK_DOWN) {
        if (!ReadOnly()) SetValue(Value() + (key == VK_UP ? increment_ : -increment_));
        return;
    }
    TCustomEdit::HandleKeyDown(key, shift);
}

void TSpinEdit::UserSpinUp() {
    if (!Showing() || !EnabledInParents()) return;
    if (CanFocus()) SetFocus();
    if (!ReadOnly()) SetValue(Value() + increment_);
}

void TSpinEdit::UserSpinDown() {
    if (!Showing() || !EnabledInParents()) return;
    if (CanFocus()) SetFocus();
    if (!ReadOnly()) SetValue(Value() - increment_);
}

void TSpinEdit::DoExit() {
    TCustomEdit::DoExit();
    if (!text_.empty() && CheckValue(Value()) != Value()) SetValue(Value());
}

}  // namespace hlv
