#pragma once
// The screen's pictures are kept as readable pixel maps
// (screen/resource/pictures/*.pixmap, format in docs/screen-resource.md):
//
//   # comment
//   size 16 16
//   color o 128 128 0  olive background
//   pixels
//   oooo...            (one character per pixel, one line per row)

#include <string>

#include "platform/ui/Graphics.h"

namespace hlv30512 {

// Throws std::invalid_argument naming the line for any malformed map.
hlv::TBitmap ParsePixmap(const std::string& text);

}  // namespace hlv30512
