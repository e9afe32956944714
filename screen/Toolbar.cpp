// Toolbar commands on the list in front.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::sbtIncluirClick(TObject*) {}
void TfrmReceitaBruta::sbtAlterarClick(TObject*) {}
void TfrmReceitaBruta::sbtExcluirClick(TObject*) {}
void TfrmReceitaBruta::sbtCancelarClick(TObject*) {}
void TfrmReceitaBruta::sbtConfirmarClick(TObject*) {}
void TfrmReceitaBruta::sbtVerificarClick(TObject*) {}
