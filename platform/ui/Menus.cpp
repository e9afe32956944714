#include "platform/ui/Menus.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/data/Text.h"
#include "platform/ui/Form.h"
#include "platform/ui/SetIfChanged.h"

namespace hlv {

namespace {

struct TKeyText {
    const char* name;
    WORD key;
};

// The names of the keys that are not a letter or digit, first name shown.
const TKeyText kKeyNames[] = {
    {"Ins", VK_INSERT},  {"Insert", VK_INSERT}, {"Del", VK_DELETE},      {"Delete", VK_DELETE},
    {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE},   {"Tab", VK_TAB},         {"Space", VK_SPACE},
    {"Backspace", VK_BACK}, {"Home", VK_HOME},  {"End", VK_END},         {"PgUp", VK_PRIOR},
    {"PgDn", VK_NEXT},    {"Left", VK_LEFT},    {"Right", VK_RIGHT},     {"Up", VK_UP},
    {"Down", VK_DOWN},
};

}  // namespace

TShortCut TextToShortCut(const std::string& text) {
    TShortCut sc;
    if (text.empty()) return sc;
    std::string rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        const std::string mod = rest.substr(0, plus);
        if (SameText(mod, "Ctrl")) sc.shift = sc.shift | ssCtrl;
        else if (SameText(mod, "Shift")) sc.shift = sc.shift | ssShift;
        else if (SameText(mod, "Alt")) sc.shift = sc.shift | ssAlt;
        else throw std::invalid_argument("unknown modifier \"" + mod + "\" in the shortcut \"" + text + "\"");
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        sc.key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(rest[0])));
        return sc;
    }
    if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 && rest.size() >= 2 &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int n = std::stoi(rest.substr(1));
        if (n >= 1 && n <= 12) {
            sc.key = static_cast<WORD>(VK_F1 + n - 1);
            return sc;
        }
    }
    for (const TKeyText& k : kKeyNames)
        if (SameText(rest, k.name)) {
            sc.key = k.key;
            return sc;
        }
    throw std::invalid_argument("unknown key \"" + rest + "\" in the shortcut \"" + text + "\"");
}

std::string ShortCutToText(const TShortCut& sc) {
    if (sc.Empty()) return {};
    std::string text;
    if (sc.shift.Contains(ssShift)) text += "Shift+";
    if (sc.shift.Contains(ssCtrl)) text += "Ctrl+";
    if (sc.shift.Contains(ssAlt)) text += "Alt+";
    if ((sc.key >= 'A' && sc.key <= 'Z') || (sc.key >= '0' && sc.key <= '9')) return text + static_cast<char>(sc.key);
    if (sc.key >= VK_F1 && sc.key < VK_F1 + 12) return text + "F" + std::to_string(sc.key - VK_F1 + 1);
    for (const TKeyText& k : kKeyNames)
        if (k.key == sc.key) return text + k.name;
    return text + "#" + std::to_string(sc.key);
}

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

void TMenuItem::SetShortCut(const TShortCut& v) {
    if (shortCut_ == v) return;
    shortCut_ = v;
    Changed("ShortCut");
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

namespace {
TMenuItem* FindShortCutIn(TMenuItem& parent, const TShortCut& sc) {
    for (int i = 0; i < parent.Count(); ++i) {
        TMenuItem* item = parent.Items(i);
        if (!item->IsLine() && item->ShortCut() == sc) return item;
        if (TMenuItem* inner = FindShortCutIn(*item, sc)) return inner;
    }
    return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindShortCut(const TShortCut& sc) {
    if (sc.Empty()) return nullptr;
    return FindShortCutIn(root_, sc);
}

bool TMenu::IsShortCut(const TShortCut& sc) {
    TMenuItem* item = FindShortCut(sc);
    if (!item || !item->OnClick) return false;
    for (const TMenuItem* i = item; i && i->Parent(); i = i->Parent())
        if (!i->Enabled() || !i->Visible()) return false;
    item->Click();
    return true;
}

}  // namespace hlv
