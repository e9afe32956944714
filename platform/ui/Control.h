#pragma once
// The control model: TControl (anything placed on a form) and TWinControl
// (a control that can hold other controls, take the focus and receive keys).
//
// Focus and keys follow a classic desktop toolkit; the rules live in TForm
// (Form.h), which owns the focus. A renderer reads the properties below and
// learns of every change through TForm::AddChangeListener; a host drives the
// model with the user-input calls (UserClick, PressKey, KeyPress, TypeText).

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"
#include "platform/ui/Export.h"

namespace hlv {

class TWinControl;
class TForm;

class HLV_UI_API TControl : public TComponent {
public:
    explicit TControl(TComponent* owner = nullptr, std::string name = {});
    ~TControl() override;

    // The class name as the resource and renderers know it ("TEdit", ...).
    virtual const char* ClassName() const { return "TControl"; }

    // ---- tree
    TWinControl* Parent() const { return parent_; }
    // Moves the control into parent (null: out of any). A new child goes to
    // the end of its parent's tab order.
    void SetParent(TWinControl* parent);
    // The form the control sits in (nearest TForm up the parents; a control
    // not yet placed answers its owner when that is a form), or null.
    TForm* ParentForm() const;
    // This control as a form, or null: what ParentForm asks at each level, a
    // virtual call where a cast would search the class hierarchy.
    virtual const TForm* AsForm() const { return nullptr; }

    // ---- state
    bool Enabled() const { return enabled_; }
    // Disabling or hiding a control that holds the focus (or contains the
    // control that does) sends the focus to the form, running the exit events.
    virtual void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    // Enabled, and every parent up to the form enabled.
    bool EnabledInParents() const;
    // Visible, and every parent up to the form visible (the form included).
    bool Showing() const;

    // ---- tab order (used by TWinControl children; kept here so every
    // control carries it, as in the resource)
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);

    // ---- position, relative to the parent's client area
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);

    // ---- looks
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    // Caption and Text are the same text, as in the classic toolkit; edits
    // override Text with their own editing rules.
    virtual std::string Caption() const { return caption_; }
    virtual void SetCaption(const std::string& value);
    virtual std::string Text() const { return Caption(); }
    virtual void SetText(const std::string& value) { SetCaption(value); }
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& value);

    // ---- events
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // ---- focus
    // True for a control that can receive the focus now: a windowed control
    // that takes the focus, enabled and showing with all its parents, on a
    // shown form.
    virtual bool CanFocus() const { return false; }
    bool Focused() const;
    // Moves the focus here with the exit and enter events (TForm::FocusControl).
    // Throws EInvalidOperation naming the control when it cannot take the focus.
    virtual void SetFocus();

    // ---- user input
    // A mouse click as the user makes it: a control that takes the focus on a
    // click gets it first (the move may be stopped by an exit event, which
    // then raises), then Click runs. A disabled or hidden control ignores it.
    virtual void UserClick();
    // Runs OnClick (from code: whatever the state, as the classic Click does).
    virtual void Click();

    // ---- observation
    // Tells the form's change listeners that property changed.
    void Changed(std::string_view property);

protected:
    // Called by the form around a focus move (TWinControl overrides).
    friend class TForm;
    friend class TWinControl;
    virtual void DoEnter();
    virtual void DoExit();
    // Disabled or hidden while holding the focus: the form takes it back.
    void LoseFocus();

    TWinControl* parent_ = nullptr;
    std::string caption_;

private:
    bool enabled_ = true;
    bool visible_ = true;
    int tabOrder_ = 0;
    bool tabStop_ = false;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    std::string hint_;
    bool showHint_ = false;
    TColor color_ = clBtnFace;
    TFont font_;
};

// A control that holds child controls, can take the focus and gets keys.
class HLV_UI_API TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner = nullptr, std::string name = {});
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // Children in creation order.
    const std::vector<TControl*>& Controls() const { return controls_; }
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // True for this control itself or any control inside it.
    bool ContainsControl(const TControl* c) const;
    // Windowed children in tab order (TabOrder, then creation order).
    std::vector<TWinControl*> TabList() const;
    // Lays out the aligned children (top, bottom, left, right, then client).
    virtual void Realign();
    // The part of the client area that aligned children share: all of it,
    // less the frame a container draws inside its bounds (bevels, borders).
    virtual TRect AlignArea() const { return ClientRect(); }

    // ---- focus
    // Whether this kind of control accepts the focus at all (false for a
    // control that only groups others and should never hold the focus).
    virtual bool TakesFocus() const { return true; }
    // Whether a mouse click moves the focus here (edits and grids yes, panels no).
    virtual bool FocusOnClick() const { return false; }
    bool CanFocus() const override;
    void SetFocus() override;
    // Focuses the first control in tab order inside this one that can take
    // the focus with TabStop set, if any.
    void SelectFirst();

    // ---- keys: OnKeyDown / OnKeyPress first, then the control's own handling
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // One key press as the user makes it: Tab (unless the control wants it),
    // and Enter where EnterMovesFocus, move the focus in tab order
    // (Shift+Tab backwards) without key events;
    // any other key runs KeyDown, and the keys that produce a character
    // (Enter 13, Escape 27, Backspace 8, Tab 9 when wanted) then KeyPress;
    // OnKeyUp last.
    void PressKey(WORD key, TShiftState shift = {});
    // The key-down step alone: OnKeyDown, then (key not zeroed) HandleKeyDown.
    void KeyDown(WORD key, TShiftState shift = {});
    // A typed character: OnKeyPress, then (not zeroed) HandleKeyPress.
    void KeyPress(char32_t ch);
    // Types UTF-8 text character by character: for each, KeyDown with the
    // character's key code (letters and digits; Shift for capitals) and then
    // KeyPress. An exception stops the typing there.
    void TypeText(const std::string& utf8);

    // Whether the control handles this key itself instead of the form's
    // navigation (Tab, for instance, in a grid with dgTabs).
    virtual bool WantsKey(WORD key, TShiftState shift) const;
    // Whether Enter (without modifiers) moves the focus on as Tab does,
    // with no key events (TCustomEdit::EnterAsTab).
    virtual bool EnterMovesFocus() const { return false; }

protected:
    friend class TControl;
    friend class TForm;
    virtual void HandleKeyDown(WORD& key, TShiftState shift);
    virtual void HandleKeyPress(char32_t& ch);
    void AddControl(TControl* c);
    void RemoveControl(TControl* c);

private:
    std::vector<TControl*> controls_;
};

// Finds the form a control sits in (TControl::ParentForm); null when none.
HLV_UI_API TForm* GetParentForm(const TControl* c);

}  // namespace hlv
