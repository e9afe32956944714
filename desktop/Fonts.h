#pragma once
// The model's fonts (a family name and a character height in pixels) as Qt
// fonts. The classic "MS Sans Serif" and its relatives are rarely installed
// on Linux: they fall back to a sans font of similar width.

#include <QFont>
#include <QString>

#include "platform/ui/Types.h"

namespace hlv::desktop {

QFont ToQFont(const TFont& font);

// The font made smaller (and then narrower) until text fits width pixels,
// so a caption never runs into its neighbour when the fallback font is wider
// than the one the layout was made for.
QFont FitFont(const QFont& font, const QString& text, int width);

// The family used for "MS Sans Serif" on this machine.
QString SansFamily();

}  // namespace hlv::desktop
