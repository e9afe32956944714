// Server work on the months: saving a posted or deleted month with the
// recalculation that may follow, the calculation command and the block /
// unblock command. Each ends with the refresh command, which reloads the
// year so the grid shows the server's figures and statuses.
//
// Every handler hides the busy animation before it passes a failure on, so
// a failed save or calculation never leaves the animation on screen.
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
#include "platform/net/Param.h"
#include "platform/ui/Application.h"
#include "platform/ui/Mask.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

TComponent* MainWindow() { return Application().MainForm(); }

bool Answer(const TMessages& catalogue, const std::string& key, int answer) {
    return catalogue.ShowMsg(key, mtConfirmation, {mbYes, mbNo}, 0) == answer;
}

}  // namespace

void TfrmReceitaBruta::SalvaMeses() {
    ActiveShowAvi(MainWindow(), 1);
    CheckResultServ(netReceitaBruta->AppServer().Call("SetReceitaBruta", {cdsReceitaBruta->Delta()}), true, 0);
    // Merged only once the server took the packet: a refused save stays in
    // the log and goes again with the next one.
    if (cdsReceitaBruta->LogChanges()) cdsReceitaBruta->MergeChangeLog();
    DeactiveShowAvi();
}

void TfrmReceitaBruta::cdsReceitaBrutaAfterPost(TClientDataSet&) {
    if (cdsReceitaBruta->ChangeCount() <= 0) return;
    try {
        const TDateTime posted = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();
        SalvaMeses();
        if (!boRecalcula) return;

        // The server names the month to recalculate from.
        ActiveShowAvi(MainWindow(), 6);
        cdsVdReceita->SetData(ChamaMes("ProxReceitaBruta", posted));
        DeactiveShowAvi();
        if (cdsVdReceita->IsEmpty()) return;

        ActiveShowAvi(MainWindow(), 1, msgPadrao->Msg("Receita_Calculo"));
        ChamaMes("CalculaReceitaBruta", cdsVdReceita->FieldByName("DTREFRECEITABR").AsDateTime());
        DeactiveShowAvi();

        sbtVerificarClick(sbtVerificar);
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmReceitaBruta::cdsReceitaBrutaAfterDelete(TClientDataSet&) {
    if (cdsReceitaBruta->ChangeCount() <= 0) return;
    try {
        SalvaMeses();
        if (!boRecalcula) return;

        // The deleted month no longer exists on the server; the calculation
        // starts from its date, passed by reference.
        ActiveShowAvi(MainWindow(), 1, msgPadrao->Msg("Receita_Calculo"));
        Value month(dtRefExcluida);
        CheckResultServ(netReceitaBruta->AppServer().Call(
                            "CalculaReceitaBruta", {medEmpresa->Text(), TParam::Ref(month), medTabelaSN->Text()}),
                        true, 0);
        if (month.IsDateTime()) dtRefExcluida = month.AsDateTime();
        DeactiveShowAvi();

        sbtVerificarClick(sbtVerificar);
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmReceitaBruta::sbtCalcReceitaClick(TObject*) {
    try {
        const TDateTime month = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();

        ActiveShowAvi(MainWindow(), 6);
        cdsVdReceita->SetData(ChamaMes("GetReceitaByStat", month));
        if (!cdsVdReceita->IsEmpty()) {
            DeactiveShowAvi();
            if (Answer(*msgPadrao, "Recalc_Mes", mrNo)) Abort();
        }

        // Shown over the query's animation when no question was asked.
        ActiveShowAvi(MainWindow(), 1, msgPadrao->Msg("Receita_Calculo"));
        ChamaMes("CalculaReceitaBruta", month);
        sbtVerificarClick(sbtVerificar);
        DeactiveShowAvi();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmReceitaBruta::sbtBlockReceitaClick(TObject*) {
    try {
        const TDateTime month = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();

        // A hand-typed month about to be blocked: offer to recalculate it
        // first when notes were posted for it.
        if (cdsReceitaBrutaIDINFMANUAL->AsString() == "M" && cdsReceitaBrutaIDSTATUSMES->AsString() != "B") {
            ActiveShowAvi(MainWindow(), 6);
            cdsNotasLanc->SetData(ChamaMes("GetNotasPeriodo", month));
            DeactiveShowAvi();
            if (!cdsNotasLanc->IsEmpty() && Answer(*msgPadrao, "Recalculo_Bloqueio", mrYes))
                ChamaMes("CalculaReceitaBruta", month);
        }

        ActiveShowAvi(MainWindow(), 1);
        const std::string action = iif(cdsReceitaBrutaIDSTATUSMES->AsString() != "B", "B", "D");
        CheckResultServ(netReceitaBruta->AppServer().Call("BloqueiaReceita",
                                                           {medEmpresa->Text(), month, action, medTabelaSN->Text()}),
                        true, 0);
        DeactiveShowAvi();

        // The new status comes only from the reloaded rows.
        sbtVerificarClick(sbtVerificar);
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}
