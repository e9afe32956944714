// The header: the company (medEmpresa) and the Simples Nacional table
// (medTabelaSN) that every later server call reads, their checks against the
// server and their lookups, and the rules for entering and leaving the
// header panel.
#include "screen/Cli_hlv30512.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/ServerResult.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace {

// Puts the focus back on the edit at fault, when it can take it (a header
// disabled under an open row, or a screen not shown yet, cannot), so that the
// failure being passed on is the one the user sees.
void RefocusOnFailure(TWinControl* edit) {
    if (edit && edit->CanFocus()) edit->SetFocus();
}

}  // namespace

// ---------------------------------------------------------------- company

void TfrmReceitaBruta::Vd_Empresa(bool Flag) {
    try {
        if (EmptyString(medEmpresa->Text())) {
            if (Flag) MensErro(msgPadrao->Msg("Empresa_Inf"), true);
            return;
        }
        medEmpresa->SetText(Ajusta(medEmpresa->Text(), 2));

        {
            TBusyScope busy(TBusyKind::Querying);
            cdsEmpresa->SetData(CheckResultServ(netReceitaBruta->AppServer().Call("GetEmpresa", {medEmpresa->Text()})));
        }

        if (cdsEmpresa->IsEmpty()) {
            edtNMEmpresa->SetText("");
            MensErro(msgPadrao->Msg("Empresa_N_Cad"), true);
        }
        edtNMEmpresa->SetText(cdsEmpresa->FieldByName("NMEMPRESA").AsString());
    } catch (...) {
        RefocusOnFailure(medEmpresa);
        throw;
    }
}

void TfrmReceitaBruta::medEmpresaExit(TObject*) { Vd_Empresa(false); }

void TfrmReceitaBruta::medEmpresaChange(TObject*) {
    // Clearing the table code runs the table's own change rule.
    edtNMEmpresa->SetText("");
    medTabelaSN->SetText("");
    edtNmTabelaSN->SetText("");
}

void TfrmReceitaBruta::sbtEmpresaBeforePesq(TObject*, bool&) {
    TBusyScope busy(TBusyKind::Querying);
    cdsEmpresa->SetData(CheckResultServ(netReceitaBruta->AppServer().Call("GetEmpresa", {"T"})));
}

void TfrmReceitaBruta::sbtEmpresaAfterPesq(TObject*) {
    // The code first: its change rule clears the name, which comes after.
    medEmpresa->SetText(cdsEmpresa->FieldByName("CDEMPRESA").AsString());
    edtNMEmpresa->SetText(cdsEmpresa->FieldByName("NMEMPRESA").AsString());
}

// ---------------------------------------------------------------- header panel

void TfrmReceitaBruta::panEmpresaEnter(TObject*) {
    cdsCompoeRec->Close();
    cdsDeduzRec->Close();
    cdsReceitaBruta->Close();
    boRecarregaAno = true;
    boRecarregaTipoOper = true;
}

void TfrmReceitaBruta::panEmpresaExit(TObject*) {
    Vd_Empresa(true);
    Vd_TabelaSN(true);
    if (pgcPadrao->ActivePage() == tshPadrao) {
        cdsCompoeRec->SetData(GetTipoOper('C'));
        cdsDeduzRec->SetData(GetTipoOper('D'));
        boRecarregaTipoOper = false;
    } else {
        // The months are loaded when their grid is entered.
        boRecarregaAno = true;
    }
}

// ---------------------------------------------------------------- table

void TfrmReceitaBruta::Vd_TabelaSN(bool Flag) {
    try {
        if (EmptyString(medTabelaSN->Text())) {
            if (Flag) MensErro(msgPadrao->Msg("Tabela_Inf"), true);
            return;
        }
        medTabelaSN->SetText(Ajusta(medTabelaSN->Text(), 5));

        // The company is sent as it stands; the server's answer alone decides.
        {
            TBusyScope busy(TBusyKind::Querying);
            cdsTabelaSN->SetData(CheckResultServ(
                netReceitaBruta->AppServer().Call("GetTabelaSN", {medEmpresa->Text(), medTabelaSN->Text()})));
        }

        if (cdsTabelaSN->IsEmpty()) {
            edtNmTabelaSN->SetText("");
            MensErro(msgPadrao->Msg("Tabela_N_Cad"), true);
        }
        edtNmTabelaSN->SetText(cdsTabelaSN->FieldByName("NMSIMPLESNACIONAL").AsString());
    } catch (...) {
        RefocusOnFailure(medTabelaSN);
        throw;
    }
}

void TfrmReceitaBruta::medTabelaSNExit(TObject*) { Vd_TabelaSN(false); }

void TfrmReceitaBruta::medTabelaSNChange(TObject*) { edtNmTabelaSN->SetText(""); }

void TfrmReceitaBruta::btnTabelaSNBeforePesq(TObject*, bool&) {
    TBusyScope busy(TBusyKind::Querying);
    cdsTabelaSN->SetData(CheckResultServ(netReceitaBruta->AppServer().Call("GetTabelaSN", {medEmpresa->Text(), "T"})));
}

void TfrmReceitaBruta::btnTabelaSNAfterPesq(TObject*) {
    medTabelaSN->SetText(cdsTabelaSN->FieldByName("CDSIMPLESNACIONAL").AsString());
    edtNmTabelaSN->SetText(cdsTabelaSN->FieldByName("NMSIMPLESNACIONAL").AsString());
}
