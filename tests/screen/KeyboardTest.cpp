// The screen by keyboard: the header's tab stops and Enter, the lookup key,
// the command shortcuts, the pages by Ctrl+Tab; and what the screen tells
// its host to show: the status cells' tool tips, the year's total, the words
// of the type lookup.
#include <algorithm>

#include "platform/data/ClientDataSet.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"
#include "platform/ui/StdCtrls.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

// One row for each list: the fourth field, "C" or "D", matches the list the row is served to, and
// the last field is the table key "00001" that the header tests end up with.
const std::vector<TipoOperRow> kCompoe = {{"01", "VENDA MERCADORIA", "S", "C", "00001"}};
const std::vector<TipoOperRow> kDeduz = {{"02", "DEVOLUCAO COMPRA", "E", "D", "00001"}};

class ScreenKeyboard : public OperationTypesFixture {
protected:
    std::string FocusedName() const {
        return frm->ActiveControl() ? frm->ActiveControl()->Name() : std::string("(none)");
    }
};

}  // namespace

TEST_F(ScreenKeyboard, TabAndEnterGoFromTheCompanyToTheTableAndOutOfTheHeader) {
    ASSERT_EQ(FocusedName(), "medEmpresa");
    // The name boxes are enabled by the header's state rule but are no stops.
    ASSERT_TRUE(frm->edtNMEmpresa->CanFocus());
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    // The single digit is typed on purpose. Leaving the box on Enter pads it, so the text reads
    // "01" further down, and the company's name arrives from the reply queued just before.
    Type(frm->medEmpresa, "1");
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_EQ(FocusedName(), "medTabelaSN");
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "ACME");

    // Enter in the table leaves the header on the operation-type page: both
    // keys are checked and both lists loaded, as with Tab.
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    // Leaving the header checks the company a second time and the table both on its own exit and
    // with the header, hence one more company reply and two table replies. The list replies are
    // taken in queue order, so the composing rows must be queued before the deducting ones.
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    Server().QueueData("GetTipoOper", TipoOperPacket(kDeduz));
    frm->medTabelaSN->SetText("1");
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_NE(FocusedName(), "edtNmTabelaSN");
    // The test only asks that the focus left the header panel. Which control receives it is left
    // open, and the streamed name tells it on a failure.
    EXPECT_FALSE(frm->panEmpresa->ContainsControl(frm->ActiveControl())) << FocusedName();
    EXPECT_TRUE(Compoe().Active());
    EXPECT_TRUE(Deduz().Active());
    // The streamed part of an expectation is evaluated only when it fails, so the first element is
    // read only when the list has one.
    EXPECT_TRUE(HostErrors().empty()) << HostErrors()[0];

    // Shift+Tab back from the table skips the name boxes too.
    ASSERT_TRUE(Focus(frm->medTabelaSN));
    // Going back also leaves the table box, which checks its key again and needs a reply of its
    // own.
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    ASSERT_TRUE(Press(VK_TAB, ssShift));
    EXPECT_EQ(FocusedName(), "medEmpresa");
}

TEST_F(ScreenKeyboard, F2InTheCompanyOpensItsLookup) {
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}, {"02", "BETA"}}));
    // The pick is queued before the key press because the lookup opens and closes inside Press.
    // The index counts from zero: 1 takes the second row, "02" BETA.
    Host().QueuePick(1);
    ASSERT_TRUE(Press(VK_F2));
    ASSERT_EQ(Host().Picks().size(), 1u);
    EXPECT_EQ(Host().Picks()[0].title, "Empresa");
    EXPECT_EQ(frm->medEmpresa->Text(), "02");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "BETA");
    EXPECT_EQ(frm->medEmpresa->LookupControl(), frm->sbtEmpresa);
    EXPECT_EQ(frm->medTabelaSN->LookupControl(), frm->btnTabelaSN);
}

TEST_F(ScreenKeyboard, EveryCommandHasItsShortcut) {
    // Each menu item is paired with the text of its key. A new command belongs in this table too,
    // since the check for doubled keys sees only the texts listed here.
    const std::pair<TMenuItem*, const char*> cases[] = {
        {frm->mnuIncluir, "Ins"},      {frm->mnuAlterar, "Ctrl+E"},   {frm->mnuExcluir, "Ctrl+D"},
        {frm->mnuVerificar, "F5"},     {frm->mnuConfirmar, "Ctrl+Enter"}, {frm->mnuCancelar, "Ctrl+Z"},
        {frm->mnuCalc, "F9"},          {frm->mnuBloqueio, "Ctrl+B"},  {frm->mnuTipoOper, "Ctrl+1"},
        {frm->mnuRecBruta, "Ctrl+2"},
    };
    std::vector<std::string> seen;
    for (auto [item, text] : cases) {
        EXPECT_EQ(ShortCutToText(item->ShortCut()), text) << item->Name();
        EXPECT_TRUE(item->OnClick) << item->Name() << " runs a command";
        seen.push_back(text);
    }
    // adjacent_find compares neighbours only, so the texts are sorted first to bring equal ones
    // together.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two commands share a key";
    // The commands with nothing behind them are not shown at all.
    for (TMenuItem* item : {frm->mnuAuxiliar, frm->mnuAdicional}) EXPECT_FALSE(item->Visible()) << item->Name();
    for (TControl* button : {frm->sbtAuxiliar, frm->sbtAdicional}) EXPECT_FALSE(button->Visible()) << button->Name();
}

TEST_F(ScreenKeyboard, InsertInsertsInTheGridThatHasTheFocusAndCtrlZAsksBeforeCancelling) {
    OpenMonths({M(Month(2024, 1), "C", 100)});
    // Ins acts on the grid with the focus, so the test stops here if opening the months did not
    // leave it in the months grid.
    ASSERT_EQ(FocusedName(), "dbgReceitaBruta");
    ASSERT_TRUE(Press(VK_INSERT));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(MonthsGrid().SelectedField()->FieldName(), "DTREFRECEITABR");

    // The answer must wait in the host before Ctrl+Z, as the question is asked during the key
    // press. With No the row stays in insert state; the count of one question shows that the key
    // did reach the cancel command.
    Host().QueueAnswer(mrNo);
    ASSERT_TRUE(Press('Z', ssCtrl));
    EXPECT_EQ(Months().State(), dsInsert);
    ASSERT_EQ(Host().Questions().size(), 1u);
    EXPECT_EQ(Host().Questions()[0].text, "Confirma cancelamento?");
}

TEST_F(ScreenKeyboard, CtrlTabSwitchesPagesAndCtrlTwoChoosesTheMonths) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);
    ASSERT_TRUE(Press(VK_TAB, ssCtrl));
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshReceita);
    // The page's menu item is checked along with the switch, although the page was changed by key
    // and not through the menu.
    EXPECT_TRUE(frm->mnuRecBruta->Checked());
    ASSERT_TRUE(Press(VK_TAB, {ssCtrl, ssShift}));
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);
    EXPECT_TRUE(frm->mnuTipoOper->Checked());
    // The steps before have gone back to the first page, so Ctrl+2 has a real change to make here.
    ASSERT_TRUE(Press('2', ssCtrl));
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshReceita);
}

TEST_F(ScreenKeyboard, TheStatusCellsSayWhatTheirPicturesMean) {
    OpenMonths({M(Month(2024, 1), "C"), M(Month(2024, 2), "B"), M(Month(2024, 3), "P"), M(Month(2024, 4), "X")});
    // Columns count from zero. The field name is asserted first, so a moved column fails there and
    // not in the hints. CellHint takes the row and then the column; the fourth row has the status
    // "X", which has no words and gives an empty hint.
    const int status = 5;
    ASSERT_EQ(MonthsGrid().Columns()[status].FieldName(), "IDSTATUSMES");
    EXPECT_EQ(MonthsGrid().CellHint(0, status), "Calculado pelo servidor");
    EXPECT_EQ(MonthsGrid().CellHint(1, status), "Bloqueado");
    EXPECT_EQ(MonthsGrid().CellHint(2, status), "Novo");
    EXPECT_EQ(MonthsGrid().CellHint(3, status), "");
    EXPECT_EQ(MonthsGrid().CellHint(0, 1), "") << "other columns have no tool tip";
}

TEST_F(ScreenKeyboard, TheYearsTotalIsTheStatusTextOfTheMonthsPage) {
    // Both months count in the total, the blocked one too: 1000.5 + 234.25 = 1234.75, shown as
    // 1.234,75 in the Brazilian format.
    MonthRow jan = M(Month(2024, 1), "C");
    jan.receita = 1000.5;
    MonthRow feb = M(Month(2024, 2), "B");
    feb.receita = 234.25;
    // The locale is shared by the whole process, so a local object sets it and its destructor puts
    // "C" back, even when an ASSERT leaves the test early. It is created before the months open,
    // so the total is written under pt_BR.
    struct TPtBr {
        TPtBr() { SetFormatLocale("pt_BR"); }
        ~TPtBr() { SetFormatLocale("C"); }
    } numbers;
    OpenMonths({jan, feb});
    EXPECT_EQ(frm->StatusText(), "Receita bruta do ano 2024: 1.234,75");
    // Back on the operation types there is no total.
    ASSERT_TRUE(Run([this] { frm->mnuTipoOperClick(frm->mnuTipoOper); }));
    EXPECT_EQ(frm->StatusText(), "");
}

TEST_F(ScreenKeyboard, TheTypeLookupShowsEntradaAndSaidaAsTheGridsDo) {
    // The rows go straight into the lookup's data set, without a server call or a dialog. Only
    // DisplayText is translated: the stored values are "S" and "E".
    frm->cdsTipoOper->SetData(PesqTipoOperPacket({{"05", "VENDA", "S"}, {"06", "COMPRA", "E"}}));
    frm->cdsTipoOper->First();
    EXPECT_EQ(frm->cdsTipoOper->FieldByName("IDENTRSAIDOP").DisplayText(), "Saída");
    frm->cdsTipoOper->Next();
    EXPECT_EQ(frm->cdsTipoOper->FieldByName("IDENTRSAIDOP").DisplayText(), "Entrada");
}
