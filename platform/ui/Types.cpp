#include "platform/ui/Types.h"

#include <algorithm>
#include <map>

#include "platform/data/Text.h"

namespace hlv {

TRect TRect::Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

TColor ColorFromName(const std::string& name) {
    static const std::pair<const char*, TColor> kColors[] = {
        {"clBlack", clBlack},         {"clMaroon", clMaroon},       {"clGreen", clGreen},
        {"clOlive", clOlive},         {"clNavy", clNavy},           {"clPurple", clPurple},
        {"clTeal", clTeal},           {"clGray", clGray},           {"clSilver", clSilver},
        {"clRed", clRed},             {"clLime", clLime},           {"clYellow", clYellow},
        {"clBlue", clBlue},           {"clFuchsia", clFuchsia},     {"clAqua", clAqua},
        {"clWhite", clWhite},         {"clBtnFace", clBtnFace},     {"clBtnShadow", clBtnShadow},
        {"clWindow", clWindow},       {"clWindowText", clWindowText}, {"clInfoBk", clInfoBk},
        {"clInfoText", clInfoText},   {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
        {"clGrayText", clGrayText},
    };
    for (const auto& [n, c] : kColors)
        if (SameText(n, name)) return c;
    throw std::invalid_argument("unknown colour '" + name + "'");
}

}  // namespace hlv
