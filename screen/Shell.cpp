// Creation of the screen and its start-up: resource, component binding,
// handler registration, FormCreate, the connection's BeforeConnect.
#include "screen/Cli_hlv30512.h"

using namespace hlv;

TfrmReceitaBruta::TfrmReceitaBruta(TComponent* Owner) : TForm(Owner, "frmReceitaBruta") {}
TfrmReceitaBruta::~TfrmReceitaBruta() = default;

void TfrmReceitaBruta::FormCreate(TObject*) {}
void TfrmReceitaBruta::FormActivate(TObject*) {}
void TfrmReceitaBruta::netReceitaBrutaBeforeConnect(TObject*) {}
void TfrmReceitaBruta::LoadScreenResource() {}
void TfrmReceitaBruta::BindComponents() {}
void TfrmReceitaBruta::RegisterHandlers() {}
void TfrmReceitaBruta::LoadPictures() {}
