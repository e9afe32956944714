// Edit, post and delete guards of the months.
// Placeholder bodies until the rules are written.

#include "screen/Cli_hlv30512.h"

using namespace hlv;

void TfrmReceitaBruta::cdsReceitaBrutaBeforeEdit(TClientDataSet&) {}
void TfrmReceitaBruta::cdsReceitaBrutaBeforePost(TClientDataSet&) {}
void TfrmReceitaBruta::cdsReceitaBrutaBeforeDelete(TClientDataSet&) {}
