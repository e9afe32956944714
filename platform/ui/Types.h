#pragma once
// Small value types shared by every control: colours, rectangles, fonts,
// keys, shift states, alignment and the event signatures.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/data/Component.h"
#include "platform/ui/Export.h"

namespace hlv {

// ---------------------------------------------------------------- colours
// A colour as the classic toolkit stores it: 0x00BBGGRR.
using TColor = std::uint32_t;

constexpr TColor RGBColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;  // 32896
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// The system colours, fixed to the classic desktop scheme so that drawing is
// deterministic (a renderer may map them to its own palette).
constexpr TColor clBtnFace = RGBColor(212, 208, 200);
constexpr TColor clBtnShadow = RGBColor(128, 128, 128);
constexpr TColor clWindow = RGBColor(255, 255, 255);
constexpr TColor clWindowText = RGBColor(0, 0, 0);
constexpr TColor clInfoBk = RGBColor(255, 255, 225);
constexpr TColor clInfoText = RGBColor(0, 0, 0);
constexpr TColor clHighlight = RGBColor(10, 36, 106);
constexpr TColor clHighlightText = RGBColor(255, 255, 255);
constexpr TColor clGrayText = RGBColor(128, 128, 128);

// "clOlive", "clInfoBk", ... to the colour; throws std::invalid_argument.
HLV_UI_API TColor ColorFromName(const std::string& name);

// ---------------------------------------------------------------- geometry
struct HLV_UI_API TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Left/Top inclusive, Right/Bottom exclusive, as the classic toolkit's rects.
struct HLV_UI_API TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Intersect(const TRect& o) const;
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return TRect{left, top, left + width, top + height}; }

// ---------------------------------------------------------------- fonts
struct HLV_UI_API TFont {
    std::string Name = "MS Sans Serif";
    int Size = 11;  // character height in pixels
    bool Bold = false;
    bool Italic = false;
    TColor Color = clWindowText;
    friend bool operator==(const TFont&, const TFont&) = default;
};

// ---------------------------------------------------------------- keys
using WORD = std::uint16_t;

constexpr WORD VK_BACK = 8;
constexpr WORD VK_TAB = 9;
constexpr WORD VK_RETURN = 13;
constexpr WORD VK_SHIFT = 16;
constexpr WORD VK_CONTROL = 17;
constexpr WORD VK_MENU = 18;
constexpr WORD VK_ESCAPE = 27;
constexpr WORD VK_SPACE = 32;
constexpr WORD VK_PRIOR = 33;  // Page Up
constexpr WORD VK_NEXT = 34;   // Page Down
constexpr WORD VK_END = 35;
constexpr WORD VK_HOME = 36;
constexpr WORD VK_LEFT = 37;
constexpr WORD VK_UP = 38;
constexpr WORD VK_RIGHT = 39;
constexpr WORD VK_DOWN = 40;
constexpr WORD VK_INSERT = 45;
constexpr WORD VK_DELETE = 46;
constexpr WORD VK_DECIMAL = 110;  // the decimal key of the numeric keypad
constexpr WORD VK_F1 = 112;  // F1..F12 follow one another
constexpr WORD VK_F2 = 113;
// Letters and digits use their upper-case ASCII code ('A' = 65, '0' = 48).

enum TShiftStateItem : unsigned { ssShift = 1u, ssAlt = 2u, ssCtrl = 4u };

class HLV_UI_API TShiftState {
public:
    TShiftState() = default;
    TShiftState(TShiftStateItem i) : bits_(i) {}
    TShiftState(std::initializer_list<TShiftStateItem> items) {
        for (auto i : items) bits_ |= i;
    }
    bool Contains(TShiftStateItem i) const { return (bits_ & i) != 0; }
    bool Empty() const { return bits_ == 0; }
    TShiftState operator|(TShiftStateItem i) const { TShiftState s = *this; s.bits_ |= i; return s; }
    unsigned Bits() const { return bits_; }
    friend bool operator==(const TShiftState&, const TShiftState&) = default;

private:
    unsigned bits_ = 0;
};

// ---------------------------------------------------------------- layout
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle };

// ---------------------------------------------------------------- events
using TNotifyEvent = std::function<void(TObject* Sender)>;
// Key may be set to 0 by the handler: the control then ignores the key.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// Key may be replaced, or set to 0 so that the character is dropped.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;

// ---------------------------------------------------------------- errors
// A control operation that is not possible in the control's state, such as
// focusing a disabled or invisible control. The message names the control.
class HLV_UI_API EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace hlv
