// The header: company and Simples Nacional table selection.
#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::Vd_Empresa(bool) {}
void TfrmReceitaBruta::medEmpresaExit(TObject*) {}
void TfrmReceitaBruta::medEmpresaChange(TObject*) {}
void TfrmReceitaBruta::sbtEmpresaBeforePesq(TObject*, bool&) {}
void TfrmReceitaBruta::sbtEmpresaAfterPesq(TObject*) {}
void TfrmReceitaBruta::panEmpresaEnter(TObject*) {}
void TfrmReceitaBruta::panEmpresaExit(TObject*) {}
void TfrmReceitaBruta::Vd_TabelaSN(bool) {}
void TfrmReceitaBruta::medTabelaSNExit(TObject*) {}
void TfrmReceitaBruta::medTabelaSNChange(TObject*) {}
void TfrmReceitaBruta::btnTabelaSNBeforePesq(TObject*, bool&) {}
void TfrmReceitaBruta::btnTabelaSNAfterPesq(TObject*) {}
