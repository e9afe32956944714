#include "desktop/Palette.h"

namespace hlv::desktop {

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QImage ToQImage(const TBitmap& bitmap, std::optional<TColor> transparentColor) {
    if (bitmap.Empty()) return QImage();
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    const auto& pixels = bitmap.Pixels();
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.Width()) +
                                    static_cast<std::size_t>(x)];
            if (transparentColor && c == *transparentColor) line[x] = qRgba(0, 0, 0, 0);
            else line[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image;
}

}  // namespace hlv::desktop
