#pragma once
// In-memory pictures and the canvas that draws on them: enough for the
// grids' cell drawing and the screen's status pictures, and for a test or a
// renderer to read back every pixel.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Types.h"
#include "platform/ui/Export.h"

namespace hlv {

class TCanvas;

// A width x height picture of TColor pixels (row-major). Copying copies the
// pixels; each bitmap has its own canvas.
class HLV_UI_API TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TColor fill = clWhite);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&&) noexcept;
    TBitmap& operator=(TBitmap&&) noexcept;
    ~TBitmap();

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Resizes; the kept part keeps its pixels, new pixels are fill.
    void SetSize(int width, int height, TColor fill = clWhite);
    void Assign(const TBitmap& other) { *this = other; }

    // Throws std::out_of_range outside the picture.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor c);
    const std::vector<TColor>& Pixels() const { return pixels_; }

    // The part (x, y, w, h) as a new bitmap, clipped to the picture.
    TBitmap Section(int x, int y, int w, int h) const;

    // Builds a picture from text rows, one character per pixel, each character
    // mapped through the palette; throws std::invalid_argument on an unknown
    // character or rows of unequal length.
    static TBitmap FromRows(const std::vector<std::string>& rows, const std::vector<std::pair<char, TColor>>& palette);

    // Transparent drawing (TImage, glyphs): TransparentColor is taken as see-through.
    bool Transparent = false;
    TColor TransparentColor = clOlive;

    TCanvas& Canvas();

    friend bool operator==(const TBitmap& a, const TBitmap& b) {
        return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> pixels_;
    std::unique_ptr<TCanvas> canvas_;
};

struct HLV_UI_API TBrush {
    TColor Color = clWhite;
};

struct HLV_UI_API TPen {
    TColor Color = clBlack;
};

// A text drawn on a canvas. Text is not rasterised (no font engine): the
// canvas records it so that renderers and tests can see what a cell shows.
struct HLV_UI_API TCanvasText {
    TRect Rect;
    int X = 0;
    int Y = 0;
    std::string Text;
    TFont Font;
};

// Draws on a bitmap. Every operation clips to the bitmap and to ClipRect.
class HLV_UI_API TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(&target) {}

    TBrush Brush;
    TPen Pen;
    TFont Font;

    TBitmap& Bitmap() { return *target_; }
    TColor Pixel(int x, int y) const { return target_->Pixel(x, y); }
    void SetPixel(int x, int y, TColor c);

    // Drawing is limited to this rectangle too (default: no limit beyond the bitmap).
    void SetClipRect(const TRect& r) { clip_ = r; hasClip_ = true; }
    void ClearClipRect() { hasClip_ = false; }

    // Fills the rectangle with the brush colour.
    void FillRect(const TRect& r);
    // One-pixel frame in the pen colour.
    void FrameRect(const TRect& r);
    // Copies the whole bitmap with its top-left corner at (x, y); when the
    // bitmap is Transparent its TransparentColor pixels are left out.
    void Draw(int x, int y, const TBitmap& bmp);
    // Copies the source rectangle of bmp onto dest, pixel for pixel (no
    // scaling: the copied size is the smaller of the two rectangles), putting
    // the brush colour where the bitmap has keyColor. Source pixels outside
    // the bitmap are not drawn; destination pixels outside the canvas or the
    // clip rectangle are not touched.
    void BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor keyColor);
    // Records text at (x, y) clipped to r (see TCanvasText).
    void TextRect(const TRect& r, int x, int y, const std::string& text);
    void TextOut(int x, int y, const std::string& text);

    const std::vector<TCanvasText>& Texts() const { return texts_; }
    void ClearTexts() { texts_.clear(); }

private:
    bool Inside(int x, int y) const;

    TBitmap* target_;
    TRect clip_{};
    bool hasClip_ = false;
    std::vector<TCanvasText> texts_;
};

}  // namespace hlv
