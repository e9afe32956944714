#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/SetIfChanged.h"

namespace hlv {

// ---------------------------------------------------------------- UTF-8

std::u32string Utf8ToU32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (b < 0x80) { cp = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        if (i + static_cast<std::size_t>(extra) >= s.size()) {  // cut short
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string U32ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
    SetBounds(0, 0, 32, 13);
}

void TLabel::SetFocusControl(TWinControl* c) {
    focusControl_ = c;
    Changed("FocusControl");
}

void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}

void TLabel::SetCaption(const std::string& value) {
    TControl::SetCaption(value);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!autoSize_) return;
    int chars = static_cast<int>(Utf8ToU32(caption_).size());
    int w = static_cast<int>(std::lround(chars * Font().Size * 0.6));
    SetBounds(Left(), Top(), w, Font().Size + 2);
}

// ---------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

std::string TCustomEdit::Text() const { return U32ToUtf8(text_); }

void TCustomEdit::SetText(const std::string& value) {
    std::u32string t = Utf8ToU32(value);
    StoreText(std::move(t), 0, 0);
}

void TCustomEdit::StoreText(std::u32string text, int selStart, int selLength) {
    const int len = static_cast<int>(text.size());
    selStart = std::clamp(selStart, 0, len);
    selLength = std::clamp(selLength, 0, len - selStart);
    bool changed = text != text_;
    text_ = std::move(text);
    bool selChanged = selStart != selStart_ || selLength != selLength_;
    selStart_ = selStart;
    selLength_ = selLength;
    if (changed) {
        Changed("Text");
        if (OnChange) OnChange(this);
    } else if (selChanged) {
        Changed("Selection");
    }
}

void TCustomEdit::SetReadOnly(bool v) {
    if (SetIfChanged(readOnly_, v)) Changed("ReadOnly");
}

void TCustomEdit::SetSelStart(int v) {
    StoreText(text_, v, 0);
}

void TCustomEdit::SetSelLength(int v) { StoreText(text_, selStart_, v); }

std::string TCustomEdit::SelText() const {
    return U32ToUtf8(text_.substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_)));
}

void TCustomEdit::SelectAll() { StoreText(text_, 0, TextLength()); }

void TCustomEdit::SetSelText(const std::string& utf8) {
    if (readOnly_) return;
    std::u32string t = text_;
    int ss = selStart_, sl = selLength_;
    for (char32_t ch : Utf8ToU32(utf8)) {
        if (!InsertChar(t, ss, sl, ch)) break;
    }
    StoreText(std::move(t), ss, sl);
}

void TCustomEdit::UserClick() {
    if (!Showing() || !EnabledInParents()) return;
    if (CanFocus()) {
        SetFocus();
        if (!Focused()) return;
    }
    StoreText(text_, TextLength(), 0);
    Click();
}

void TCustomEdit::DoEnter() {
    if (autoSelect_) SelectAll();
    TWinControl::DoEnter();
}

bool TCustomEdit::InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch) {
    std::u32string t = text;
    t.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selLength));
    if (maxLength_ > 0 && static_cast<int>(t.size()) >= maxLength_) return false;
    t.insert(t.begin() + selStart, ch);
    text = std::move(t);
    selStart += 1;
    selLength = 0;
    return true;
}

void TCustomEdit::DeleteChars(std::u32string& text, int& selStart, int& selLength, bool forward) {
    if (selLength > 0) {
        text.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selLength));
    } else if (forward) {
        if (selStart < static_cast<int>(text.size())) text.erase(static_cast<std::size_t>(selStart), 1);
    } else if (selStart > 0) {
        text.erase(static_cast<std::size_t>(selStart - 1), 1);
        --selStart;
    }
    selLength = 0;
}

void TCustomEdit::DeleteKey(bool forward) {
    if (readOnly_) return;
    std::u32string t = text_;
    int ss = selStart_, sl = selLength_;
    DeleteChars(t, ss, sl, forward);
    StoreText(std::move(t), ss, sl);
}

void TCustomEdit::HandleKeyPress(char32_t& ch) {
    if (ch == 8) {
        DeleteKey(false);
        return;
    }
    if (ch < 32) return;  // Enter, Escape, Tab and control characters are not text
    if (readOnly_) return;
    std::u32string t = text_;
    int ss = selStart_, sl = selLength_;
    if (InsertChar(t, ss, sl, ch)) StoreText(std::move(t), ss, sl);
}

void TCustomEdit::HandleKeyDown(WORD& key, TShiftState shift) {
    const int len = TextLength();
    const int caret = selStart_ + selLength_;
    const bool lookupKey = (key == VK_F2 && shift.Empty()) || (key == VK_DOWN && shift == TShiftState(ssAlt));
    if (lookupKey) {
        if (lookupControl_ && lookupControl_->Showing() && lookupControl_->EnabledInParents()) lookupControl_->UserClick();
        return;
    }
    switch (key) {
        case VK_DELETE:
            DeleteKey(true);
            break;
        case VK_LEFT:
            StoreText(text_, selLength_ > 0 ? selStart_ : std::max(0, selStart_ - 1), 0);
            break;
        case VK_RIGHT:
            StoreText(text_, selLength_ > 0 ? caret : std::min(len, selStart_ + 1), 0);
            break;
        case VK_HOME:
            if (shift.Contains(ssShift)) StoreText(text_, 0, caret);
            else StoreText(text_, 0, 0);
            break;
        case VK_END:
            if (shift.Contains(ssShift)) StoreText(text_, selStart_, len - selStart_);
            else StoreText(text_, len, 0);
            break;
        default:
            break;
    }
}

}  // namespace hlv
