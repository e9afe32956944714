#pragma once
// Labels and edits.

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Export.h"

namespace hlv {

// A text that names another control. Never takes the focus.
class HLV_UI_API TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TLabel"; }

    // The control that the label names (its accelerator focuses it).
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* c);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Changed("Color"); }
    // Sizes the label to its caption when AutoSize is on (a rough metric:
    // the font size as line height, six tenths of it per character).
    void SetCaption(const std::string& value) override;

private:
    void AdjustSize();
    TWinControl* focusControl_ = nullptr;
    bool autoSize_ = true;
    bool transparent_ = false;
};

// The editing of a one-line text: caret and selection (in characters, the
// text being UTF-8), maximum length, read-only, change event.
class HLV_UI_API TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TCustomEdit"; }

    // Text from code: OnChange runs when the text differs from the current
    // one (not when the same text is assigned again). The caret goes to the
    // start. MaxLength does not limit code.
    std::string Text() const override;
    void SetText(const std::string& value) override;
    std::string Caption() const override { return Text(); }
    void SetCaption(const std::string& value) override { SetText(value); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // Maximum number of characters the user can type; 0 means no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
    // Select the whole text when the focus arrives by keyboard or code.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v) { borderStyle_ = v; Changed("Bounds"); }
    // Enter moves on to the next control as Tab does (a header field of a
    // screen, where users confirm a value with Enter).
    bool EnterAsTab() const { return enterAsTab_; }
    void SetEnterAsTab(bool v) { enterAsTab_ = v; }
    bool EnterMovesFocus() const override { return enterAsTab_; }
    // The control whose click opens this edit's lookup (a lookup button
    // beside it), or null. F2 or Alt+Down in the edit click it, when it is
    // enabled and showing.
    TControl* LookupControl() const { return lookupControl_; }
    void SetLookupControl(TControl* c) { lookupControl_ = c; }

    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    void SetSelStart(int v);
    void SetSelLength(int v);
    std::string SelText() const;
    void SelectAll();
    // Replaces the selection as typing or pasting does (honours ReadOnly and MaxLength).
    void SetSelText(const std::string& utf8);

    // Characters in the text.
    int TextLength() const { return static_cast<int>(text_.size()); }

    TNotifyEvent OnChange;

    bool FocusOnClick() const override { return true; }
    // A click puts the caret at the end of the text.
    void UserClick() override;

protected:
    void DoEnter() override;
    // Printable characters replace the selection; Backspace (8) deletes
    // backwards; Enter, Escape and Tab are ignored.
    void HandleKeyPress(char32_t& ch) override;
    // Delete, Left, Right, Home, End (with Shift extending the selection);
    // F2 and Alt+Down open the lookup (LookupControl).
    void HandleKeyDown(WORD& key, TShiftState shift) override;

    // Hooks for derived edits (mask, spin): whether ch can go in at the
    // selection, and the text that typing it gives (the selection and caret
    // are then set by the caller). Return false to refuse the character.
    virtual bool InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch);
    // Backspace/Delete on the selection or the character before/after.
    virtual void DeleteChars(std::u32string& text, int& selStart, int& selLength, bool forward);
    // Stores a new text and runs OnChange when it differs.
    void StoreText(std::u32string text, int selStart, int selLength);

    std::u32string text_;
    int selStart_ = 0;
    int selLength_ = 0;

private:
    // Backspace (backwards) or Delete (forward) as the user presses it:
    // nothing in a read-only edit.
    void DeleteKey(bool forward);

    bool readOnly_ = false;
    int maxLength_ = 0;
    bool autoSelect_ = true;
    bool enterAsTab_ = false;
    TControl* lookupControl_ = nullptr;
    TBorderStyle borderStyle_ = bsSingle;
};

class HLV_UI_API TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    const char* ClassName() const override { return "TEdit"; }
};

// UTF-8 helpers used by the edits.
HLV_UI_API std::u32string Utf8ToU32(const std::string& s);
HLV_UI_API std::string U32ToUtf8(const std::u32string& s);

}  // namespace hlv
