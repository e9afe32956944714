#include "platform/ui/Buttons.h"

#include <stdexcept>

namespace hlv {

TFlatButton::TFlatButton(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
    SetBounds(0, 0, 23, 22);
}

void TFlatButton::SetGlyph(const TBitmap& b) {
    glyph_ = b;
    Changed("Glyph");
}

void TFlatButton::SetNumGlyphs(int n) {
    if (n < 1 || n > 4) throw std::invalid_argument("NumGlyphs of " + Name() + " must be 1 to 4");
    numGlyphs_ = n;
    Changed("Glyph");
}

TBitmap TFlatButton::GlyphImage(int index) const {
    if (glyph_.Empty() || index < 0 || index >= numGlyphs_) return {};
    int w = glyph_.Width() / numGlyphs_;
    TBitmap b = glyph_.Section(index * w, 0, w, glyph_.Height());
    b.Transparent = true;
    b.TransparentColor = glyph_.Pixel(0, glyph_.Height() - 1);  // the classic glyph rule: bottom-left is see-through
    return b;
}

TBitmap TFlatButton::CurrentGlyph() const {
    return GlyphImage(!EnabledInParents() && numGlyphs_ >= 2 ? 1 : 0);
}

void TFlatButton::UserClick() {
    if (!Showing() || !EnabledInParents()) return;
    Click();
}

}  // namespace hlv
