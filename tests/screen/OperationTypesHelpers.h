#pragma once
// Helpers for the tests of the "Tipo de Operação" page, the command state and
// the toolbar: the screen with both operation-type lists loaded (or a year of
// months), the toolbar commands as user clicks, and the answers of the
// operation-type queries.

#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/DBGrid.h"
#include "tests/screen/ScreenFixture.h"

// A month row of the loaded year.
inline MonthRow M(hlv::TDateTime month, const std::string& status = "P", double compoe = 0) {
    MonthRow r;
    r.month = month;
    r.status = status;
    r.compoe = compoe;
    return r;
}

class OperationTypesFixture : public ScreenFixture {
protected:
    // Checks company "01" and table "00001" and leaves the header for the
    // composing grid, which loads both lists with these rows. Calls and host
    // lines are cleared afterwards; the focus is in dbgPadrao.
    void OpenLists(const std::vector<TipoOperRow>& compoe, const std::vector<TipoOperRow>& deduz);

    // Does the same, then brings the "Receita Bruta" page forward, sets the
    // year and enters the months grid, which loads `rows`. Calls and host
    // lines are cleared afterwards; the focus is in dbgReceitaBruta.
    void OpenMonths(const std::vector<MonthRow>& rows, const std::string& year = "2024");

    hlv::TClientDataSet& Compoe() const { return *frm->cdsCompoeRec; }
    hlv::TClientDataSet& Deduz() const { return *frm->cdsDeduzRec; }
    hlv::TClientDataSet& Months() const { return *frm->cdsReceitaBruta; }
    hlv::TDBGrid& MonthsGrid() const { return *frm->dbgReceitaBruta; }
    // The value of a field of the current row of a list, as text.
    static std::string Value(const hlv::TClientDataSet& list, const std::string& field) {
        return list.FieldByName(field).AsString();
    }

    // The toolbar commands as the user clicks them (a disabled button does nothing).
    bool Incluir() { return Click(frm->sbtIncluir); }
    bool Excluir() { return Click(frm->sbtExcluir); }
    bool Confirmar() { return Click(frm->sbtConfirmar); }
    bool Cancelar() { return Click(frm->sbtCancelar); }
    bool Verificar() { return Click(frm->sbtVerificar); }
    bool Alterar() { return Click(frm->sbtAlterar); }
    // Moves the cursor of the focused grid to column col of its current row, as a click.
    bool SelectColumn(hlv::TDBGrid* grid, int col);

    // Types text into the selected cell of the focused grid.
    bool TypeCell(const std::string& text);
    // The edit button of the selected cell of the grid, as the user clicks it.
    bool ClickEditButton(hlv::TDBGrid* grid);
    // Enters grid, inserts a row and fills it by picking `row`, the lookup's
    // only answer, with the code cell's edit button.
    bool PickThroughLookup(hlv::TDBGrid* grid, const PesqTipoOperRow& row);

    // Both answers of the two-query check of a code: registered, and still free.
    void QueueFreeType(const PesqTipoOperRow& row);

    // The arguments of the recorded calls of one method, as strings.
    Strings CallsOf(const std::string& method);
    // Whether the third argument of every recorded GetPesqTipoOper went by reference.
    bool ScopeAlwaysByReference();
};
