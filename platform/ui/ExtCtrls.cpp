#include "platform/ui/ExtCtrls.h"

namespace hlv {

TPanel::TPanel(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    SetBounds(0, 0, 185, 41);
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
