#pragma once
// Helpers for the tests of the "Receita Bruta" page: the screen with a
// checked company and table, the page in front and a year of months loaded
// into the months grid, and short ways to type into the grid's cells.

#include <optional>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/DBGrid.h"
#include "tests/screen/ScreenFixture.h"

// A month row for the packets, field by field:
//   Mes(Month(2024, 3)).Status("C").Compoe(100).Receita(100)
struct Mes {
    MonthRow row;
    explicit Mes(hlv::TDateTime month) { row.month = month; }
    Mes& Status(std::string s) { row.status = std::move(s); return *this; }
    Mes& Receita(double v) { row.receita = v; return *this; }
    Mes& Compoe(double v) { row.compoe = v; return *this; }
    Mes& Deduz(double v) { row.deduz = v; return *this; }
    Mes& SaldoNeg(double v) { row.saldoNeg = v; return *this; }
    Mes& Manual(std::string m) { row.manual = std::move(m); return *this; }
    operator MonthRow() const { return row; }
};

// The question before a post or a command that unblocks and recalculates
// the months after the current one.
inline const std::string kRecalcMes =
    "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n"
    "corrente e irá recalcular a receita. Confirma a operação?";

class MonthsFixture : public ScreenFixture {
protected:
    // Checks company "01" and table "00001", brings the "Receita Bruta" page
    // forward, sets the year and enters the months grid, which loads `rows`
    // (GetReceitaBruta). Calls and host lines are cleared afterwards; the
    // grid has the focus on the month column.
    void OpenMonths(const std::vector<MonthRow>& rows, const std::string& year = "2024");

    hlv::TClientDataSet& Months() const { return *frm->cdsReceitaBruta; }
    hlv::TDBGrid& Grid() const { return *frm->dbgReceitaBruta; }
    hlv::TField& F(const std::string& name) const { return Months().FieldByName(name); }
    double Amount(const std::string& name) const { return F(name).AsFloat(); }
    std::string Text(const std::string& name) const { return F(name).AsString(); }

    // The toolbar commands, each as one user action.
    bool Incluir() { return Run([this] { frm->sbtIncluirClick(frm->sbtIncluir); }); }
    bool Alterar() { return Run([this] { frm->sbtAlterarClick(frm->sbtAlterar); }); }
    bool Excluir() { return Run([this] { frm->sbtExcluirClick(frm->sbtExcluir); }); }
    bool Confirmar() { return Run([this] { frm->sbtConfirmarClick(frm->sbtConfirmar); }); }
    bool Cancelar() { return Run([this] { frm->sbtCancelarClick(frm->sbtCancelar); }); }
    bool Calcular() { return Run([this] { frm->sbtCalcReceitaClick(frm->sbtCalcReceita); }); }
    bool Bloquear() { return Run([this] { frm->sbtBlockReceitaClick(frm->sbtBlockReceita); }); }

    // Replaces the text of the selected cell as the user types it (the
    // editor opens when it is not open yet); the text is committed when the
    // cursor moves on.
    bool TypeCell(const std::string& text);
    // Moves the cursor to column col, as a click on that cell of the current row.
    bool SelectColumn(int col);

    // Inserts a month through the toolbar and types its month text, the
    // server answering the month test (carried balance `saldoAnterior`, or
    // none; month not registered), and moves to the compose column.
    bool NewMonth(const std::string& monthText, std::optional<double> saldoAnterior = std::nullopt);

    // The server's answers to the post guard's month test for a new month:
    // tested once not required (carried balance, not registered), once
    // required.
    void QueueMonthTests(std::optional<double> carried = std::nullopt);
    // The month test, then `later` as the months after the posted one.
    void QueuePostGuard(const hlv::DataPacket& later, std::optional<double> carried = std::nullopt);

    // The busy animation is not on screen.
    bool NoBusyLeft() { return !Host().BusyOnScreen(); }

    // Question texts asked so far, in order.
    Strings Questions();
    // The recorded calls of one method, as Calls() writes them.
    Strings CallsFrom(const std::string& method);
};
