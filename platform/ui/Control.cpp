#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Form.h"
#include "platform/ui/SetIfChanged.h"
#include "platform/ui/StdCtrls.h"

namespace hlv {

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TControl::~TControl() {
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    for (TWinControl* p = parent; p; p = p->parent_)
        if (p == this) throw EInvalidOperation("control " + Name() + " cannot be placed inside itself");
    TWinControl* old = parent_;
    if (old) old->RemoveControl(this);
    parent_ = parent;
    if (parent_) parent_->AddControl(this);
    if (old) old->Realign();
    if (parent_) parent_->Realign();
    Changed("Parent");
}

TForm* GetParentForm(const TControl* c) {
    if (!c) return nullptr;
    const TControl* top = c;
    for (const TControl* p = c; p; p = p->Parent()) {
        if (const TForm* f = p->AsForm()) return const_cast<TForm*>(f);
        top = p;
    }
    return dynamic_cast<TForm*>(top->Owner());
}

TForm* TControl::ParentForm() const { return GetParentForm(this); }

void TControl::SetEnabled(bool value) {
    if (!SetIfChanged(enabled_, value)) return;
    Changed("Enabled");
    if (!value) LoseFocus();
}

void TControl::LoseFocus() {
    auto* w = dynamic_cast<TWinControl*>(this);
    TForm* f = ParentForm();
    if (w && f && f != static_cast<TControl*>(this)) f->DefocusControl(w);
}

void TControl::SetVisible(bool value) {
    if (!SetIfChanged(visible_, value)) return;
    if (align_ != alNone && parent_) parent_->Realign();
    Changed("Visible");
    if (!value) LoseFocus();
}

bool TControl::EnabledInParents() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->visible_) return false;
        if (dynamic_cast<const TForm*>(c)) return true;
    }
    return false;
}

void TControl::SetTabOrder(int value) {
    if (SetIfChanged(tabOrder_, value)) Changed("TabOrder");
}

void TControl::SetTabStop(bool value) {
    if (SetIfChanged(tabStop_, value)) Changed("TabStop");
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
    if (align_ != alNone && parent_) parent_->Realign();
    Changed("Bounds");
}

void TControl::SetAlign(TAlign value) {
    if (!SetIfChanged(align_, value)) return;
    if (parent_) parent_->Realign();
    Changed("Bounds");
}

void TControl::SetHint(std::string value) {
    if (SetIfChanged(hint_, std::move(value))) Changed("Hint");
}

void TControl::SetShowHint(bool value) {
    if (SetIfChanged(showHint_, value)) Changed("Hint");
}

void TControl::SetCaption(const std::string& value) {
    if (SetIfChanged(caption_, value)) Changed("Caption");
}

void TControl::SetColor(TColor value) {
    if (SetIfChanged(color_, value)) Changed("Color");
}

void TControl::SetFont(const TFont& value) {
    if (SetIfChanged(font_, value)) Changed("Font");
}

bool TControl::Focused() const {
    TForm* f = ParentForm();
    return f && f->ActiveControl() == this;
}

void TControl::SetFocus() {
    throw EInvalidOperation("Cannot focus " + Name() + " (" + ClassName() + "): it never takes the focus");
}

void TControl::UserClick() {
    if (!Showing() || !EnabledInParents()) return;
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->FocusOnClick() && w->CanFocus()) {
        w->SetFocus();
        if (!w->Focused()) return;  // a handler sent the focus elsewhere
    }
    Click();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::Changed(std::string_view property) {
    if (TForm* f = ParentForm()) f->NotifyChanged(*this, property);
}

void TControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
    if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {}

TWinControl::~TWinControl() {
    // The form must not keep pointing into a container that goes away.
    if (TForm* f = ParentForm(); f && f != static_cast<TControl*>(this)) f->ForgetControl(this);
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
}

bool TWinControl::ContainsControl(const TControl* c) const {
    for (const TControl* p = c; p; p = p->Parent())
        if (p == this) return true;
    return false;
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) list.push_back(w);
    std::stable_sort(list.begin(), list.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    return list;
}

void TWinControl::AddControl(TControl* c) {
    int windowed = 0;
    for (TControl* x : controls_)
        if (dynamic_cast<TWinControl*>(x)) ++windowed;
    controls_.push_back(c);
    c->tabOrder_ = windowed;
}

void TWinControl::RemoveControl(TControl* c) {
    if (TForm* f = ParentForm()) f->ForgetControl(c);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void TWinControl::Realign() {
    TRect r = AlignArea();
    auto place = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align() == a && c->Visible()) list.push_back(c);
        // Aligned controls keep the order of their positions, as when laid out by hand.
        std::stable_sort(list.begin(), list.end(), [a](const TControl* x, const TControl* y) {
            switch (a) {
                case alTop: return x->Top() < y->Top();
                case alBottom: return x->Top() > y->Top();
                case alLeft: return x->Left() < y->Left();
                case alRight: return x->Left() > y->Left();
                default: return false;
            }
        });
        for (TControl* c : list) {
            switch (a) {
                case alTop:
                    c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
                    r.Top += c->Height();
                    break;
                case alBottom:
                    c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
                    r.Bottom -= c->Height();
                    break;
                case alLeft:
                    c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
                    r.Left += c->Width();
                    break;
                case alRight:
                    c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
                    r.Right -= c->Width();
                    break;
                case alClient:
                    c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
                    break;
                case alNone:
                    break;
            }
            if (r.Bottom < r.Top) r.Bottom = r.Top;
            if (r.Right < r.Left) r.Right = r.Left;
        }
    };
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

bool TWinControl::CanFocus() const {
    if (!TakesFocus()) return false;
    TForm* f = ParentForm();
    return f && Showing() && EnabledInParents();
}

void TWinControl::SetFocus() {
    TForm* f = ParentForm();
    if (!f) throw EInvalidOperation("Cannot focus " + Name() + " (" + ClassName() + "): it is on no form");
    f->FocusControl(this);
}

void TWinControl::SelectFirst() {
    TForm* f = ParentForm();
    if (!f) return;
    for (bool checkTabStop : {true, false})
        for (TWinControl* w : f->TabSequence(checkTabStop))
            if (w != this && ContainsControl(w)) {
                f->FocusControl(w);
                return;
            }
}

bool TWinControl::WantsKey(WORD key, TShiftState) const { return key != VK_TAB; }

void TWinControl::PressKey(WORD key, TShiftState shift) {
    if (key == VK_TAB && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && !WantsKey(key, shift)) {
        if (TForm* f = ParentForm()) f->SelectNext(this, !shift.Contains(ssShift), true);
        return;
    }
    if (key == VK_RETURN && shift.Empty() && EnterMovesFocus()) {
        if (TForm* f = ParentForm()) f->SelectNext(this, true, true);
        return;
    }
    KeyDown(key, shift);
    if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) return;
    char32_t ch = 0;
    switch (key) {
        case VK_RETURN: ch = 13; break;
        case VK_ESCAPE: ch = 27; break;
        case VK_BACK: ch = 8; break;
        case VK_TAB: ch = 9; break;
        default: break;
    }
    if (ch) KeyPress(ch);
    if (OnKeyUp) {
        WORD k = key;
        OnKeyUp(this, k, shift);
    }
}

void TWinControl::KeyDown(WORD key, TShiftState shift) {
    WORD k = key;
    if (OnKeyDown) OnKeyDown(this, k, shift);
    if (k) HandleKeyDown(k, shift);
}

void TWinControl::KeyPress(char32_t ch) {
    char32_t c = ch;
    if (OnKeyPress) OnKeyPress(this, c);
    if (c) HandleKeyPress(c);
}

void TWinControl::TypeText(const std::string& utf8) {
    for (char32_t ch : Utf8ToU32(utf8)) {
        switch (ch) {
            case U'\t': PressKey(VK_TAB); continue;
            case U'\r':
            case U'\n': PressKey(VK_RETURN); continue;
            case U'\b': PressKey(VK_BACK); continue;
            case 27: PressKey(VK_ESCAPE); continue;
            default: break;
        }
        WORD vk = 0;
        TShiftState shift;
        if (ch >= U'a' && ch <= U'z') vk = static_cast<WORD>(ch - U'a' + 'A');
        else if (ch >= U'A' && ch <= U'Z') { vk = static_cast<WORD>(ch); shift = ssShift; }
        else if (ch >= U'0' && ch <= U'9') vk = static_cast<WORD>(ch);
        else if (ch == U' ') vk = VK_SPACE;
        if (vk) KeyDown(vk, shift);
        KeyPress(ch);
    }
}

void TWinControl::HandleKeyDown(WORD&, TShiftState) {}
void TWinControl::HandleKeyPress(char32_t&) {}

}  // namespace hlv
