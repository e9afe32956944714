// The months of the "Receita Bruta" page: loading a year, the month text and
// its reference date, the month pick list, the new-row defaults, the month
// test, the gross revenue arithmetic and the rules of the months grid.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Text.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/MaxNumber.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/Pesquisar.h"
#include "platform/hostlib/ServerResult.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Spin.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace {

// The columns the user never types in: computed or set by the system.
bool IsComputedColumn(const std::string& fieldName) {
    return SameText(fieldName, "IDSTATUSMES") || SameText(fieldName, "VRRECEITABR") ||
           SameText(fieldName, "VRSALDONEGMES");
}

std::string SelectedFieldName(const TDBGrid& grid) {
    const TColumn* column = grid.SelectedColumn();
    return column ? column->FieldName() : std::string();
}

// Runs the focus moves that put the user back on the cell at fault. They
// come after the failure was already shown (or is about to be), so a move
// that cannot be made must not replace that failure.
template <class F>
void RestoreFocus(F&& moves) {
    try {
        moves();
    } catch (...) {
    }
}

// The year of a year text; 0 when it is not a plain number.
int YearOf(const std::string& text) {
    int year = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), year);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? year : 0;
}

}  // namespace

// ------------------------------------------------------------------ helpers

DataPacket TfrmReceitaBruta::ChamaMes(const std::string& Method, TDateTime Month) {
    return CheckResultServ(netReceitaBruta->AppServer().Call(Method, {medEmpresa->Text(), Month, medTabelaSN->Text()}));
}

void TfrmReceitaBruta::ConsultaMes(const std::string& Method, TClientDataSet& Target) {
    TBusyScope busy(TBusyKind::Querying);
    Target.SetData(ChamaMes(Method, cdsReceitaBrutaDTREFRECEITABR->AsDateTime()));
}

void TfrmReceitaBruta::CalculaReceita(double Compoe, double Deduz) {
    const double r = Compoe - (Deduz + vrSaldoNegAnterior);
    if (r > 0) {
        cdsReceitaBrutaVRRECEITABR->SetAsFloat(r);
        cdsReceitaBrutaVRSALDONEGMES->SetAsFloat(0);
    } else {
        cdsReceitaBrutaVRRECEITABR->SetAsFloat(0);
        // -r, written as the absolute value so that r = 0 gives 0, not -0.
        cdsReceitaBrutaVRSALDONEGMES->SetAsFloat(std::fabs(r));
    }
}

void TfrmReceitaBruta::VaiParaMes(TDateTime Month) {
    for (int row = 1; row <= cdsReceitaBruta->RecordCount(); ++row) {
        cdsReceitaBruta->SetRecNo(row);
        if (cdsReceitaBrutaDTREFRECEITABR->AsDateTime() == Month) return;
    }
    cdsReceitaBruta->First();  // the month is gone: the year's first month
}

bool TfrmReceitaBruta::TemValor() {
    return cdsReceitaBrutaVRRECEITABR->AsFloat() > 0 || cdsReceitaBrutaVRSALDONEGMES->AsFloat() > 0 ||
           cdsReceitaBrutaVRSALDOCOMPOE->AsFloat() > 0 || cdsReceitaBrutaVRSALDODEDUZ->AsFloat() > 0;
}

double TfrmReceitaBruta::SaldoNegCarregado() {
    return cdsReceitaAnterior->IsEmpty() ? 0.0 : cdsReceitaAnterior->FieldByName("VRSALDONEGMES").AsFloat();
}

// ------------------------------------------------------------------ year loading

void TfrmReceitaBruta::panAnoEnter(TObject*) { cdsReceitaBruta->Close(); }

void TfrmReceitaBruta::panAnoExit(TObject*) {
    try {
        if (EmptyString(spinAno->Text())) MensErro(msgPadrao->Msg("Ano_Deve"), true);
        // Every month is typed as a date of this year: a year the dates
        // cannot hold would load and then refuse every month.
        const int year = YearOf(AllTrim(spinAno->Text()));
        if (year < 1900 || year > 9999)
            MensErro(msgPadrao->Msg("Ano_Invalido"), true);
    } catch (...) {
        RestoreFocus([this] { spinAno->SetFocus(); });
        throw;
    }

    // A reload keeps the cursor on the month it was on, so a second command
    // (undoing a block) acts on the same month.
    std::optional<TDateTime> current;
    if (cdsReceitaBruta->Active() && !cdsReceitaBruta->IsEmpty() && !cdsReceitaBrutaDTREFRECEITABR->IsNull())
        current = cdsReceitaBrutaDTREFRECEITABR->AsDateTime();

    {
        TBusyScope busy(TBusyKind::Querying);
        cdsReceitaBruta->SetData(CheckResultServ(netReceitaBruta->AppServer().Call(
            "GetReceitaBruta", {medEmpresa->Text(), spinAno->Text(), medTabelaSN->Text()})));
    }
    if (current) VaiParaMes(*current);

    boRecarregaAno = false;
}

// ------------------------------------------------------------------ month reference

std::string TfrmReceitaBruta::NomeMess(TDateTime Date) {
    const int month = std::atoi(Date.Format("mm").c_str());
    return msgPadrao->Msg(std::to_string(month));
}

void TfrmReceitaBruta::cdsReceitaBrutaDTREFRECEITABRGetText(TField& Sender, std::string& Text, bool) {
    // The same text for display and editing, so the editor opens on "5 - Maio".
    if (EmptyString(Sender.AsString()))
        Text.clear();
    else
        Text = NomeMess(Sender.AsDateTime());
}

void TfrmReceitaBruta::cdsReceitaBrutaDTREFRECEITABRSetText(TField& Sender, const std::string& Text) {
    if (EmptyString(Text)) return;
    for (int k = 1; k <= 12; ++k) {
        const std::string key = std::to_string(k);
        if (Text != msgPadrao->Msg(key) && Text != key) continue;
        // "01/mm/" and the year as typed, read day, month, year.
        const std::string dateText = std::string("01/") + (k < 10 ? "0" : "") + key + "/" + spinAno->Text();
        TFormatSettings dmy = FormatSettings();
        dmy.shortDateFormat = "dd/mm/yyyy";
        Sender.SetAsDateTime(StrToDateTime(dateText, dmy));
        return;
    }
    // Not a month: the field keeps its value; the month test reports it.
}

void TfrmReceitaBruta::PreenchePickList() {
    if (cdsPesqMes->Active()) cdsPesqMes->Close();
    cdsPesqMes->CreateDataSet();
    for (int i = 1; i <= 12; ++i) {
        // Appended, so the rows come in month order with or without the index.
        cdsPesqMes->Append();
        cdsPesqMesCDMES->SetAsInteger(i);
        cdsPesqMesMES->SetAsString(msgPadrao->Msg(std::to_string(i)));
        cdsPesqMes->Post();
    }
    cdsPesqMes->First();
}

void TfrmReceitaBruta::dbgReceitaBrutaEditButtonClick(TObject*) {
    cdsPesqMes->First();
    if (!Pesquisar(*dtsPesqMes, msgPadrao->Msg("mes"), false, true)) return;
    if (cdsReceitaBruta->State() == dsBrowse) cdsReceitaBruta->Edit();
    cdsReceitaBrutaDTREFRECEITABRSetText(*cdsReceitaBrutaDTREFRECEITABR, cdsPesqMesMES->AsString());
}

// ------------------------------------------------------------------ month entry rules

void TfrmReceitaBruta::cdsReceitaBrutaNewRecord(TClientDataSet&) {
    // The carried balance is cleared before the amounts are: writing an amount
    // runs its validate event, which works out the total and the negative
    // balance with it, and a balance carried into an earlier row must not
    // reach the new one.
    vrSaldoNegAnterior = 0;
    cdsReceitaBrutaIDSTATUSMES->SetAsString("P");
    cdsReceitaBrutaCDEMPRESA->SetAsString(medEmpresa->Text());
    cdsReceitaBrutaCDSIMPLESNACIONAL->SetAsString(medTabelaSN->Text());
    cdsReceitaBrutaVRRECEITABR->SetAsFloat(0);
    cdsReceitaBrutaVRSALDONEGMES->SetAsFloat(0);
    cdsReceitaBrutaVRSALDOCOMPOE->SetAsFloat(0);
    cdsReceitaBrutaVRSALDODEDUZ->SetAsFloat(0);
    cdsReceitaBrutaIDINFMANUAL->SetAsString("M");
    cdsReceitaBrutaDTREFRECEITABR->FocusControl();
}

void TfrmReceitaBruta::Vd_Mes(bool Required) {
    try {
        const std::string text = AllTrim(GridText(*dbgReceitaBruta, "DTREFRECEITABR", false));
        if (EmptyString(text)) {
            if (Required) MensErro(msgPadrao->Msg("Mes_Inf"), true);
            return;
        }

        cdsReceitaBrutaDTREFRECEITABRSetText(*cdsReceitaBrutaDTREFRECEITABR, text);
        if (cdsReceitaBrutaDTREFRECEITABR->IsNull()) MensErro(msgPadrao->Msg("Mes_Valido"), true);

        ConsultaMes("GetSaldoNegativo", *cdsReceitaAnterior);
        vrSaldoNegAnterior = SaldoNegCarregado();

        if (!Required) {
            ConsultaMes("GetVdReceitaBruta", *cdsVdReceita);
            if (!cdsVdReceita->IsEmpty()) MensErro(msgPadrao->Msg("Mes_J_Cad"), true);
        }
    } catch (...) {
        RestoreFocus([this] {
            dbgReceitaBruta->SetFocus();
            dbgReceitaBruta->SetSelectedIndex(0);
            cdsReceitaBrutaDTREFRECEITABR->FocusControl();
        });
        throw;
    }
}

// While a validate event runs, its own field reads the value being stored.
// A negative amount is refused here, whatever way it came in (the key filter
// already keeps the minus sign out of the cells), with the field's own
// message: the server refuses it too, and a row it refuses must never look
// saved.
void TfrmReceitaBruta::cdsReceitaBrutaVRSALDOCOMPOEValidate(TField& Sender) {
    if (Sender.AsFloat() < 0) MensErro(msgPadrao->Msg("VRSALDOCOMPOE"), true);
    CalculaReceita(Sender.AsFloat(), cdsReceitaBrutaVRSALDODEDUZ->AsFloat());
}

void TfrmReceitaBruta::cdsReceitaBrutaVRSALDODEDUZValidate(TField& Sender) {
    if (Sender.AsFloat() < 0) MensErro(msgPadrao->Msg("VRSALDODEDUZ"), true);
    CalculaReceita(cdsReceitaBrutaVRSALDOCOMPOE->AsFloat(), Sender.AsFloat());
}

void TfrmReceitaBruta::Vd_ColumnZero(int Column) {
    const std::string fieldName = dbgReceitaBruta->Columns()[Column].FieldName();
    try {
        if (EmptyString(GridText(*dbgReceitaBruta, fieldName, false))) MensErro(msgPadrao->Msg(fieldName), true);
    } catch (...) {
        RestoreFocus([this, &fieldName] {
            dbgReceitaBruta->SetFocus();
            cdsReceitaBruta->FieldByName(fieldName).FocusControl();
        });
        throw;
    }
}

void TfrmReceitaBruta::dbgReceitaBrutaColEnter(TObject*) {
    if (IsComputedColumn(SelectedFieldName(*dbgReceitaBruta)))
        dbgReceitaBruta->SetOptions(dbgReceitaBruta->Options().Exclude(dgEditing));
}

void TfrmReceitaBruta::dbgReceitaBrutaColExit(TObject*) {
    const std::string fieldName = SelectedFieldName(*dbgReceitaBruta);
    const TDataSetState state = cdsReceitaBruta->State();
    const bool editing = state == dsEdit || state == dsInsert;

    if (state == dsInsert && SameText(fieldName, "DTREFRECEITABR"))
        Vd_Mes(false);
    else if (editing && SameText(fieldName, "VRSALDOCOMPOE"))
        Vd_ColumnZero(IndiceCol(*dbgReceitaBruta, "VRSALDOCOMPOE"));
    else if (editing && SameText(fieldName, "VRSALDODEDUZ"))
        Vd_ColumnZero(IndiceCol(*dbgReceitaBruta, "VRSALDODEDUZ"));
    else if (IsComputedColumn(fieldName))
        dbgReceitaBruta->SetOptions(dbgReceitaBruta->Options().Include(dgEditing));
}

void TfrmReceitaBruta::dbgReceitaBrutaKeyPress(TObject*, char32_t& Key) {
    // A field of tag 1 takes typing only on a row being inserted.
    const TField* field = dbgReceitaBruta->SelectedField();
    const TDataSet* dataSet = dbgReceitaBruta->DataSet();
    if (field && field->Tag() == 1 && !(dataSet && dataSet->State() == dsInsert) && Key != 9 && Key != 13) Key = 0;
    // The amounts are zero or more: a minus sign is never typed into them.
    if (field && Key == U'-' && (SameText(field->FieldName(), "VRSALDOCOMPOE") || SameText(field->FieldName(), "VRSALDODEDUZ")))
        Key = 0;

    // MaxNumber refuses, by nulling the key, what would not be a number of
    // at most 10 integer and 2 decimal digits; its answer is not needed.
    if (const TInplaceEdit* editor = dbgReceitaBruta->InplaceEditor()) {
        MaxNumber(editor->Text(), 10, 2, Key, editor->SelStart(), editor->SelLength());
    }
}

void TfrmReceitaBruta::dbgReceitaBrutaKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    // Months are deleted only through the delete command.
    if (Key == VK_DELETE && Shift.Contains(ssCtrl)) Key = 0;
}

void TfrmReceitaBruta::dbgReceitaBrutaExit(TObject*) {
    TDataSet* dataSet = dtsReceitaBruta->DataSet();
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert)) dataSet->Post();
}
