// Operation-type lists of the "Tipo de Operação" page: loading, the
// Entrada/Saída text, the lookup of a new row, the grids' key and exit rules,
// the two-query check of a new row and the write-back of posted and deleted
// rows.

#include <string>
#include <vector>

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Config.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/Pesquisar.h"
#include "platform/hostlib/ServerResult.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Mask.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

bool EditingOrInserting(const TDataSet& ds) { return ds.State() == dsEdit || ds.State() == dsInsert; }

// The query behind the busy animation (kind 6): the checked answer of
// GetPesqTipoOper loaded into cdsTipoOper. The third argument, the list
// scope, goes by reference; what the server writes back is not used.
void LoadPesqTipoOper(TfrmReceitaBruta& frm, const std::string& entrSaida, const std::string& code,
                      const std::string& scope, const std::string& exclude, const std::string& table) {
    TBusyScope busy(TBusyKind::Querying);
    Value scopeRef(scope);
    TServerAnswer answer = frm.netReceitaBruta->AppServer().Call(
        "GetPesqTipoOper", {entrSaida, code, TParam::Ref(scopeRef), exclude, table});
    frm.cdsTipoOper->SetData(CheckResultServ(answer));
}

// The catalogue text with "%s" replaced by what.
std::string FillIn(const std::string& text, const std::string& what) {
    const auto at = text.find("%s");
    return at == std::string::npos ? text : text.substr(0, at) + what + text.substr(at + 2);
}

// The Entrada/Saída value of a row as a word: the catalogue text keyed by
// the value itself ("E" Entrada, "S" Saída); nothing for an empty value.
std::string EntrSaidaText(const TfrmReceitaBruta& frm, const TField& field) {
    const std::string value = field.AsString();
    return EmptyString(value) ? std::string() : frm.msgPadrao->Msg(value);
}

// The lookup of a new row: the types of the selected kind, any code,
// classified in neither list of the table; the picked one fills the row.
void PickTipoOper(TfrmReceitaBruta& frm, TClientDataSet& list, const std::string& entrSaida,
                  const std::string& letter) {
    LoadPesqTipoOper(frm, entrSaida, "T", "T", "S", frm.medTabelaSN->Text());
    // A lookup with nothing to offer says so instead of opening nothing.
    if (frm.cdsTipoOper->IsEmpty()) MensErro(frm.msgPadrao->Msg("TipoOper_Nenhum"), true);
    if (!Pesquisar(*frm.dtsTipoOper, frm.msgPadrao->Msg("TipoOper"), false, true)) return;
    if (!EditingOrInserting(list)) list.Edit();  // refused by the list's edit guard
    const TClientDataSet& picked = *frm.cdsTipoOper;
    list.FieldByName("CDSIMPLESNACIONAL").SetAsString(frm.medTabelaSN->Text());
    list.FieldByName("CDTIPOOPER").SetAsString(picked.FieldByName("CDTIPOOPER").AsString());
    list.FieldByName("NMTIPOOPER").SetAsString(picked.FieldByName("NMTIPOOPER").AsString());
    list.FieldByName("IDENTRSAIDOP").SetAsString(picked.FieldByName("IDENTRSAIDOP").AsString());
    list.FieldByName("IDTIPOOPERREC").SetAsString(letter);
}

}  // namespace

DataPacket TfrmReceitaBruta::GetTipoOper(char Kind) {
    TBusyScope busy(TBusyKind::Querying);
    return CheckResultServ(netReceitaBruta->AppServer().Call("GetTipoOper", {std::string(1, Kind), medTabelaSN->Text()}));
}

void TfrmReceitaBruta::SalvaTipoOper(TClientDataSet& List) {
    if (List.ChangeCount() <= 0) return;
    TBusyScope busy(TBusyKind::Updating);
    try {
        CheckResultServ(netReceitaBruta->AppServer().Call("SetTipoOper", {List.Delta()}));
    } catch (...) {
        busy.Hide();  // the reload shows its own animation
        // A refused change must never ride along with the next one, nor stay
        // on screen as if it were saved.
        DescartaTipoOper(List);
        throw;
    }
    if (List.LogChanges()) List.MergeChangeLog();
    AtualizaLocalCache({"TIPOOPERAC"});
}

void TfrmReceitaBruta::DescartaTipoOper(TClientDataSet& List) {
    try {
        List.SetData(GetTipoOper(&List == cdsCompoeRec ? 'C' : 'D'));
    } catch (...) {
        // The refusal is what the user is told; a list that cannot be shown
        // as the server holds it is not shown at all.
        List.Close();
        boRecarregaTipoOper = true;
    }
}

// ------------------------------------------------------------ Entrada/Saída text

void TfrmReceitaBruta::cdsCompoeRecIDENTRSAIDOPGetText(TField&, std::string& Text, bool) {
    Text = EntrSaidaText(*this, *cdsCompoeRecIDENTRSAIDOP);
}

void TfrmReceitaBruta::cdsDeduzRecIDENTRSAIDOPGetText(TField&, std::string& Text, bool) {
    Text = EntrSaidaText(*this, *cdsDeduzRecIDENTRSAIDOP);
}

void TfrmReceitaBruta::cdsTipoOperIDENTRSAIDOPGetText(TField& Sender, std::string& Text, bool) {
    Text = EntrSaidaText(*this, Sender);
}

// ------------------------------------------------------------ lookup of a new row

void TfrmReceitaBruta::dbgPadraoEditButtonClick(TObject*) { PickTipoOper(*this, *cdsCompoeRec, "S", "C"); }

void TfrmReceitaBruta::dbgDeduzRecEditButtonClick(TObject*) { PickTipoOper(*this, *cdsDeduzRec, "T", "D"); }

// ------------------------------------------------------------ keys and exit

void TfrmReceitaBruta::dbgPadraoKeyPress(TObject* Sender, char32_t& Key) {
    auto* grid = dynamic_cast<TDBGrid*>(Sender);
    if (!grid) return;
    TField* field = grid->SelectedField();
    TDataSet* ds = grid->DataSet();
    // The code of an existing row cannot be typed over; Tab and Enter still move on.
    if (field && field->Tag() == 1 && (!ds || ds->State() != dsInsert) && Key != 9 && Key != 13) Key = 0;
}

void TfrmReceitaBruta::dbgPadraoKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    // Rows go only through the toolbar's delete command.
    if (Shift.Contains(ssCtrl) && Key == VK_DELETE) Key = 0;
}

void TfrmReceitaBruta::dbgPadraoExit(TObject*) {
    if (EditingOrInserting(*cdsCompoeRec)) cdsCompoeRec->Post();
}

void TfrmReceitaBruta::dbgDeduzRecExit(TObject*) {
    if (EditingOrInserting(*cdsDeduzRec)) cdsDeduzRec->Post();
}

// ------------------------------------------------------------ the check of a new row

void TfrmReceitaBruta::Vd_TipoOper(bool Flag, TDBGrid* Grid, const std::string& Mode) {
    const bool composing = Grid == dbgPadrao;
    TClientDataSet& ds = composing ? *cdsCompoeRec : *cdsDeduzRec;
    TField& code = ds.FieldByName("CDTIPOOPER");
    try {
        const std::string typed = Ajusta(AllTrim(GridText(*Grid, "CDTIPOOPER", false)), 2);
        // A new row whose code was retyped is checked on its own: the name and
        // kind it still shows belong to the type last copied into it (the
        // current row of cdsTipoOper), not to the code now typed.
        if (ds.State() == dsInsert && !cdsTipoOper->IsEmpty() &&
            cdsTipoOper->FieldByName("CDTIPOOPER").AsString() != typed) {
            ds.FieldByName("NMTIPOOPER").Clear();
            ds.FieldByName("IDENTRSAIDOP").Clear();
        }
        code.SetAsString(typed);
        if (EmptyString(code.AsString())) {
            if (Flag) MensErro(msgPadrao->Msg("TpOper_Inform"), true);
            return;
        }

        // Is the code a registered operation type?
        const std::string entrSaida = ds.FieldByName("IDENTRSAIDOP").AsString();
        const std::string firstSelector = composing ? "S" : entrSaida;
        LoadPesqTipoOper(*this, firstSelector, code.AsString(), "T", "N", "");
        if (cdsTipoOper->IsEmpty()) {
            // Registered with the other Entrada/Saída kind: say so rather than
            // "not registered", which sends the user looking for a type that exists.
            if (!EmptyString(firstSelector)) {
                LoadPesqTipoOper(*this, "T", code.AsString(), "T", "N", "");
                if (!cdsTipoOper->IsEmpty()) {
                    const std::string kind = cdsTipoOper->FieldByName("IDENTRSAIDOP").AsString();
                    cdsTipoOper->Close();  // what it holds is not a type this row may take
                    MensErro(FillIn(msgPadrao->Msg("Tp_Outra_Operacao"), msgPadrao->Msg(kind)), true);
                }
            }
            MensErro(msgPadrao->Msg("Tp_N_Cadastrado"), true);
        }

        // Is it still free in the lists that the mode names?
        const std::string selector = composing ? "S" : (EmptyString(entrSaida) ? "T" : entrSaida);
        LoadPesqTipoOper(*this, selector, code.AsString(), Mode, "S", medTabelaSN->Text());
        if (cdsTipoOper->IsEmpty()) {
            ds.FieldByName("NMTIPOOPER").Clear();
            ds.FieldByName("IDENTRSAIDOP").Clear();
            MensErro(msgPadrao->Msg("Tp_Ja_Cadastrado"), true);
        }

        if (!EditingOrInserting(ds)) ds.Edit();  // refused by the list's edit guard
        ds.FieldByName("CDSIMPLESNACIONAL").SetAsString(medTabelaSN->Text());
        code.SetAsString(cdsTipoOper->FieldByName("CDTIPOOPER").AsString());
        ds.FieldByName("IDENTRSAIDOP").SetAsString(cdsTipoOper->FieldByName("IDENTRSAIDOP").AsString());
        ds.FieldByName("NMTIPOOPER").SetAsString(cdsTipoOper->FieldByName("NMTIPOOPER").AsString());
        ds.FieldByName("IDTIPOOPERREC").SetAsString(composing ? "C" : "D");
    } catch (...) {
        // Back to the code cell; a grid that cannot take the focus now keeps the
        // failure as it was rather than replacing it with its own.
        if (Grid->CanFocus()) {
            Grid->SetFocus();
            code.FocusControl();
        }
        throw;
    }
}

void TfrmReceitaBruta::dbgPadraoColExit(TObject*) {
    TField* field = dbgPadrao->SelectedField();
    if (EditingOrInserting(*cdsCompoeRec) && field && field->FieldName() == "CDTIPOOPER")
        Vd_TipoOper(false, dbgPadrao, "T");
}

void TfrmReceitaBruta::dbgDeduzRecColExit(TObject*) {
    TField* field = dbgDeduzRec->SelectedField();
    if (EditingOrInserting(*cdsDeduzRec) && field && field->FieldName() == "CDTIPOOPER")
        Vd_TipoOper(false, dbgDeduzRec, "T");
}

void TfrmReceitaBruta::cdsCompoeRecBeforePost(TClientDataSet&) {
    dbgPadraoColExit(nullptr);
    Vd_TipoOper(true, dbgPadrao, "C");
}

void TfrmReceitaBruta::cdsDeduzRecBeforePost(TClientDataSet&) {
    dbgDeduzRecColExit(nullptr);
    Vd_TipoOper(true, dbgDeduzRec, "D");
}

// ------------------------------------------------------------ saving

void TfrmReceitaBruta::cdsCompoeRecAfterPost(TClientDataSet&) { SalvaTipoOper(*cdsCompoeRec); }

void TfrmReceitaBruta::cdsDeduzRecAfterPost(TClientDataSet&) { SalvaTipoOper(*cdsDeduzRec); }

// Existing operation types are never edited in place: only added or deleted.
void TfrmReceitaBruta::cdsCompoeRecBeforeEdit(TClientDataSet&) { Abort(); }

void TfrmReceitaBruta::cdsDeduzRecBeforeEdit(TClientDataSet&) { Abort(); }
