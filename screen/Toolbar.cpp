// The toolbar commands. The buttons never take the focus, so the focused
// grid (with the page in front) tells which list a command acts on: the
// composing list goes to the base screen's own handlers, the deducting list
// and the months are handled here.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

bool InState(const TDataSet* ds, TDataSetState s) { return ds && ds->State() == s; }

bool EditingOrInserting(const TDataSet* ds) { return InState(ds, dsEdit) || InState(ds, dsInsert); }

enum class TRoute { Base, Deducting, Months, None };

// The list a command acts on, by the focused control and the page in front,
// tested in this order.
TRoute ToolbarRoute(const TfrmReceitaBruta& frm) {
    const TWinControl* focused = frm.ActiveControl();
    const TTabSheet* page = frm.pgcPadrao->ActivePage();
    if ((focused == frm.tshPadrao || focused == frm.dbgPadrao) && page == frm.tshPadrao) return TRoute::Base;
    if (focused == frm.dbgDeduzRec && page == frm.tshPadrao) return TRoute::Deducting;
    if (focused == frm.dbgReceitaBruta && page == frm.tshReceita) return TRoute::Months;
    return TRoute::None;
}

// The set of the list a route of this screen acts on; null for the base and
// no route, and for a data source without a set.
TDataSet* RouteDataSet(const TfrmReceitaBruta& frm, TRoute route) {
    if (route == TRoute::Deducting) return frm.dtsDeduzRec->DataSet();
    if (route == TRoute::Months) return frm.dtsReceitaBruta->DataSet();
    return nullptr;
}

}  // namespace

void TfrmReceitaBruta::sbtIncluirClick(TObject* Sender) {
    const TRoute route = ToolbarRoute(*this);
    if (route == TRoute::Base) return TfrmPadraoGrid::sbtIncluirClick(Sender);
    TDataSet* ds = RouteDataSet(*this, route);
    if (!InState(ds, dsBrowse)) return;
    // The cursor goes to the first field typed only on a new row (odd tag).
    for (TField* f : ds->Fields()) {
        if (f->Tag() % 2 != 0) {
            f->FocusControl();
            break;
        }
    }
    ds->Insert();
}

void TfrmReceitaBruta::sbtAlterarClick(TObject*) {
    TDataSet* ds = dtsReceitaBruta->DataSet();
    if (!InState(ds, dsBrowse)) return;
    ds->FieldByName("VRSALDOCOMPOE").FocusControl();
    ds->Edit();
}

void TfrmReceitaBruta::sbtExcluirClick(TObject* Sender) {
    const TRoute route = ToolbarRoute(*this);
    if (route == TRoute::Base) return TfrmPadraoGrid::sbtExcluirClick(Sender);
    TDataSet* ds = RouteDataSet(*this, route);
    if (!InState(ds, dsBrowse)) return;
    if (route == TRoute::Deducting) {
        if (!ConfirmaExclusao(*ds)) return;
        ds->Delete();
        dtsDeduzRecStateChange(dtsDeduzRec);
    } else {
        if (ds->FieldByName("IDSTATUSMES").AsString() == "B") MensErro(msgPadrao->Msg("Oper_Bloq"), true);
        ds->Delete();
        dtsReceitaBrutaStateChange(dtsReceitaBruta);
    }
}

void TfrmReceitaBruta::sbtCancelarClick(TObject* Sender) {
    const TRoute route = ToolbarRoute(*this);
    if (route == TRoute::Base) return TfrmPadraoGrid::sbtCancelarClick(Sender);
    TDataSet* ds = RouteDataSet(*this, route);
    if (!EditingOrInserting(ds)) return;
    if (ConfirmaCancelamento()) ds->Cancel();
}

void TfrmReceitaBruta::sbtConfirmarClick(TObject* Sender) {
    const TRoute route = ToolbarRoute(*this);
    if (route == TRoute::Base) return TfrmPadraoGrid::sbtConfirmarClick(Sender);
    // What was typed in the focused cell counts before the post.
    RefreshGrid(*this);
    TDataSet* ds = RouteDataSet(*this, route);
    if (EditingOrInserting(ds)) ds->Post();
}

TDataSet* TfrmReceitaBruta::OpenRowDataSet() const {
    for (TDataSet* ds : {static_cast<TDataSet*>(cdsCompoeRec), static_cast<TDataSet*>(cdsDeduzRec),
                         static_cast<TDataSet*>(cdsReceitaBruta)})
        if (EditingOrInserting(ds)) return ds;
    return nullptr;
}

std::string TfrmReceitaBruta::DeleteSubject(const TDataSet& set) const {
    if (&set == cdsReceitaBruta) {
        const TField& month = set.FieldByName("DTREFRECEITABR");
        if (month.IsNull()) return {};
        return msgPadrao->Msg("Excl_Do_Mes") + " " + month.AsDateTime().Format("mm/yyyy");
    }
    const std::string code = set.FieldByName("CDTIPOOPER").AsString();
    if (EmptyString(code)) return {};
    const std::string name = set.FieldByName("NMTIPOOPER").AsString();
    return msgPadrao->Msg("Excl_Do_TipoOper") + " " + code + (EmptyString(name) ? "" : " - " + name);
}

void TfrmReceitaBruta::sbtVerificarClick(TObject*) {
    TTabSheet* page = pgcPadrao->ActivePage();
    if (page == tshPadrao) {
        cdsCompoeRec->SetData(GetTipoOper('C'));
        cdsDeduzRec->SetData(GetTipoOper('D'));
    } else if (page == tshReceita) {
        panAnoExit(panAno);
    }
}
