// Saving months with recalculation, the calculation and block commands.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::cdsReceitaBrutaAfterPost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsReceitaBrutaAfterDelete(TClientDataSet&) {}
void TfrmReceitaBruta::sbtCalcReceitaClick(TObject*) {}
void TfrmReceitaBruta::sbtBlockReceitaClick(TObject*) {}
