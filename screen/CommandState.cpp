// Which commands, pages and header controls are enabled for the list in
// front and its state; the page change and the menu page switches; the grids'
// enter rules, which reload a stale list before it is used; and the
// re-evaluations after a cancel or a scroll.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

bool IsEditing(TDataSetState s) { return s == dsEdit || s == dsInsert; }

bool HasRows(const TDataSource& source) { return source.DataSet() && !source.DataSet()->IsEmpty(); }

// The navigator band follows the list whose rule ran last; the label is
// unbound first so that it never shows a field of the new source under the
// old field name.
void BindNavigator(TfrmReceitaBruta& frm, TDataSource* source, const std::string& fieldName) {
    frm.dbnPadrao->SetDataSource(source);
    frm.dbtNome->SetDataField("");
    frm.dbtNome->SetDataSource(source);
    frm.dbtNome->SetDataField(fieldName);
}

// The key column shows its edit button only while a row is being inserted.
void SetKeyButton(TDBGrid& grid, const std::string& fieldName, bool inserting) {
    const int col = IndiceCol(grid, fieldName);
    if (col < 0) return;
    grid.Columns()[col].SetButtonStyle(inserting ? cbsEllipsis : cbsNone);
}

}  // namespace

void TfrmReceitaBruta::dtsPadraoStateChange(TObject* Sender) {
    TfrmPadraoGrid::dtsPadraoStateChange(Sender);
    const TDataSetState state = dtsPadrao->State();
    const bool editing = IsEditing(state);

    mnuAuxiliar->SetEnabled(false);
    mnuAlterar->SetEnabled(false);
    mnuAdicional->SetEnabled(false);
    mnuCalc->SetEnabled(false);
    mnuBloqueio->SetEnabled(false);
    SetButtonFromMenu(sbtAlterar, mnuAlterar);
    SetButtonFromMenu(sbtAdicional, mnuAdicional);
    SetButtonFromMenu(sbtCalcReceita, mnuCalc);
    SetButtonFromMenu(sbtBlockReceita, mnuBloqueio);
    SetButtonFromMenu(sbtAuxiliar, mnuAuxiliar);

    tshReceita->SetEnabled(!editing);
    mnuRecBruta->SetEnabled(!editing);
    BindNavigator(*this, dtsPadrao, "NMTIPOOPER");
    SetKeyButton(*dbgPadrao, "CDTIPOOPER", state == dsInsert);
    SetChildEnabled(*panEmpresa, !editing);
}

void TfrmReceitaBruta::dtsDeduzRecStateChange(TObject*) {
    const TDataSetState state = dtsDeduzRec->State();
    const bool editing = IsEditing(state);
    const bool browse = state == dsBrowse;
    const bool rows = browse && HasRows(*dtsDeduzRec);

    mnuConfirmar->SetEnabled(editing);
    mnuCancelar->SetEnabled(editing);
    mnuIncluir->SetEnabled(browse);
    mnuAlterar->SetEnabled(false);
    mnuExcluir->SetEnabled(rows);
    mnuAuxiliar->SetEnabled(false);
    mnuVerificar->SetEnabled(rows);
    mnuAdicional->SetEnabled(false);
    mnuCalc->SetEnabled(false);
    mnuBloqueio->SetEnabled(false);
    SetButtonFromMenu(sbtConfirmar, mnuConfirmar);
    SetButtonFromMenu(sbtCancelar, mnuCancelar);
    SetButtonFromMenu(sbtIncluir, mnuIncluir);
    SetButtonFromMenu(sbtAlterar, mnuAlterar);
    SetButtonFromMenu(sbtExcluir, mnuExcluir);
    SetButtonFromMenu(sbtAuxiliar, mnuAuxiliar);
    SetButtonFromMenu(sbtVerificar, mnuVerificar);
    SetButtonFromMenu(sbtAdicional, mnuAdicional);
    SetButtonFromMenu(sbtCalcReceita, mnuCalc);
    SetButtonFromMenu(sbtBlockReceita, mnuBloqueio);

    tshReceita->SetEnabled(!editing);
    mnuRecBruta->SetEnabled(!editing);
    dbnPadrao->SetEnabled(browse);
    BindNavigator(*this, dtsDeduzRec, "NMTIPOOPER");
    SetKeyButton(*dbgDeduzRec, "CDTIPOOPER", state == dsInsert);
    SetChildEnabled(*panEmpresa, !editing);
}

void TfrmReceitaBruta::dtsReceitaBrutaStateChange(TObject*) {
    const TDataSetState state = dtsReceitaBruta->State();
    const bool editing = IsEditing(state);
    const bool browse = state == dsBrowse;
    const bool rows = browse && HasRows(*dtsReceitaBruta);
    // A blocked month cannot be edited, deleted or calculated; the block
    // command stays on to unblock it.
    const bool blocked = rows && dtsReceitaBruta->DataSet()->FieldByName("IDSTATUSMES").AsString() == "B";

    mnuConfirmar->SetEnabled(editing);
    mnuCancelar->SetEnabled(editing);
    mnuIncluir->SetEnabled(browse);
    mnuExcluir->SetEnabled(rows && !blocked);
    mnuAuxiliar->SetEnabled(false);
    mnuAlterar->SetEnabled(rows && !blocked);
    mnuVerificar->SetEnabled(rows);
    mnuCalc->SetEnabled(rows && !blocked);
    mnuBloqueio->SetEnabled(rows);
    SetButtonFromMenu(sbtCalcReceita, mnuCalc);
    SetButtonFromMenu(sbtBlockReceita, mnuBloqueio);
    SetButtonFromMenu(sbtAlterar, mnuAlterar);
    SetButtonFromMenu(sbtConfirmar, mnuConfirmar);
    SetButtonFromMenu(sbtCancelar, mnuCancelar);
    SetButtonFromMenu(sbtIncluir, mnuIncluir);
    SetButtonFromMenu(sbtExcluir, mnuExcluir);
    SetButtonFromMenu(sbtAuxiliar, mnuAuxiliar);
    SetButtonFromMenu(sbtVerificar, mnuVerificar);

    tshPadrao->SetEnabled(!editing);
    mnuTipoOper->SetEnabled(!editing);
    dbnPadrao->SetEnabled(browse);
    BindNavigator(*this, dtsReceitaBruta, "DTREFRECEITABR");
    SetKeyButton(*dbgReceitaBruta, "DTREFRECEITABR", state == dsInsert);
    SetChildEnabled(*panEmpresa, !editing);
    SetChildEnabled(*panAno, !editing);
    MostraTotalAno();
}

void TfrmReceitaBruta::pgcPadraoChange(TObject*) {
    TTabSheet* page = pgcPadrao->ActivePage();
    mnuTipoOper->SetChecked(page == tshPadrao);
    mnuRecBruta->SetChecked(page == tshReceita);
    if (page == tshPadrao)
        dtsPadraoStateChange(dtsPadrao);
    else if (page == tshReceita)
        dtsReceitaBrutaStateChange(dtsReceitaBruta);
    MostraTotalAno();
}

// Setting the page from code does not run the page-change rule by itself.
void TfrmReceitaBruta::mnuTipoOperClick(TObject*) {
    pgcPadrao->SetActivePage(tshPadrao);
    pgcPadraoChange(pgcPadrao);
}

void TfrmReceitaBruta::mnuRecBrutaClick(TObject*) {
    pgcPadrao->SetActivePage(tshReceita);
    pgcPadraoChange(pgcPadrao);
}

// A failed reload passes on before the state rule: the flag stays set, so the
// next entry tries again.
void TfrmReceitaBruta::dbgPadraoEnter(TObject*) {
    if (boRecarregaTipoOper) panEmpresaExit(panEmpresa);
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmReceitaBruta::dbgDeduzRecEnter(TObject*) {
    if (boRecarregaTipoOper) panEmpresaExit(panEmpresa);
    dtsDeduzRecStateChange(dtsDeduzRec);
}

void TfrmReceitaBruta::dbgReceitaBrutaEnter(TObject*) {
    if (boRecarregaAno) panAnoExit(panAno);
    dtsReceitaBrutaStateChange(dtsReceitaBruta);
}

void TfrmReceitaBruta::cdsCompoeRecAfterCancel(TClientDataSet&) { dtsPadraoStateChange(dtsPadrao); }

void TfrmReceitaBruta::cdsDeduzRecAfterCancel(TClientDataSet&) { dtsDeduzRecStateChange(dtsDeduzRec); }

void TfrmReceitaBruta::cdsReceitaBrutaAfterCancel(TClientDataSet&) { dtsReceitaBrutaStateChange(dtsReceitaBruta); }

// Moving onto a blocked month switches edit, delete and calculate off at once.
void TfrmReceitaBruta::cdsReceitaBrutaAfterScroll(TClientDataSet&) { dtsReceitaBrutaStateChange(nullptr); }
