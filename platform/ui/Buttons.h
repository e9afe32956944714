#pragma once
// Flat toolbar buttons: they never take the focus, so the focus stays where
// the user works while a command runs. The host library derives its
// TButtonFlat and lookup button from TFlatButton.

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Export.h"

namespace hlv {

class HLV_UI_API TFlatButton : public TControl {
public:
    explicit TFlatButton(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TFlatButton"; }

    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; Changed("Glyph"); }
    // The glyph holds NumGlyphs pictures side by side: the first for the
    // enabled button, the second for the disabled one.
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(const TBitmap& b);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    // Picture i of the glyph (0 enabled, 1 disabled); empty when absent.
    TBitmap GlyphImage(int index) const;
    // The picture the button shows in its current state.
    TBitmap CurrentGlyph() const;

    // The user's click: runs OnClick only when the button is enabled and
    // showing; the focus does not move.
    void UserClick() override;

private:
    bool flat_ = true;
    TBitmap glyph_;
    int numGlyphs_ = 1;
};

}  // namespace hlv
