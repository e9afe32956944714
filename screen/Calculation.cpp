// Server work on the months: saving a posted or deleted month with the
// recalculation that may follow, the calculation command and the block /
// unblock command. Each ends with the refresh command, which reloads the
// year so the grid shows the server's figures and statuses.
//
// Every call is made inside a busy scope, which hides the animation before a
// failure passes on, so a failed save or calculation never leaves the
// animation on screen.
#include <string>

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/ServerResult.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

bool Answer(const TMessages& catalogue, const std::string& key, int answer) {
    return catalogue.ShowMsg(key, mtConfirmation, {mbYes, mbNo}, 0) == answer;
}

}  // namespace

bool TfrmReceitaBruta::RecalculoConfirmado(TDateTime Month) {
    // A calculation from Month unblocks and recalculates the later months
    // that were calculated or blocked: never without the user's word.
    {
        TBusyScope busy(TBusyKind::Querying);
        cdsVdReceita->SetData(ChamaMes("GetReceitaByStat", Month));
    }
    return cdsVdReceita->IsEmpty() || !Answer(*msgPadrao, "Recalc_Mes", mrNo);
}

void TfrmReceitaBruta::SalvaMeses() {
    TBusyScope busy(TBusyKind::Updating);
    try {
        CheckResultServ(netReceitaBruta->AppServer().Call("SetReceitaBruta", {cdsReceitaBruta->Delta()}));
    } catch (...) {
        busy.Hide();  // the reload shows its own animation
        // A refused change must never ride along with the next one, nor stay
        // on screen as if it were saved.
        DescartaMeses();
        throw;
    }
    if (cdsReceitaBruta->LogChanges()) cdsReceitaBruta->MergeChangeLog();
}

void TfrmReceitaBruta::DescartaMeses() {
    try {
        panAnoExit(panAno);
    } catch (...) {
        // The refusal is what the user is told; months that cannot be shown
        // as the server holds them are not shown at all.
        cdsReceitaBruta->Close();
        boRecarregaAno = true;
    }
}

void TfrmReceitaBruta::cdsReceitaBrutaAfterPost(TClientDataSet&) {
    if (cdsReceitaBruta->ChangeCount() <= 0) return;
    const TDateTime posted = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();
    SalvaMeses();
    if (!boRecalcula) return;

    // The server names the month to recalculate from.
    {
        TBusyScope busy(TBusyKind::Querying);
        cdsVdReceita->SetData(ChamaMes("ProxReceitaBruta", posted));
    }
    if (cdsVdReceita->IsEmpty()) return;

    {
        TBusyScope busy(TBusyKind::Updating, msgPadrao->Msg("Receita_Calculo"));
        ChamaMes("CalculaReceitaBruta", cdsVdReceita->FieldByName("DTREFRECEITABR").AsDateTime());
    }

    sbtVerificarClick(sbtVerificar);
}

void TfrmReceitaBruta::cdsReceitaBrutaAfterDelete(TClientDataSet&) {
    if (cdsReceitaBruta->ChangeCount() <= 0) return;
    SalvaMeses();
    if (!boRecalcula) return;

    // The calculation starts from the month after the deleted one that the
    // server names: asked from the deleted month itself, the server would
    // work that month out again from its notes and bring it back.
    {
        TBusyScope busy(TBusyKind::Querying);
        cdsVdReceita->SetData(ChamaMes("ProxReceitaBruta", dtRefExcluida));
    }
    if (!cdsVdReceita->IsEmpty()) {
        TBusyScope busy(TBusyKind::Updating, msgPadrao->Msg("Receita_Calculo"));
        ChamaMes("CalculaReceitaBruta", cdsVdReceita->FieldByName("DTREFRECEITABR").AsDateTime());
    }

    sbtVerificarClick(sbtVerificar);
}

void TfrmReceitaBruta::sbtCalcReceitaClick(TObject*) {
    const TDateTime month = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();

    TBusyScope busy(TBusyKind::Querying);
    cdsVdReceita->SetData(ChamaMes("GetReceitaByStat", month));
    if (!cdsVdReceita->IsEmpty()) {
        busy.Hide();
        if (Answer(*msgPadrao, "Recalc_Mes", mrNo)) Abort();
    }

    // Shown over the query's animation when no question was asked.
    busy.Show(TBusyKind::Updating, msgPadrao->Msg("Receita_Calculo"));
    ChamaMes("CalculaReceitaBruta", month);
    sbtVerificarClick(sbtVerificar);
}

void TfrmReceitaBruta::sbtBlockReceitaClick(TObject*) {
    const TDateTime month = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();

    // A hand-typed month about to be blocked: offer to recalculate it
    // first when notes were posted for it.
    if (cdsReceitaBrutaIDINFMANUAL->AsString() == "M" && cdsReceitaBrutaIDSTATUSMES->AsString() != "B") {
        {
            TBusyScope busy(TBusyKind::Querying);
            cdsNotasLanc->SetData(ChamaMes("GetNotasPeriodo", month));
        }
        if (!cdsNotasLanc->IsEmpty() && Answer(*msgPadrao, "Recalculo_Bloqueio", mrYes) && RecalculoConfirmado(month))
            ChamaMes("CalculaReceitaBruta", month);
    }

    {
        TBusyScope busy(TBusyKind::Updating);
        const std::string action = iif(cdsReceitaBrutaIDSTATUSMES->AsString() != "B", "B", "D");
        CheckResultServ(netReceitaBruta->AppServer().Call("BloqueiaReceita",
                                                           {medEmpresa->Text(), month, action, medTabelaSN->Text()}));
    }

    // The new status comes only from the reloaded rows.
    sbtVerificarClick(sbtVerificar);
}
