// The guards of a month row: before it is edited, posted and deleted. They
// refuse a blocked month, finish the row before the post, and decide with
// the server and the user whether the save must make the server recalculate
// the months after it (boRecalcula, dtRefExcluida, read after the post or
// the delete).
#include <string>

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/Messages.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

// Whether an amount of the row differs from what it was when the edit began.
bool AmountChanged(const TField& field) {
    const Value before = field.OldValue();
    const Value now = field.NewValue();
    if (before.IsNull() || now.IsNull()) return before.IsNull() != now.IsNull();
    auto number = [](const Value& v) { return v.IsInteger() ? static_cast<double>(v.AsInteger()) : v.AsDouble(); };
    return number(before) != number(now);
}

bool Confirmed(const TMessages& catalogue, const std::string& key, TMsgDlgBtn defaultButton = mbYes) {
    return catalogue.ShowMsg(key, mtConfirmation, {mbYes, mbNo}, 0, defaultButton) != mrNo;
}

}  // namespace

void TfrmReceitaBruta::cdsReceitaBrutaBeforeEdit(TClientDataSet&) {
    if (cdsReceitaBrutaIDSTATUSMES->AsString() == "B") Abort();
    ConsultaMes("GetSaldoNegativo", *cdsReceitaAnterior);
    vrSaldoNegAnterior = SaldoNegCarregado();
}

void TfrmReceitaBruta::cdsReceitaBrutaBeforePost(TClientDataSet&) {
    boRecalcula = false;
    const bool inserting = cdsReceitaBruta->State() == dsInsert;
    const bool editing = cdsReceitaBruta->State() == dsEdit;

    if (inserting) {
        Vd_Mes(false);
        Vd_Mes(true);
    }

    CalculaReceita(cdsReceitaBrutaVRSALDOCOMPOE->AsFloat(), cdsReceitaBrutaVRSALDODEDUZ->AsFloat());

    if (inserting && TemValor()) {
        cdsReceitaBrutaIDSTATUSMES->SetAsString("C");
        boRecalcula = true;
    }
    if (editing && (AmountChanged(*cdsReceitaBrutaVRRECEITABR) || AmountChanged(*cdsReceitaBrutaVRSALDONEGMES) ||
                    AmountChanged(*cdsReceitaBrutaVRSALDOCOMPOE) || AmountChanged(*cdsReceitaBrutaVRSALDODEDUZ))) {
        cdsReceitaBrutaIDSTATUSMES->SetAsString("C");
        cdsReceitaBrutaIDINFMANUAL->SetAsString("M");
        boRecalcula = true;
    }

    if (cdsReceitaBrutaIDSTATUSMES->AsString() == "C" && boRecalcula) {
        boRecalcula = false;
        ConsultaMes("GetReceitaByStat", *cdsVdReceita);
        if (cdsVdReceita->IsEmpty()) return;
        if (!Confirmed(*msgPadrao, "Recalc_Mes")) Abort();
        boRecalcula = true;
    }
}

void TfrmReceitaBruta::cdsReceitaBrutaBeforeDelete(TClientDataSet&) {
    boRecalcula = false;

    if (!TemValor()) {
        if (!ConfirmaExclusao(*cdsReceitaBruta)) Abort();
        return;
    }

    ConsultaMes("GetReceitaByStat", *cdsVdReceita);
    if (!cdsVdReceita->IsEmpty()) {
        if (!Confirmed(*msgPadrao, "Excl_Mes", mbNo)) Abort();
        boRecalcula = true;
        dtRefExcluida = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();
    } else {
        if (!ConfirmaExclusao(*cdsReceitaBruta)) Abort();
    }
}
