#include "platform/ui/ExtCtrls.h"

#include <algorithm>

namespace hlv {

TPanel::TPanel(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    SetBounds(0, 0, 185, 41);
}

TRect TPanel::AlignArea() const {
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    if (borderStyle_ == bsSingle) inset += 1;
    TRect r = ClientRect();
    r.Left += inset;
    r.Top += inset;
    r.Right = std::max(r.Left, r.Right - inset);
    r.Bottom = std::max(r.Top, r.Bottom - inset);
    return r;
}

void TPanel::FrameChanged() {
    Changed("Bevel");
    Realign();
}

TRect TScrollBox::AlignArea() const {
    const int inset = borderStyle_ == bsSingle ? 2 : 0;
    TRect r = ClientRect();
    r.Left += inset;
    r.Top += inset;
    r.Right = std::max(r.Left, r.Right - inset);
    r.Bottom = std::max(r.Top, r.Bottom - inset);
    return r;
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
    borderStyle_ = v;
    Changed("Bevel");
    Realign();
}

TScrollBox::TScrollBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    SetBounds(0, 0, 185, 41);
}

TImage::TImage(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
    SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const TBitmap& b) {
    picture_ = b;
    picture_.Transparent = transparent_;
    Changed("Picture");
}

void TImage::SetTransparent(bool v) {
    transparent_ = v;
    picture_.Transparent = v;
    Changed("Picture");
}

}  // namespace hlv
