#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SetIfChanged.h"
#include "platform/ui/StdCtrls.h"

namespace hlv {

TForm::TForm(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    TControl::SetVisible(false);  // a form shows when Show() is called
    SetBounds(0, 0, 320, 240);
    Application().AddForm(this);
}

TForm::~TForm() {
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            Application().HandleException(std::current_exception());
        }
    }
    activeControl_ = entered_ = designActive_ = nullptr;
    listeners_.clear();
    Application().RemoveForm(this);
}

void TForm::SetWindowState(TWindowState s) {
    if (SetIfChanged(windowState_, s)) Changed("WindowState");
}

void TForm::SetStatusText(std::string text) {
    if (SetIfChanged(statusText_, std::move(text))) Changed("StatusText");
}

void TForm::SetMenu(TMainMenu* m) {
    menu_ = m;
    if (m && !m->Form()) m->SetForm(this);
    Changed("Items");
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TForm::Show() {
    bool wasVisible = Visible();
    released_ = false;
    TControl::SetVisible(true);
    if (!wasVisible && OnShow) OnShow(this);
    TForm* previous = Application().ActiveForm();
    if (previous && previous != this && previous->active_) {
        previous->active_ = false;
        if (previous->OnDeactivate) previous->OnDeactivate(previous);
    }
    Application().SetActiveForm(this);
    active_ = true;
    if (!shownOnce_) {
        shownOnce_ = true;
        TWinControl* first = designActive_;
        designActive_ = nullptr;
        if (!activeControl_) {
            if (first && first->CanFocus()) FocusControl(first);
            else SelectNext(nullptr, true, true);
        }
    }
    if (OnActivate) OnActivate(this);
}

void TForm::Hide() {
    TControl::SetVisible(false);
    if (active_) {
        active_ = false;
        if (Application().ActiveForm() == this) Application().SetActiveForm(nullptr);
        if (OnDeactivate) OnDeactivate(this);
    }
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = formStyle_ == fsMDIChild ? caFree : caHide;
    if (OnClose) OnClose(this, action);
    switch (action) {
        case caNone: break;
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        case caFree: Release(); break;
    }
}

void TForm::Release() {
    if (released_) return;
    Hide();
    released_ = true;
    Application().QueueRelease(this);
}

// ---------------------------------------------------------------- focus

void TForm::SetActiveControl(TWinControl* c) {
    if (!shownOnce_) {
        if (c && c != this && !ContainsControl(c))
            throw EInvalidOperation("ActiveControl " + c->Name() + " is not on form " + Name());
        designActive_ = c;
        return;
    }
    if (!c) {
        TWinControl* old = activeControl_;
        activeControl_ = nullptr;
        entered_ = nullptr;
        if (old) NotifyChanged(*old, "Focus");
        return;
    }
    FocusControl(c);
}

bool TForm::CanMoveFocusTo(TWinControl* c, std::string* why) const {
    auto name = [c] { return c->Name().empty() ? std::string("(unnamed ") + c->ClassName() + ")" : c->Name(); };
    if (c->ParentForm() != this) {
        *why = "Cannot focus " + name() + ": it is not on form " + Name();
        return false;
    }
    if (!c->TakesFocus()) {
        *why = "Cannot focus " + name() + ": it never takes the focus";
        return false;
    }
    if (!Visible()) {
        *why = "Cannot focus " + name() + ": its form " + Name() + " is not shown";
        return false;
    }
    if (!c->Showing()) {
        *why = "Cannot focus a disabled or invisible control: " + name() + " is not visible";
        return false;
    }
    if (!c->EnabledInParents()) {
        *why = "Cannot focus a disabled or invisible control: " + name() + " is disabled";
        return false;
    }
    return true;
}

void TForm::FocusControl(TWinControl* c) {
    if (!c) {
        SetActiveControl(nullptr);
        return;
    }
    if (c == this) {
        if (!activeControl_) SelectNext(nullptr, true, true);
        return;
    }
    std::string why;
    if (!CanMoveFocusTo(c, &why)) throw EInvalidOperation(why);
    if (c == activeControl_ && c == entered_) return;

    const unsigned move = ++focusMoves_;
    TWinControl* start = activeControl_;
    if (!entered_) entered_ = this;

    // Exits, from the control being left outward to the shared container.
    try {
        while (entered_ != this && !entered_->ContainsControl(c)) {
            TWinControl* leaving = entered_;
            entered_ = leaving->Parent() ? leaving->Parent() : this;
            leaving->DoExit();
            if (focusMoves_ != move) return;  // a handler moved the focus itself
        }
    } catch (...) {
        if (focusMoves_ == move) entered_ = start ? start : this;  // the move did not happen
        throw;
    }

    activeControl_ = c;
    if (start) NotifyChanged(*start, "Focus");
    NotifyChanged(*c, "Focus");

    // Enters, from the shared container inward to the target.
    while (entered_ != c) {
        TWinControl* next = c;
        while (next->Parent() && next->Parent() != entered_) next = next->Parent();
        entered_ = next;
        next->DoEnter();
        if (focusMoves_ != move) return;
    }
}

namespace {
void CollectTabOrder(const TWinControl& w, std::vector<TWinControl*>& out) {
    for (TWinControl* c : w.TabList()) {
        out.push_back(c);
        CollectTabOrder(*c, out);
    }
}
}  // namespace

std::vector<TWinControl*> TForm::TabSequence(bool checkTabStop) const {
    std::vector<TWinControl*> all, out;
    CollectTabOrder(*this, all);
    for (TWinControl* w : all)
        if (w->CanFocus() && (!checkTabStop || w->TabStop())) out.push_back(w);
    return out;
}

bool TForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    std::vector<TWinControl*> all;
    CollectTabOrder(*this, all);
    if (all.empty()) return false;
    const int n = static_cast<int>(all.size());
    int start = -1;
    if (current) {
        auto it = std::find(all.begin(), all.end(), current);
        if (it != all.end()) start = static_cast<int>(it - all.begin());
    }
    for (int step = 1; step <= n; ++step) {
        int i;
        if (start < 0) i = forward ? step - 1 : n - step;
        else i = ((start + (forward ? step : -step)) % n + n) % n;
        TWinControl* w = all[static_cast<std::size_t>(i)];
        if (w == current) break;
        if (w->CanFocus() && (!checkTabStop || w->TabStop())) {
            FocusControl(w);
            return true;
        }
    }
    return false;
}

void TForm::DefocusControl(TWinControl* c) {
    if (!c || !activeControl_ || !c->ContainsControl(activeControl_)) return;
    TWinControl* old = activeControl_;
    activeControl_ = nullptr;
    NotifyChanged(*old, "Focus");
    const unsigned move = ++focusMoves_;
    while (entered_ && entered_ != this) {
        TWinControl* leaving = entered_;
        entered_ = leaving->Parent() ? leaving->Parent() : this;
        leaving->DoExit();
        if (focusMoves_ != move) return;
    }
}

void TForm::ForgetControl(TControl* c) {
    auto* w = dynamic_cast<TWinControl*>(c);
    auto inside = [&](TWinControl* x) { return x && (x == c || (w && w->ContainsControl(x))); };
    if (inside(activeControl_)) activeControl_ = nullptr;
    if (inside(entered_)) entered_ = nullptr;
    if (inside(designActive_)) designActive_ = nullptr;
}

// ---------------------------------------------------------------- keys

namespace {
TPageControl* PageControlForKeys(const TForm& form, const TWinControl* focused) {
    for (const TControl* c = focused; c; c = c->Parent())
        if (auto* pc = dynamic_cast<const TPageControl*>(c)) return const_cast<TPageControl*>(pc);
    for (TControl* c : form.AllControls())
        if (auto* pc = dynamic_cast<TPageControl*>(c); pc && pc->Showing()) return pc;
    return nullptr;
}
}  // namespace

void TForm::PressKey(WORD key, TShiftState shift) {
    if (menu_ && menu_->IsShortCut(TShortCut{key, shift})) return;
    if (key == VK_TAB && shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        if (TPageControl* pc = PageControlForKeys(*this, activeControl_)) pc->SelectNextPage(!shift.Contains(ssShift));
        return;
    }
    if (activeControl_) activeControl_->PressKey(key, shift);
    else TWinControl::PressKey(key, shift);
}

void TForm::TypeText(const std::string& utf8) {
    // Each character goes to whatever has the focus when it is typed.
    for (char32_t ch : Utf8ToU32(utf8)) {
        TWinControl* target = activeControl_ ? activeControl_ : this;
        target->TypeText(U32ToUtf8(std::u32string(1, ch)));
    }
}

// ---------------------------------------------------------------- observation

int TForm::AddChangeListener(TChangeListener l) {
    int id = nextListener_++;
    listeners_[id] = std::move(l);
    return id;
}

void TForm::RemoveChangeListener(int id) { listeners_.erase(id); }

void TForm::NotifyChanged(TComponent& c, std::string_view property) {
    if (listeners_.empty()) return;
    // A listener may remove itself (or others) while being told.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (auto& [id, l] : listeners_) ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it != listeners_.end()) it->second(c, property);
    }
}

namespace {
void CollectControls(const TWinControl& w, std::vector<TControl*>& out) {
    for (TControl* c : w.Controls()) {
        out.push_back(c);
        if (auto* cw = dynamic_cast<TWinControl*>(c)) CollectControls(*cw, out);
    }
}
}  // namespace

std::vector<TControl*> TForm::AllControls() const {
    std::vector<TControl*> out;
    CollectControls(*this, out);
    return out;
}

}  // namespace hlv
