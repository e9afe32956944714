// Drawing of the months' status cell.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::dbgReceitaBrutaDrawColumnCell(TObject*, const TRect&, int, TColumn&, TGridDrawState) {}
