#pragma once
// An edit whose typing follows an edit mask, such as "99;0; ".
//
// Mask = "<positions>;<save literals>;<blank>". Positions: 0 digit
// (required), 9 digit (optional), # digit or sign, L letter (required),
// l letter, A letter or digit (required), a letter or digit, C any
// character (required), c any character; every other character is a literal
// shown as is (\x makes x a literal). Save literals "0": Text leaves the
// literals out. Blank: the character shown in an empty position.
//
// Typing overwrites the position at the caret (or replaces the selection),
// refuses a character the position does not accept and any character past
// the last position. Text returns the typed characters without literals and
// without unfilled positions (typing "1" in "99;0; " gives "1"). Code may
// write any text, also a longer one (a five-character code in a two-digit
// mask): it is kept as written, and the user's next typing replaces the
// selection and is held to the mask positions again.

#include <string>

#include "platform/ui/StdCtrls.h"
#include "platform/ui/Export.h"

namespace hlv {

class HLV_UI_API TMaskEdit : public TCustomEdit {
public:
    explicit TMaskEdit(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TMaskEdit"; }

    const std::string& EditMask() const { return editMask_; }
    // Throws std::invalid_argument for a mask without positions.
    void SetEditMask(const std::string& mask);
    // Number of character positions of the mask (2 for "99;0; ").
    int MaskPositions() const { return static_cast<int>(positions_.size()); }
    // The text as shown: literals in place, empty positions as the blank
    // character (for "99;0; " with "1" typed: "1 ").
    std::string EditText() const;

protected:
    bool InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch) override;

private:
    bool Accepts(char32_t maskChar, char32_t ch) const;

    std::string editMask_;
    std::u32string positions_;  // mask characters of the input positions
    std::u32string layout_;     // whole mask: input positions as 0, literals as themselves
    bool saveLiterals_ = false;
    char32_t blank_ = U'_';
};

}  // namespace hlv
