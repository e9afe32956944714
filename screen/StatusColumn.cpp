// The months' status cell: a picture instead of the status letter, the
// padlock for a blocked month ("B") and the calculated mark for a
// calculated one ("C"); nothing for any other status.
#include <string>

#include "platform/data/Field.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::dbgReceitaBrutaDrawColumnCell(TObject* Sender, const TRect& Rect, int, TColumn& Column,
                                                     TGridDrawState) {
    if (Column.FieldName() != "IDSTATUSMES") return;
    auto* grid = dynamic_cast<TDBGrid*>(Sender);
    if (!grid) return;

    TBitmap picture;
    const TField* field = Column.Field();
    const std::string status = field ? field->AsString() : std::string();
    if (status == "C")
        picture.Assign(imgCalculado->Picture());
    else if (status == "B")
        picture.Assign(imgBloqueado->Picture());

    // Cover the letter the grid drew with the cell's own brush.
    TCanvas& canvas = grid->Canvas();
    canvas.FillRect(Rect);

    // The picture at its own size, 8 pixels in from the cell's left edge,
    // cut at the cell's bottom; olive pixels take the brush colour.
    const int width = picture.Width();
    const int height = Rect.Bottom - Rect.Top;
    if (width > 0)
        canvas.BrushCopy(Bounds(Rect.Left + 8, Rect.Top, width, height), picture, hlv::Rect(0, 0, width, height),
                         clOlive);
}
