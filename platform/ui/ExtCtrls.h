#pragma once
// Containers (panel, scroll box) and the picture holder.

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Export.h"

namespace hlv {

// A container with bevels. It groups controls and never holds the focus
// itself through Tab or a click (SetFocus on it is possible, as classically).
class HLV_UI_API TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TPanel"; }

    TBevelCut BevelInner() const { return bevelInner_; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    int BevelWidth() const { return bevelWidth_; }
    int BorderWidth() const { return borderWidth_; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBevelInner(TBevelCut v) { bevelInner_ = v; FrameChanged(); }
    void SetBevelOuter(TBevelCut v) { bevelOuter_ = v; FrameChanged(); }
    void SetBevelWidth(int v) { bevelWidth_ = v; FrameChanged(); }
    void SetBorderWidth(int v) { borderWidth_ = v; FrameChanged(); }
    void SetBorderStyle(TBorderStyle v) { borderStyle_ = v; FrameChanged(); }

    // Aligned children sit inside the outer bevel, the border and the inner
    // bevel, as a classic panel lays them out.
    TRect AlignArea() const override;

private:
    void FrameChanged();

    TBevelCut bevelInner_ = bvNone;
    TBevelCut bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
};

// A container whose content may be larger than itself.
class HLV_UI_API TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TScrollBox"; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);

    // A single border takes two pixels on each side (a sunken frame).
    TRect AlignArea() const override;

private:
    TBorderStyle borderStyle_ = bsSingle;
};

// Shows a bitmap; also used only as a holder of a picture that others draw.
class HLV_UI_API TImage : public TControl {
public:
    explicit TImage(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TImage"; }

    const TBitmap& Picture() const { return picture_; }
    void SetPicture(const TBitmap& b);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; Changed("Picture"); }

private:
    TBitmap picture_;
    bool transparent_ = false;
    bool stretch_ = false;
};

}  // namespace hlv
