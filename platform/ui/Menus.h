#pragma once
// Main menu and menu items. Items are components (found by name) owned by
// the form; a menu item lists its sub-items without owning them.

#include <string>
#include <vector>

#include "platform/ui/Types.h"
#include "platform/ui/Export.h"

namespace hlv {

class TMenu;
class TForm;

// A key with its modifiers, as a menu item's shortcut: the key runs the item
// from anywhere on the form (TForm::PressKey), before the focused control
// sees it, while the item is enabled.
struct TShortCut {
    WORD key = 0;
    TShiftState shift;
    bool Empty() const { return key == 0; }
    friend bool operator==(const TShortCut& a, const TShortCut& b) {
        return a.key == b.key && a.shift.Bits() == b.shift.Bits();
    }
};

// "Ins", "Del", "Enter", "F5", "Ctrl+Del", "Ctrl+Enter", "Ctrl+B",
// "Shift+Ctrl+Tab"...: modifiers first (Shift+, Ctrl+, Alt+, in any order),
// then a key name (a letter, a digit, F1..F12, Ins, Del, Enter, Esc, Tab,
// Space, Backspace, Home, End, PgUp, PgDn, Left, Right, Up, Down). Empty text
// is no shortcut. Throws std::invalid_argument naming what it cannot read.
HLV_UI_API TShortCut TextToShortCut(const std::string& text);
// The text of a shortcut in the form above ("Ctrl+Del"); empty for none.
HLV_UI_API std::string ShortCutToText(const TShortCut& shortCut);

class HLV_UI_API TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr, std::string name = {});
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v);
    // A caption "-" makes the item a separator.
    bool IsLine() const { return caption_ == "-"; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string v);
    const TShortCut& ShortCut() const { return shortCut_; }
    void SetShortCut(const TShortCut& v);
    // The shortcut as text (TextToShortCut); the resource sets it so.
    void SetShortCutText(const std::string& text) { SetShortCut(TextToShortCut(text)); }

    TNotifyEvent OnClick;

    // ---- sub-items
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    // Inserts at index (0..Count()); throws std::out_of_range otherwise.
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    // Position among the parent's items; setting it moves the item.
    int MenuIndex() const;
    void SetMenuIndex(int index);

    // The menu the item belongs to (through its parents), or null.
    TMenu* Menu() const;

    // From code: runs OnClick when the item is enabled (as the classic Click).
    void Click();
    // The user's choice: nothing for a separator or an item that is disabled,
    // hidden or under a disabled parent; otherwise Click.
    void UserClick();

private:
    friend class TMenu;
    void Changed(const char* property);

    std::string caption_;
    bool enabled_ = true;
    bool checked_ = false;
    bool visible_ = true;
    std::string hint_;
    TShortCut shortCut_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // set on the root item only
    std::vector<TMenuItem*> items_;
};

class HLV_UI_API TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner = nullptr, std::string name = {});
    // The invisible root whose sub-items are the menu's top-level items.
    TMenuItem& Items() { return root_; }
    const TMenuItem& Items() const { return root_; }
    // The form whose change listeners hear of the items' changes (the owner
    // when it is a form, unless set).
    TForm* Form() const { return form_; }
    void SetForm(TForm* f) { form_ = f; }

    // The item whose shortcut is sc (a separator never), or null.
    TMenuItem* FindShortCut(const TShortCut& sc);
    // The user pressed sc: the item with that shortcut runs when it could be
    // chosen (enabled and visible, with its parents) and true is returned;
    // otherwise false and the key goes on to the focused control.
    bool IsShortCut(const TShortCut& sc);

private:
    TMenuItem root_;
    TForm* form_ = nullptr;
};

class HLV_UI_API TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
};

class HLV_UI_API TPopupMenu : public TMenu {
public:
    using TMenu::TMenu;
};

}  // namespace hlv
