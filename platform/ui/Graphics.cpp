#include "platform/ui/Graphics.h"

#include <algorithm>
#include <stdexcept>

namespace hlv {

TBitmap::TBitmap(int width, int height, TColor fill) { SetSize(width, height, fill); }

TBitmap::TBitmap(const TBitmap& other)
    : Transparent(other.Transparent),
      TransparentColor(other.TransparentColor),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = other.pixels_;
        Transparent = other.Transparent;
        TransparentColor = other.TransparentColor;
    }
    return *this;
}

// The canvas points at its own bitmap, so a moved bitmap gets a new one.
TBitmap::TBitmap(TBitmap&& other) noexcept
    : Transparent(other.Transparent),
      TransparentColor(other.TransparentColor),
      width_(other.width_),
      height_(other.height_),
      pixels_(std::move(other.pixels_)) {
    other.width_ = other.height_ = 0;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = std::move(other.pixels_);
        Transparent = other.Transparent;
        TransparentColor = other.TransparentColor;
        other.width_ = other.height_ = 0;
        other.pixels_.clear();
    }
    return *this;
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height, TColor fill) {
    if (width < 0 || height < 0) throw std::invalid_argument("bitmap size cannot be negative");
    std::vector<TColor> p(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    for (int y = 0; y < std::min(height, height_); ++y)
        for (int x = 0; x < std::min(width, width_); ++x)
            p[static_cast<std::size_t>(y) * width + x] = pixels_[static_cast<std::size_t>(y) * width_ + x];
    pixels_ = std::move(p);
    width_ = width;
    height_ = height;
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the bitmap");
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, TColor c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the bitmap");
    pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

TBitmap TBitmap::Section(int x, int y, int w, int h) const {
    TRect r = Bounds(x, y, w, h).Intersect(Rect(0, 0, width_, height_));
    TBitmap out(r.Width(), r.Height());
    for (int yy = 0; yy < r.Height(); ++yy)
        for (int xx = 0; xx < r.Width(); ++xx) out.SetPixel(xx, yy, Pixel(r.Left + xx, r.Top + yy));
    out.Transparent = Transparent;
    out.TransparentColor = TransparentColor;
    return out;
}

TBitmap TBitmap::FromRows(const std::vector<std::string>& rows, const std::vector<std::pair<char, TColor>>& palette) {
    int h = static_cast<int>(rows.size());
    int w = h ? static_cast<int>(rows[0].size()) : 0;
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        if (static_cast<int>(rows[static_cast<std::size_t>(y)].size()) != w)
            throw std::invalid_argument("bitmap row " + std::to_string(y) + " has another length than the first");
        for (int x = 0; x < w; ++x) {
            char ch = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            auto it = std::find_if(palette.begin(), palette.end(), [ch](const auto& p) { return p.first == ch; });
            if (it == palette.end())
                throw std::invalid_argument(std::string("bitmap character '") + ch + "' is not in the palette");
            b.SetPixel(x, y, it->second);
        }
    }
    return b;
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

// ---------------------------------------------------------------- canvas

bool TCanvas::Inside(int x, int y) const {
    if (x < 0 || y < 0 || x >= target_->Width() || y >= target_->Height()) return false;
    return !hasClip_ || clip_.Contains(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    if (Inside(x, y)) target_->SetPixel(x, y, c);
}

void TCanvas::FillRect(const TRect& r) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) SetPixel(x, y, Brush.Color);
}

void TCanvas::FrameRect(const TRect& r) {
    if (r.IsEmpty()) return;
    for (int x = r.Left; x < r.Right; ++x) {
        SetPixel(x, r.Top, Pen.Color);
        SetPixel(x, r.Bottom - 1, Pen.Color);
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        SetPixel(r.Left, y, Pen.Color);
        SetPixel(r.Right - 1, y, Pen.Color);
    }
}

void TCanvas::Draw(int x, int y, const TBitmap& bmp) {
    for (int yy = 0; yy < bmp.Height(); ++yy)
        for (int xx = 0; xx < bmp.Width(); ++xx) {
            TColor c = bmp.Pixel(xx, yy);
            if (bmp.Transparent && c == bmp.TransparentColor) continue;
            SetPixel(x + xx, y + yy, c);
        }
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor keyColor) {
    int w = std::min(dest.Width(), source.Width());
    int h = std::min(dest.Height(), source.Height());
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            int sx = source.Left + dx, sy = source.Top + dy;
            if (sx < 0 || sy < 0 || sx >= bmp.Width() || sy >= bmp.Height()) continue;
            TColor c = bmp.Pixel(sx, sy);
            SetPixel(dest.Left + dx, dest.Top + dy, c == keyColor ? Brush.Color : c);
        }
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    texts_.push_back(TCanvasText{r, x, y, text, Font});
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    texts_.push_back(TCanvasText{Rect(x, y, target_->Width(), target_->Height()), x, y, text, Font});
}

}  // namespace hlv
