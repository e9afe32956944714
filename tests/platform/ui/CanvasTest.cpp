// Bitmaps and canvas: fill, draw, and BrushCopy with its key colour and clipping.

#include <gtest/gtest.h>

#include "platform/ui/Buttons.h"
#include "platform/ui/Graphics.h"

using namespace hlv;

namespace {

// 4 x 3: olive background with a teal/black pattern.
TBitmap Picture() {
    return TBitmap::FromRows({"oTTo", "oBBo", "oooo"}, {{'o', clOlive}, {'T', clTeal}, {'B', clBlack}});
}

TEST(UiColors, ClassicValues) {
    EXPECT_EQ(clOlive, 32896u);
    EXPECT_EQ(clOlive, RGBColor(128, 128, 0));
    EXPECT_EQ(clTeal, RGBColor(0, 128, 128));
    EXPECT_EQ(GetRValue(clInfoBk), 255);
    EXPECT_EQ(ColorFromName("clHighlight"), clHighlight);
    EXPECT_THROW(ColorFromName("clNoSuch"), std::invalid_argument);
}

TEST(UiCanvas, BrushCopyReplacesTheKeyColourByTheBrush) {
    TBitmap target(10, 6, clWhite);
    TCanvas& c = target.Canvas();
    c.Brush.Color = clHighlight;
    TBitmap pic = Picture();
    c.BrushCopy(Bounds(2, 1, 4, 3), pic, Rect(0, 0, 4, 3), clOlive);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            TColor src = pic.Pixel(x, y);
            EXPECT_EQ(target.Pixel(2 + x, 1 + y), src == clOlive ? clHighlight : src) << x << "," << y;
        }
    EXPECT_EQ(target.Pixel(1, 1), clWhite);  // outside the destination: untouched
    EXPECT_EQ(target.Pixel(6, 1), clWhite);
    EXPECT_EQ(target.Pixel(2, 0), clWhite);
}

TEST(UiCanvas, BrushCopyDoesNotScaleAndClipsToBitmapAndCanvas) {
    TBitmap target(6, 4, clWhite);
    TCanvas& c = target.Canvas();
    c.Brush.Color = clInfoBk;
    TBitmap pic = Picture();
    // A source taller than the picture (cell height 8): only the picture's rows are copied.
    c.BrushCopy(Bounds(0, 0, 4, 8), pic, Bounds(0, 0, 4, 8), clOlive);
    EXPECT_EQ(target.Pixel(1, 0), clTeal);
    EXPECT_EQ(target.Pixel(0, 2), clInfoBk);
    EXPECT_EQ(target.Pixel(0, 3), clWhite);  // no fourth picture row: not drawn
    // A destination lower than the picture cuts it at its bottom edge.
    TBitmap t2(6, 6, clWhite);
    t2.Canvas().Brush.Color = clInfoBk;
    t2.Canvas().BrushCopy(Bounds(0, 0, 4, 2), pic, Bounds(0, 0, 4, 2), clOlive);
    EXPECT_EQ(t2.Pixel(1, 1), clBlack);
    EXPECT_EQ(t2.Pixel(1, 2), clWhite);
    // Past the right edge of the canvas: clipped without failing.
    TBitmap t3(3, 3, clWhite);
    t3.Canvas().Brush.Color = clRed;
    t3.Canvas().BrushCopy(Bounds(1, 0, 4, 3), pic, Bounds(0, 0, 4, 3), clOlive);
    EXPECT_EQ(t3.Pixel(0, 0), clWhite);
    EXPECT_EQ(t3.Pixel(1, 0), clRed);
    EXPECT_EQ(t3.Pixel(2, 0), clTeal);
    // An empty picture draws nothing.
    TBitmap t4(3, 3, clWhite);
    t4.Canvas().BrushCopy(Bounds(0, 0, 0, 3), TBitmap(), Bounds(0, 0, 0, 3), clOlive);
    EXPECT_EQ(t4.Pixel(0, 0), clWhite);
}

TEST(UiCanvas, FillRectHonoursTheClipRectangle) {
    TBitmap b(5, 5, clWhite);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clBlue;
    c.SetClipRect(Rect(1, 1, 3, 3));
    c.FillRect(Rect(-5, -5, 50, 50));
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 1), clBlue);
    EXPECT_EQ(b.Pixel(2, 2), clBlue);
    EXPECT_EQ(b.Pixel(3, 3), clWhite);
}

TEST(UiCanvas, DrawLeavesTransparentPixelsOut) {
    TBitmap b(4, 3, clWhite);
    TBitmap pic = Picture();
    pic.Transparent = true;
    pic.TransparentColor = clOlive;
    b.Canvas().Draw(0, 0, pic);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), clTeal);
}

TEST(UiBitmap, CopiesOwnTheirPixelsAndCanvas) {
    TBitmap a(2, 2, clRed);
    TBitmap b = a;
    b.Canvas().Brush.Color = clBlue;
    b.Canvas().FillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(a.Pixel(0, 0), clRed);
    EXPECT_EQ(b.Pixel(0, 0), clBlue);
    EXPECT_THROW(a.Pixel(2, 0), std::out_of_range);
    EXPECT_THROW(TBitmap::FromRows({"ab", "a"}, {{'a', clRed}, {'b', clRed}}), std::invalid_argument);
    EXPECT_THROW(TBitmap::FromRows({"ax"}, {{'a', clRed}}), std::invalid_argument);
}

TEST(UiFlatButton, TwoImageGlyphShowsTheDisabledImageWhenDisabled) {
    TFlatButton btn{nullptr, "sbtCalcReceita"};
    btn.SetGlyph(TBitmap::FromRows({"ABab"}, {{'A', clRed}, {'B', clRed}, {'a', clGray}, {'b', clGray}}));
    btn.SetNumGlyphs(2);
    EXPECT_EQ(btn.GlyphImage(0).Width(), 2);
    EXPECT_EQ(btn.CurrentGlyph().Pixel(0, 0), clRed);
    btn.SetEnabled(false);
    EXPECT_EQ(btn.CurrentGlyph().Pixel(0, 0), clGray);
    EXPECT_TRUE(btn.GlyphImage(2).Empty());
    EXPECT_THROW(btn.SetNumGlyphs(0), std::invalid_argument);
}

}  // namespace
