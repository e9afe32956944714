#include "screen/Pixmap.h"

#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace hlv;

namespace hlv30512 {

namespace {
[[noreturn]] void Bad(int line, const std::string& what) {
    throw std::invalid_argument("pixel map, line " + std::to_string(line) + ": " + what);
}
}  // namespace

TBitmap ParsePixmap(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    int width = -1, height = -1;
    bool inPixels = false;
    std::vector<std::pair<char, TColor>> palette;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inPixels) {
            if (line.empty()) continue;
            if (static_cast<int>(line.size()) != width)
                Bad(lineNo, "a row of " + std::to_string(line.size()) + " pixels where " + std::to_string(width) +
                                " are expected");
            rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "size") {
            if (!(words >> width >> height) || width <= 0 || height <= 0) Bad(lineNo, "size needs a width and a height");
        } else if (keyword == "color") {
            std::string ch;
            int r = -1, g = -1, b = -1;
            if (!(words >> ch >> r >> g >> b) || ch.size() != 1 || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 ||
                b > 255)
                Bad(lineNo, "color needs one character and red, green, blue from 0 to 255");
            for (const auto& [c, _] : palette)
                if (c == ch[0]) Bad(lineNo, "the character '" + ch + "' has a colour already");
            palette.emplace_back(ch[0], RGBColor(r, g, b));
        } else if (keyword == "pixels") {
            if (width < 0) Bad(lineNo, "pixels before size");
            inPixels = true;
        } else {
            Bad(lineNo, "unknown keyword '" + keyword + "'");
        }
    }
    if (!inPixels) Bad(lineNo, "no pixels");
    if (static_cast<int>(rows.size()) != height)
        Bad(lineNo, std::to_string(rows.size()) + " rows where " + std::to_string(height) + " are expected");
    try {
        return TBitmap::FromRows(rows, palette);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("pixel map: ") + e.what());
    }
}

}  // namespace hlv30512
