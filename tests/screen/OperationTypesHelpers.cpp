#include "tests/screen/OperationTypesHelpers.h"

#include "platform/ui/ComCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spin.h"

using namespace hlv;

void OperationTypesFixture::OpenLists(const std::vector<TipoOperRow>& compoe, const std::vector<TipoOperRow>& deduz) {
    // The table edit holds two digits; the check widens "1" to "00001".
    EnterHeader("01", "1", compoe, deduz);
    ASSERT_EQ(frm->medTabelaSN->Text(), "00001");
    ASSERT_EQ(FocusedName(), "dbgPadrao");
    ASSERT_EQ(Compoe().State(), dsBrowse);
    ASSERT_EQ(Deduz().State(), dsBrowse);
}

void OperationTypesFixture::OpenMonths(const std::vector<MonthRow>& rows, const std::string& year) {
    OpenLists({}, {});
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    ASSERT_TRUE(Focus(frm->spinAno));
    frm->spinAno->SetText(year);
    Server().QueueData("GetReceitaBruta", MonthsPacket(rows));
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    ASSERT_EQ(Months().State(), dsBrowse);
    ASSERT_EQ(Server().PendingAnswers(), 0u) << "the months were not loaded";
    ClearCalls();
    ClearHost();
}

bool OperationTypesFixture::SelectColumn(TDBGrid* grid, int col) {
    return Run([grid, col] { grid->ClickCell(grid->Row(), col); });
}

bool OperationTypesFixture::TypeCell(const std::string& text) {
    return Run([this, text] { frm->TypeText(text); });
}

bool OperationTypesFixture::ClickEditButton(TDBGrid* grid) {
    return Run([grid] { grid->ClickEditButton(); });
}

bool OperationTypesFixture::PickThroughLookup(TDBGrid* grid, const PesqTipoOperRow& row) {
    if (!Focus(grid) || !Incluir()) return false;
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({row}));
    Host().QueuePick(0);
    return ClickEditButton(grid);
}

void OperationTypesFixture::QueueFreeType(const PesqTipoOperRow& row) {
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({row}));
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({row}));
}

Strings OperationTypesFixture::CallsOf(const std::string& method) {
    Strings out;
    for (const auto& c : Server().Calls())
        if (c.method == method) out.push_back(c.ToString());
    return out;
}

bool OperationTypesFixture::ScopeAlwaysByReference() {
    for (const auto& c : Server().Calls())
        if (c.method == "GetPesqTipoOper" && (c.args.size() != 5 || !c.args[2].IsRef())) return false;
    return true;
}
