#pragma once
// Colours and pictures of the control model in Qt terms.

#include <QColor>
#include <QImage>
#include <optional>

#include "platform/ui/Graphics.h"
#include "platform/ui/Types.h"

namespace hlv::desktop {

QColor ToQColor(TColor c);

// The picture pixel for pixel (no scaling, so it stays crisp); pixels of
// transparentColor, when given, become fully transparent.
QImage ToQImage(const TBitmap& bitmap, std::optional<TColor> transparentColor = std::nullopt);

// The classic 3-D frame colours.
inline QColor BtnHighlight() { return QColor(255, 255, 255); }
inline QColor BtnShadow() { return ToQColor(clBtnShadow); }
inline QColor BtnDarkShadow() { return QColor(64, 64, 64); }
inline QColor BtnLight() { return ToQColor(clBtnFace); }

}  // namespace hlv::desktop
