// The months' status cell: a picture instead of the status letter, the
// padlock for a blocked month ("B") and the calculated mark for a
// calculated one ("C"); nothing for any other status.
#include <stdexcept>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"
#include "platform/hostlib/Messages.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Spin.h"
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

namespace {
const TMessages& Dicas(const TfrmReceitaBruta& frm) {
    auto* m = dynamic_cast<TMessages*>(frm.FindComponent("msgDicas"));
    if (!m) throw std::logic_error("the screen resource lacks msgDicas");
    return *m;
}
}  // namespace

void TfrmReceitaBruta::dbgReceitaBrutaGetCellHint(TObject*, TColumn& Column, std::string& Hint) {
    if (Column.FieldName() != "IDSTATUSMES" || !Column.Field()) return;
    const std::string status = Column.Field()->AsString();
    if (Dicas(*this).HasMsg(status)) Hint = Dicas(*this).Msg(status);
}

void TfrmReceitaBruta::MostraTotalAno() {
    if (pgcPadrao->ActivePage() != tshReceita || !cdsReceitaBruta->Active()) {
        SetStatusText({});
        return;
    }
    // Read row by row without moving the cursor: a scroll would run the
    // state rule that called this.
    double total = 0;
    for (int row = 0; row < cdsReceitaBruta->DisplayRowCount(); ++row) {
        TDisplayRecord record(*cdsReceitaBruta, row);
        total += cdsReceitaBrutaVRRECEITABR->AsFloat();
    }
    SetStatusText(Dicas(*this).Msg("TotalAno") + " " + spinAno->Text() + ": " + FormatFloat("#,##0.00", total));
}
