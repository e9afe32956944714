#pragma once
// A spin edit: an integer typed or stepped with the arrow keys.

#include <string>

#include "platform/ui/StdCtrls.h"
#include "platform/ui/Export.h"

namespace hlv {

class HLV_UI_API TSpinEdit : public TCustomEdit {
public:
    explicit TSpinEdit(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TSpinEdit"; }

    // The text as a number; a text that is no number (an empty one
    // included) answers MinValue. Limits apply when MinValue differs from
    // MaxValue; leaving the edit brings the text into them.
    int Value() const;
    // Writes the number, brought into the limits, as the text.
    void SetValue(int v);
    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    void SetMinValue(int v) { minValue_ = v; }
    void SetMaxValue(int v) { maxValue_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    // The value brought into the limits.
    int CheckValue(int v) const;

    // The spin buttons as the user clicks them (the edit takes the focus).
    void UserSpinUp();
    void UserSpinDown();

protected:
    // Only digits and signs are typed; others are dropped.
    bool InsertChar(std::u32string& text, int& selStart, int& selLength, char32_t ch) override;
    // Up/Down step the value.
    void HandleKeyDown(WORD& key, TShiftState shift) override;
    // Leaving brings a number outside the limits back into them (an empty
    // text stays empty).
    void DoExit() override;

private:
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
};

}  // namespace hlv
