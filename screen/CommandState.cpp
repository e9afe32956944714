// State rules of the three lists, page change, menu page switches, grid enter rules.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::dtsPadraoStateChange(TObject*) {}
void TfrmReceitaBruta::dtsDeduzRecStateChange(TObject*) {}
void TfrmReceitaBruta::dtsReceitaBrutaStateChange(TObject*) {}
void TfrmReceitaBruta::pgcPadraoChange(TObject*) {}
void TfrmReceitaBruta::mnuTipoOperClick(TObject*) {}
void TfrmReceitaBruta::mnuRecBrutaClick(TObject*) {}
void TfrmReceitaBruta::dbgPadraoEnter(TObject*) {}
void TfrmReceitaBruta::dbgDeduzRecEnter(TObject*) {}
void TfrmReceitaBruta::dbgReceitaBrutaEnter(TObject*) {}
void TfrmReceitaBruta::cdsCompoeRecAfterCancel(TClientDataSet&) {}
void TfrmReceitaBruta::cdsDeduzRecAfterCancel(TClientDataSet&) {}
void TfrmReceitaBruta::cdsReceitaBrutaAfterCancel(TClientDataSet&) {}
void TfrmReceitaBruta::cdsReceitaBrutaAfterScroll(TClientDataSet&) {}
