// Operation-type lists, their checks and saving.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

DataPacket TfrmReceitaBruta::GetTipoOper(char) { return {}; }
void TfrmReceitaBruta::cdsCompoeRecIDENTRSAIDOPGetText(TField&, std::string&, bool) {}
void TfrmReceitaBruta::cdsDeduzRecIDENTRSAIDOPGetText(TField&, std::string&, bool) {}
void TfrmReceitaBruta::dbgPadraoEditButtonClick(TObject*) {}
void TfrmReceitaBruta::dbgDeduzRecEditButtonClick(TObject*) {}
void TfrmReceitaBruta::dbgPadraoKeyPress(TObject*, char32_t&) {}
void TfrmReceitaBruta::dbgPadraoKeyDown(TObject*, WORD&, TShiftState) {}
void TfrmReceitaBruta::dbgPadraoExit(TObject*) {}
void TfrmReceitaBruta::dbgDeduzRecExit(TObject*) {}
void TfrmReceitaBruta::Vd_TipoOper(bool, TDBGrid*, const std::string&) {}
void TfrmReceitaBruta::dbgPadraoColExit(TObject*) {}
void TfrmReceitaBruta::dbgDeduzRecColExit(TObject*) {}
void TfrmReceitaBruta::cdsCompoeRecBeforePost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsDeduzRecBeforePost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsCompoeRecAfterPost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsDeduzRecAfterPost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsCompoeRecBeforeEdit(TClientDataSet&) {}
void TfrmReceitaBruta::cdsDeduzRecBeforeEdit(TClientDataSet&) {}
