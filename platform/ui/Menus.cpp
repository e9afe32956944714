#include "platform/ui/Menus.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Form.h"
#include "platform/ui/SetIfChanged.h"

namespace hlv {

TMenuItem::TMenuItem(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TMenuItem::~TMenuItem() {
    if (parent_) {
        auto& v = parent_->items_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    for (TMenuItem* c : items_) c->parent_ = nullptr;
}

void TMenuItem::Changed(const char* property) {
    TForm* form = nullptr;
    if (TMenu* m = Menu()) form = m->Form() ? m->Form() : dynamic_cast<TForm*>(m->Owner());
    if (!form) form = dynamic_cast<TForm*>(Owner());
    if (form) form->NotifyChanged(*this, property);
}

void TMenuItem::SetCaption(std::string v) {
    if (SetIfChanged(caption_, std::move(v))) Changed("Caption");
}

void TMenuItem::SetEnabled(bool v) {
    if (SetIfChanged(enabled_, v)) Changed("Enabled");
}

void TMenuItem::SetChecked(bool v) {
    if (SetIfChanged(checked_, v)) Changed("Checked");
}

void TMenuItem::SetVisible(bool v) {
    if (SetIfChanged(visible_, v)) Changed("Visible");
}

void TMenuItem::SetHint(std::string v) {
    if (SetIfChanged(hint_, std::move(v))) Changed("Hint");
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) throw std::invalid_argument("no menu item to insert into " + Name());
    for (TMenuItem* p = this; p; p = p->parent_)
        if (p == item) throw std::invalid_argument("menu item " + item->Name() + " cannot go inside itself");
    const int limit = Count() - (item->parent_ == this ? 1 : 0);
    if (index < 0 || index > limit)
        throw std::out_of_range("menu index " + std::to_string(index) + " outside the items of " + Name());
    if (item->parent_) item->parent_->Remove(item);
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    Changed("Items");
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Changed("Items");
}

int TMenuItem::MenuIndex() const {
    if (!parent_) return -1;
    auto& v = parent_->items_;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TMenuItem::SetMenuIndex(int index) {
    if (!parent_) throw std::logic_error("menu item " + Name() + " is in no menu");
    TMenuItem* p = parent_;
    int count = p->Count() - 1;
    if (index < 0) index = 0;
    if (index > count) index = count;
    p->Remove(this);
    p->Insert(index, this);
}

TMenu* TMenuItem::Menu() const {
    const TMenuItem* i = this;
    while (i->parent_) i = i->parent_;
    return i->menu_;
}

void TMenuItem::Click() {
    if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::UserClick() {
    if (IsLine()) return;
    for (const TMenuItem* i = this; i && i->parent_; i = i->parent_)
        if (!i->enabled_ || !i->visible_) return;
    if (!enabled_ || !visible_) return;
    Click();
}

TMenu::TMenu(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {
    root_.menu_ = this;
    form_ = dynamic_cast<TForm*>(owner);
}

}  // namespace hlv
