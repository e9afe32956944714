#include "automation/GridView.h"

#include <algorithm>
#include <map>
#include <optional>

#include "automation/Transcript.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"

namespace hlv::script {

namespace {

// What the pictures of this product show, in the transcript's words.
const std::map<std::string, std::string>& PictureWords() {
    static const std::map<std::string, std::string> words = {
        {"imgBloqueado", "padlock"},
        {"imgCalculado", "calculated"},
    };
    return words;
}

// A colour no picture and no grid uses: it stands for the cell's text while
// the drawing handler runs, so that what is left of it afterwards tells
// whether the text is still to be seen.
constexpr TColor kTextMark = RGBColor(1, 254, 3);

// Whether `picture` sits with its top-left corner at (x, y) of the canvas,
// inside `cell`, copied as is or with its olive pixels in the brush colour
// (the classic transparent copy). At least half of it must be inside the cell.
bool PictureAt(const TBitmap& canvas, const TRect& cell, const TBitmap& picture, int x, int y, TColor brush) {
    int compared = 0;
    for (int py = 0; py < picture.Height(); ++py) {
        const int cy = y + py;
        if (cy < cell.Top || cy >= cell.Bottom || cy >= canvas.Height()) continue;
        for (int px = 0; px < picture.Width(); ++px) {
            const int cx = x + px;
            if (cx < cell.Left || cx >= cell.Right || cx >= canvas.Width()) continue;
            const TColor want = picture.Pixel(px, py);
            const TColor got = canvas.Pixel(cx, cy);
            if (got != want && !(want == clOlive && got == brush)) return false;
            ++compared;
        }
    }
    return compared * 2 >= picture.Width() * picture.Height();
}

std::optional<std::string> FindPicture(TForm& form, const TBitmap& canvas, const TRect& cell, TColor brush) {
    for (TComponent* c : form.Components()) {
        auto* image = dynamic_cast<TImage*>(c);
        if (!image || image->Picture().Empty()) continue;
        const TBitmap& picture = image->Picture();
        // A uniform picture would match any plain cell.
        const auto& px = picture.Pixels();
        if (std::all_of(px.begin(), px.end(), [&](TColor p) { return p == px.front(); })) continue;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x)
                if (PictureAt(canvas, cell, picture, x, y, brush)) {
                    auto w = PictureWords().find(image->Name());
                    return "[" + (w != PictureWords().end() ? w->second : image->Name()) + "]";
                }
    }
    return std::nullopt;
}

// Puts a grid's drawing handler back when the view is done.
class THandlerSwap {
public:
    THandlerSwap(TDBGrid& grid, TDrawColumnCellEvent replacement)
        : grid_(grid), original_(grid.OnDrawColumnCell) {
        grid_.OnDrawColumnCell = std::move(replacement);
    }
    ~THandlerSwap() { grid_.OnDrawColumnCell = original_; }
    THandlerSwap(const THandlerSwap&) = delete;
    THandlerSwap& operator=(const THandlerSwap&) = delete;
    const TDrawColumnCellEvent& Original() const { return original_; }

private:
    TDBGrid& grid_;
    TDrawColumnCellEvent original_;
};

}  // namespace

std::string CellView(TForm& form, TDBGrid& grid, int row, int col) {
    const std::string text = grid.CellText(row, col);
    if (!grid.OnDrawColumnCell) return JsonText(text);

    const TRect cell = grid.CellRect(row, col);
    if (cell.IsEmpty()) return JsonText(text);
    TBitmap bitmap(cell.Right, cell.Bottom, clWindow);
    TCanvas& canvas = bitmap.Canvas();

    bool drawn = false;
    TColor brush = clWindow;
    TDrawColumnCellEvent original = grid.OnDrawColumnCell;
    THandlerSwap swap(grid, [&](TObject* sender, const TRect& rect, int dataCol, TColumn& column, TGridDrawState state) {
        brush = canvas.Brush.Color;
        // The text as a renderer would have painted it.
        const TColor keep = canvas.Brush.Color;
        canvas.Brush.Color = kTextMark;
        canvas.FillRect(rect);
        canvas.Brush.Color = keep;
        drawn = true;
        original(sender, rect, dataCol, column, state);
    });
    grid.DrawCell(row, col, canvas);
    if (!drawn) return JsonText(text);

    if (auto picture = FindPicture(form, bitmap, cell, brush)) return *picture;
    bool textLeft = false;
    for (int y = cell.Top; y < cell.Bottom && !textLeft; ++y)
        for (int x = cell.Left; x < cell.Right; ++x)
            if (bitmap.Pixel(x, y) == kTextMark) {
                textLeft = true;
                break;
            }
    return JsonText(textLeft ? text : std::string());
}

std::vector<std::string> GridView(TForm& form, TDBGrid& grid) {
    std::vector<std::string> lines;
    std::vector<int> shown;
    std::string titles;
    for (int c = 0; c < grid.Columns().Count(); ++c) {
        const TColumn& column = grid.Columns()[c];
        if (!column.Visible()) continue;
        shown.push_back(c);
        titles += (titles.empty() ? "" : " | ") + JsonText(column.TitleCaption());
    }
    lines.push_back(grid.Name() + " " + titles);

    TDataSet* ds = grid.DataSet();
    const int rows = grid.RowCount();
    if (ds && ds->Active() && rows == 0) lines.push_back("  (no rows)");
    for (int r = 0; r < rows; ++r) {
        std::string line = "  " + std::to_string(r + 1) + " ";
        for (std::size_t i = 0; i < shown.size(); ++i)
            line += (i ? " | " : "") + CellView(form, grid, r, shown[i]);
        lines.push_back(line);
    }

    std::string state = "  row ";
    state += grid.Row() >= 0 && rows > 0 ? std::to_string(grid.Row() + 1) : std::string("none");
    const TColumn* column = grid.SelectedColumn();
    state += ", column " + (column ? (column->FieldName().empty() ? std::string("(none)") : column->FieldName())
                                   : std::string("(none)"));
    state += std::string(", ") + DataSetStateName(ds ? ds->State() : dsInactive);
    if (TInplaceEdit* editor = grid.InplaceEditor()) state += ", editor " + JsonText(editor->Text());
    if (grid.EditButtonShown()) state += ", edit button";
    if (grid.ReadOnly() || !grid.Options().Contains(dgEditing)) state += ", read-only";
    if (grid.Focused()) state += ", focused";
    if (!grid.EnabledInParents()) state += ", disabled";
    if (!grid.Showing()) state += ", hidden";
    lines.push_back(state);
    return lines;
}

}  // namespace hlv::script
