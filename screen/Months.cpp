// Year loading, month text and pick list, month entry rules.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::panAnoEnter(TObject*) {}
void TfrmReceitaBruta::panAnoExit(TObject*) {}
std::string TfrmReceitaBruta::NomeMess(TDateTime) { return {}; }
void TfrmReceitaBruta::cdsReceitaBrutaDTREFRECEITABRGetText(TField&, std::string&, bool) {}
void TfrmReceitaBruta::cdsReceitaBrutaDTREFRECEITABRSetText(TField&, const std::string&) {}
void TfrmReceitaBruta::PreenchePickList() {}
void TfrmReceitaBruta::dbgReceitaBrutaEditButtonClick(TObject*) {}
void TfrmReceitaBruta::cdsReceitaBrutaNewRecord(TClientDataSet&) {}
void TfrmReceitaBruta::Vd_Mes(bool) {}
void TfrmReceitaBruta::cdsReceitaBrutaVRSALDOCOMPOEValidate(TField&) {}
void TfrmReceitaBruta::cdsReceitaBrutaVRSALDODEDUZValidate(TField&) {}
void TfrmReceitaBruta::Vd_ColumnZero(int) {}
void TfrmReceitaBruta::dbgReceitaBrutaColEnter(TObject*) {}
void TfrmReceitaBruta::dbgReceitaBrutaColExit(TObject*) {}
void TfrmReceitaBruta::dbgReceitaBrutaKeyDown(TObject*, WORD&, TShiftState) {}
void TfrmReceitaBruta::dbgReceitaBrutaKeyPress(TObject*, char32_t&) {}
void TfrmReceitaBruta::dbgReceitaBrutaExit(TObject*) {}
