// Which commands, pages and header controls are enabled for the list in
// front and its state; the page switches; the grids' enter rules; and the
// re-evaluations after a cancel or a scroll.
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "platform/data/DataSource.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

// Reads the enabled state of the ten menu commands as one map and compares it with the expected
// set after a change of list, state, page or row. CommandsOf takes the map from the form, On
// builds the expected one, and ExpectButtonsFollowMenus ties the toolbar to the menu, so a test
// names its commands once. Lists are filled from queued server packets, then focus, keys and
// clicks drive the screen. The data source of dbnPadrao follows the list in front, which is how
// the tests see whose rule ran last.
const std::vector<TipoOperRow> kCompoe = {{"01", "VENDA MERCADORIA", "S", "C", "00001"}};
// The fourth field matches the "C" or "D" that GetTipoOper is called with, and the last one its
// table argument.
const std::vector<TipoOperRow> kDeduz = {{"02", "DEVOLUCAO COMPRA", "E", "D", "00001"}};

// The commands as a set of the menu items that are on, checked against
// their buttons.
using Commands = std::map<std::string, bool>;

// Lists the commands that are off as well as those that are on, so a comparison with On catches a
// command wrongly left on.
Commands CommandsOf(TfrmReceitaBruta& f) {
    return {{"Incluir", f.mnuIncluir->Enabled()},   {"Alterar", f.mnuAlterar->Enabled()},
            {"Excluir", f.mnuExcluir->Enabled()},   {"Auxiliar", f.mnuAuxiliar->Enabled()},
            {"Verificar", f.mnuVerificar->Enabled()}, {"Confirmar", f.mnuConfirmar->Enabled()},
            {"Cancelar", f.mnuCancelar->Enabled()}, {"Adicional", f.mnuAdicional->Enabled()},
            {"Calc", f.mnuCalc->Enabled()},         {"Bloqueio", f.mnuBloqueio->Enabled()}};
}

// Only the named commands on.
Commands On(std::initializer_list<const char*> names, bool adicional = false) {
    // Map equality compares keys as well as values, so this list must name the same ten commands
    // as CommandsOf; one added there needs its entry here too.
    Commands c = {{"Incluir", false},   {"Alterar", false},  {"Excluir", false},  {"Auxiliar", false},
                  {"Verificar", false}, {"Confirmar", false}, {"Cancelar", false}, {"Adicional", adicional},
                  {"Calc", false},      {"Bloqueio", false}};
    // A misspelt name would add an eleventh key, and the comparison would then fail rather than
    // pass unnoticed.
    for (const char* n : names) c[n] = true;
    return c;
}

// Every toolbar button shows its menu item's state.
void ExpectButtonsFollowMenus(TfrmReceitaBruta& f) {
    // Only agreement is checked here, not which state is right, so it belongs beside a CommandsOf
    // check. If both were wrong in the same way, this alone would pass.
    const std::vector<std::pair<TControl*, TMenuItem*>> pairs = {
        {f.sbtIncluir, f.mnuIncluir},     {f.sbtAlterar, f.mnuAlterar},     {f.sbtExcluir, f.mnuExcluir},
        {f.sbtAuxiliar, f.mnuAuxiliar},   {f.sbtVerificar, f.mnuVerificar}, {f.sbtConfirmar, f.mnuConfirmar},
        {f.sbtCancelar, f.mnuCancelar},   {f.sbtAdicional, f.mnuAdicional}, {f.sbtCalcReceita, f.mnuCalc},
        {f.sbtBlockReceita, f.mnuBloqueio}};
    for (const auto& [button, item] : pairs)
        EXPECT_EQ(button->Enabled(), item->Enabled()) << button->Name() << " / " << item->Name();
}

// Looks at the first column only, and needs a grid that has one. The tests expect the ellipsis
// there while a row is being inserted and not in browse.
bool EllipsisOn(TDBGrid* grid) { return grid->Columns()[0].ButtonStyle() == cbsEllipsis; }

// ---------------------------------------------------------------- operation-type lists

class OperationTypeCommands : public OperationTypesFixture {};

TEST_F(OperationTypeCommands, ClosedListsRightAfterCreationLeaveOnlyTheOtherPageAndTheHeader) {
    EXPECT_FALSE(Compoe().Active());
    EXPECT_EQ(CommandsOf(*frm), On({}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_TRUE(frm->tshReceita->Enabled());
    EXPECT_TRUE(frm->mnuRecBruta->Enabled());
    EXPECT_TRUE(frm->medEmpresa->Enabled());
    EXPECT_TRUE(frm->medTabelaSN->Enabled());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
    EXPECT_EQ(frm->dbtNome->DataSource(), frm->dtsPadrao);
    EXPECT_EQ(frm->dbtNome->DataField(), "NMTIPOOPER");

    // The deducting rule on its closed list.
    ASSERT_TRUE(Run([this] { frm->dtsDeduzRecStateChange(frm->dtsDeduzRec); }));
    EXPECT_EQ(CommandsOf(*frm), On({}));
    ExpectButtonsFollowMenus(*frm);
    // On a closed deducting list the navigator is switched off, while the other page and the
    // header stay usable.
    EXPECT_FALSE(frm->dbnPadrao->Enabled());
    EXPECT_TRUE(frm->tshReceita->Enabled());
    EXPECT_TRUE(frm->medEmpresa->Enabled());
}

TEST_F(OperationTypeCommands, TheComposingListInBrowseAndInsert) {
    OpenLists(kCompoe, kDeduz);
    // Alterar is absent although the list has a row: this page offers no edit in any state.
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Excluir", "Verificar"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_FALSE(EllipsisOn(frm->dbgPadrao));
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
    EXPECT_TRUE(frm->dbnPadrao->Enabled());
    EXPECT_EQ(frm->dbtNome->Caption(), "VENDA MERCADORIA");

    ASSERT_TRUE(Incluir());

    EXPECT_EQ(CommandsOf(*frm), On({"Confirmar", "Cancelar"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_TRUE(EllipsisOn(frm->dbgPadrao));
    EXPECT_FALSE(frm->tshReceita->Enabled());
    EXPECT_FALSE(frm->mnuRecBruta->Enabled());
    // EnabledInParents also counts a disabled parent, so the check holds whether a control is
    // locked itself or through its container. The casts give the braced list a single element
    // type, which the loop needs to deduce it.
    for (TControl* c : {static_cast<TControl*>(frm->medEmpresa), static_cast<TControl*>(frm->medTabelaSN),
                        static_cast<TControl*>(frm->sbtEmpresa), static_cast<TControl*>(frm->btnTabelaSN)})
        EXPECT_FALSE(c->EnabledInParents()) << c->Name();

    // Cancelar asks before it drops the row. The Yes has to be queued first, since the scripted
    // host answers Cancel when nothing is queued.
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Excluir", "Verificar"}));
    EXPECT_FALSE(EllipsisOn(frm->dbgPadrao));
    EXPECT_TRUE(frm->tshReceita->Enabled());
    EXPECT_TRUE(frm->medEmpresa->Enabled());
}

TEST_F(OperationTypeCommands, EnteringTheDeductingGridHandsItTheCommands) {
    // The composing list has a row and the deducting one has none. Losing Excluir and Verificar on
    // entering the second grid therefore shows that the commands now follow that grid's list.
    OpenLists(kCompoe, {});
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));

    // An empty list: only insert (and the navigator, the other page, the header).
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsDeduzRec);
    EXPECT_TRUE(frm->dbnPadrao->Enabled());
    EXPECT_EQ(frm->dbtNome->DataSource(), frm->dtsDeduzRec);
    EXPECT_EQ(frm->dbtNome->DataField(), "NMTIPOOPER");

    ASSERT_TRUE(Incluir());
    EXPECT_EQ(CommandsOf(*frm), On({"Confirmar", "Cancelar"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_TRUE(EllipsisOn(frm->dbgDeduzRec));
    EXPECT_FALSE(EllipsisOn(frm->dbgPadrao));
    EXPECT_FALSE(frm->dbnPadrao->Enabled());
    EXPECT_FALSE(frm->tshReceita->Enabled());
    EXPECT_FALSE(frm->mnuRecBruta->Enabled());
    EXPECT_FALSE(frm->medEmpresa->EnabledInParents());

    // The cancel's re-evaluation brings browse back.
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir"}));
    EXPECT_FALSE(EllipsisOn(frm->dbgDeduzRec));
    EXPECT_TRUE(frm->tshReceita->Enabled());
    EXPECT_TRUE(frm->medEmpresa->EnabledInParents());
}

TEST_F(OperationTypeCommands, TheDeductingListWithRowsAndBackToTheComposingGrid) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Excluir", "Verificar"}));
    ExpectButtonsFollowMenus(*frm);
    // The caption shows the name from the current row of the focused list, so it changes together
    // with the navigator's data source.
    EXPECT_EQ(frm->dbtNome->Caption(), "DEVOLUCAO COMPRA");

    ASSERT_TRUE(Focus(frm->dbgPadrao));
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
    EXPECT_EQ(frm->dbtNome->Caption(), "VENDA MERCADORIA");
}

TEST_F(OperationTypeCommands, EditCalculateAndBlockStayOffOnThisPageInEveryState) {
    // Both lists get a row, so an edit command that is off cannot be put down to an empty list.
    OpenLists(kCompoe, kDeduz);
    auto offHere = [this](const char* when) {
        for (TMenuItem* m : {frm->mnuAlterar, frm->mnuCalc, frm->mnuBloqueio, frm->mnuAuxiliar, frm->mnuAdicional})
            EXPECT_FALSE(m->Enabled()) << m->Name() << " " << when;
        ExpectButtonsFollowMenus(*frm);
    };
    offHere("composing browse");
    ASSERT_TRUE(Incluir());
    offHere("composing insert");
    // The composing insert is cancelled before the focus moves, so the deducting list is first
    // judged in browse.
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    offHere("deducting browse");
    ASSERT_TRUE(Incluir());
    offHere("deducting insert");
}

// ---------------------------------------------------------------- pages and menus

class PageCommands : public OperationTypesFixture {};

TEST_F(PageCommands, TheMenuSwitchesPagesChecksItselfAndRunsThatPageRule) {
    // No list has been opened here: switching pages and moving the navigator must work on closed
    // lists too.
    ASSERT_TRUE(Run([this] { frm->mnuRecBruta->UserClick(); }));
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshReceita);
    EXPECT_TRUE(frm->mnuRecBruta->Checked());
    EXPECT_FALSE(frm->mnuTipoOper->Checked());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsReceitaBruta);
    EXPECT_EQ(frm->dbtNome->DataField(), "DTREFRECEITABR");
    EXPECT_TRUE(frm->tshPadrao->Enabled());

    ASSERT_TRUE(Run([this] { frm->mnuTipoOper->UserClick(); }));
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);
    EXPECT_TRUE(frm->mnuTipoOper->Checked());
    EXPECT_FALSE(frm->mnuRecBruta->Checked());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
    EXPECT_EQ(frm->dbtNome->DataField(), "NMTIPOOPER");
}

TEST_F(PageCommands, TheUsersPageChangeRunsTheSameRule) {
    OpenLists({}, {});
    // The outer check is on Run, the inner one on the page control's own result for the user's
    // change.
    ASSERT_TRUE(Run([this] { EXPECT_TRUE(frm->pgcPadrao->UserSelectPage(frm->tshReceita)); }));
    EXPECT_TRUE(frm->mnuRecBruta->Checked());
    EXPECT_FALSE(frm->mnuTipoOper->Checked());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsReceitaBruta);

    ASSERT_TRUE(Run([this] { EXPECT_TRUE(frm->pgcPadrao->UserSelectPage(frm->tshPadrao)); }));
    EXPECT_TRUE(frm->mnuTipoOper->Checked());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
}

// Code that sets the page this way leaves the menu checks and the navigator on the former page, so
// it has to run the page's rule itself.
TEST_F(PageCommands, SettingThePageFromCodeAloneRunsNoRule) {
    ASSERT_TRUE(Run([this] { frm->pgcPadrao->SetActivePage(frm->tshReceita); }));
    EXPECT_TRUE(frm->mnuTipoOper->Checked()) << "only the menu items and the user's change run the rule";
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao);
}

// ---------------------------------------------------------------- enter rules

class EnterRules : public OperationTypesFixture {};

TEST_F(EnterRules, AStaleOperationTypeGridReloadsThroughTheHeaderExitOnce) {
    OpenLists({}, {});
    // The accessor returns a reference to the form's own flag, so the lists are marked stale
    // without touching the header fields.
    ScreenTestAccess::boRecarregaTipoOper(*frm) = true;
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}}));
    // Replies to the same call are used in the order queued, and the composing list is asked for
    // first. Swapped, the two packets would fill the wrong lists.
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    Server().QueueData("GetTipoOper", TipoOperPacket(kDeduz));

    ASSERT_TRUE(Focus(frm->dbgDeduzRec));

    // The company and the table are checked before either list is loaded. Entering one grid
    // reloads both lists, because a single flag covers them.
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("01"))", R"(GetTabelaSN("01", "00001"))",
                                R"(GetTipoOper("C", "00001"))", R"(GetTipoOper("D", "00001"))"}));
    EXPECT_FALSE(frm->BoRecarregaTipoOper());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsDeduzRec);

    // With the flag cleared, moving to the other grid and back must not reach the server again.
    ClearCalls();
    ASSERT_TRUE(Focus(frm->dbgPadrao));
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(EnterRules, AFailedReloadStopsTheRuleAndKeepsTheFlag) {
    // Right after creation: no company, lists closed.
    ScreenTestAccess::boRecarregaTipoOper(*frm) = true;
    // The handlers are called directly, without moving the focus, so the same checks can run for
    // both grids in one loop.
    const std::vector<std::function<void()>> entries = {[this] { frm->dbgPadraoEnter(frm->dbgPadrao); },
                                                        [this] { frm->dbgDeduzRecEnter(frm->dbgDeduzRec); }};
    for (const auto& enter : entries) {
        ClearHost();
        EXPECT_FALSE(Run(enter));
        EXPECT_EQ(HostErrors(), (Strings{"Empresa deve ser informada."}));
        // The flag survives the error, so the next enter tries the reload again instead of
        // offering commands on a stale list.
        EXPECT_TRUE(frm->BoRecarregaTipoOper());
        EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsPadrao) << "the deducting rule did not run";
    }
    // The missing company stops the reload before the first server call.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(EnterRules, TheMonthsGridLoadsAStaleYearOnceAndThenSetsItsCommands) {
    OpenLists({}, {});
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    frm->spinAno->SetText("2024");
    ScreenTestAccess::boRecarregaAno(*frm) = true;
    Server().QueueData("GetReceitaBruta", MonthsPacket({M(Month(2024, 1), "C")}));
    // Drops the calls made by opening the lists, so what remains was caused by entering the grid.
    ClearCalls();

    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));

    // The year is loaded by one call. Unlike the operation types' reload, it does not look up the
    // company and the table again.
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_FALSE(frm->BoRecarregaAno());
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Alterar", "Excluir", "Verificar", "Calc", "Bloqueio"}));
    ExpectButtonsFollowMenus(*frm);
}

TEST_F(EnterRules, AMissingYearStopsTheMonthsRule) {
    OpenLists({}, {});
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    frm->spinAno->SetText("");
    ScreenTestAccess::boRecarregaAno(*frm) = true;
    // The page switch had already pointed the navigator at the months. Detaching it makes a run of
    // the months rule visible: the rule would attach it again, and a null source at the end proves
    // that it stopped before that.
    frm->dbnPadrao->SetDataSource(nullptr);

    EXPECT_FALSE(Run([this] { frm->dbgReceitaBrutaEnter(frm->dbgReceitaBruta); }));

    EXPECT_EQ(HostErrors(), (Strings{"Ano deve ser informado."}));
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), nullptr) << "the months rule did not run";
    EXPECT_TRUE(Calls().empty());
}

// ---------------------------------------------------------------- months

class MonthCommands : public OperationTypesFixture {};

TEST_F(MonthCommands, AClosedMonthsListLeavesOnlyTheOtherPageTheHeaderAndTheYear) {
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    EXPECT_FALSE(Months().Active());
    EXPECT_EQ(CommandsOf(*frm), On({}));
    ExpectButtonsFollowMenus(*frm);
    // A closed list switches the navigator off. An open year without rows keeps it on, as the next
    // test shows.
    EXPECT_FALSE(frm->dbnPadrao->Enabled());
    EXPECT_TRUE(frm->tshPadrao->Enabled());
    EXPECT_TRUE(frm->mnuTipoOper->Enabled());
    EXPECT_TRUE(frm->medEmpresa->EnabledInParents());
    EXPECT_TRUE(frm->spinAno->EnabledInParents());
}

// With no current row, the commands that act on one are off and only adding a month is left.
TEST_F(MonthCommands, AnEmptyYearInBrowseOffersOnlyInsert) {
    OpenMonths({});
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_TRUE(frm->dbnPadrao->Enabled());
    EXPECT_EQ(frm->dbnPadrao->DataSource(), frm->dtsReceitaBruta);
    EXPECT_TRUE(frm->tshPadrao->Enabled());
    EXPECT_TRUE(frm->medEmpresa->EnabledInParents());
    EXPECT_TRUE(frm->spinAno->EnabledInParents());
}

TEST_F(MonthCommands, ABlockedMonthSwitchesEditDeleteAndCalculateOffAsTheCursorMovesOntoIt) {
    OpenMonths({M(Month(2024, 1), "C"), M(Month(2024, 2), "B")});
    const Commands open = On({"Incluir", "Alterar", "Excluir", "Verificar", "Calc", "Bloqueio"});
    // Edit, delete and calculate depend on the month's status; insert, verify and block do not.
    const Commands blocked = On({"Incluir", "Verificar", "Bloqueio"});
    EXPECT_EQ(CommandsOf(*frm), open);

    ASSERT_TRUE(Press(VK_DOWN));
    // Makes sure that the key really moved the cursor to February before its commands are judged.
    ASSERT_EQ(Value(Months(), "IDSTATUSMES"), "B");
    EXPECT_EQ(CommandsOf(*frm), blocked);
    ExpectButtonsFollowMenus(*frm);

    ASSERT_TRUE(Press(VK_UP));
    EXPECT_EQ(CommandsOf(*frm), open);
    ExpectButtonsFollowMenus(*frm);
}

// The status is compared with its case, so a month marked "b" is treated as open and keeps all its
// commands.
TEST_F(MonthCommands, OnlyAnExactCapitalBBlocks) {
    OpenMonths({M(Month(2024, 1), "b")});
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Alterar", "Excluir", "Verificar", "Calc", "Bloqueio"}));
}

TEST_F(MonthCommands, InsertingAMonthLeavesOnlyConfirmAndCancelAndLocksTheKeys) {
    OpenMonths({M(Month(2024, 1), "C")});
    ASSERT_TRUE(Incluir());
    ASSERT_EQ(Months().State(), dsInsert);

    EXPECT_EQ(CommandsOf(*frm), On({"Confirmar", "Cancelar"}));
    ExpectButtonsFollowMenus(*frm);
    EXPECT_TRUE(EllipsisOn(frm->dbgReceitaBruta));
    EXPECT_FALSE(frm->dbnPadrao->Enabled());
    EXPECT_FALSE(frm->tshPadrao->Enabled());
    EXPECT_FALSE(frm->mnuTipoOper->Enabled());
    EXPECT_FALSE(frm->medEmpresa->EnabledInParents());
    // GetReceitaBruta loads the list by company, year and table, so these keys stay locked while a
    // row of that list is open.
    EXPECT_FALSE(frm->spinAno->EnabledInParents());

    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_FALSE(EllipsisOn(frm->dbgReceitaBruta));
    EXPECT_EQ(CommandsOf(*frm), On({"Incluir", "Alterar", "Excluir", "Verificar", "Calc", "Bloqueio"}));
    EXPECT_TRUE(frm->tshPadrao->Enabled());
    EXPECT_TRUE(frm->spinAno->EnabledInParents());
}

// The months rule writes Auxiliar but not Adicional. It is switched on by hand here because a rule
// that turned it off would otherwise go unnoticed, the item being off already.
TEST_F(MonthCommands, TheAdditionalCommandIsLeftAsTheOtherListsLeftIt) {
    OpenMonths({M(Month(2024, 1))});
    frm->mnuAdicional->SetEnabled(true);
    ASSERT_TRUE(Run([this] { frm->dtsReceitaBrutaStateChange(frm->dtsReceitaBruta); }));
    EXPECT_TRUE(frm->mnuAdicional->Enabled());
    EXPECT_FALSE(frm->mnuAuxiliar->Enabled());
    EXPECT_FALSE(frm->sbtAuxiliar->Enabled());
}

TEST_F(MonthCommands, TheCalculateAndBlockMenuItemsRunTheirButtonsCommands) {
    OpenMonths({M(Month(2024, 3), "C", 100)});
    // Two replies for three calls: the status lookup and the reload return data, while the
    // calculation between them needs no packet.
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({M(Month(2024, 3), "C", 100)}));

    const std::string table = "00001";
    ASSERT_TRUE(Run([this] { frm->mnuCalc->UserClick(); }));
    // The order matters: the status lookup comes before the calculation, and the reload after it
    // brings back the server's figures. The month is sent as its first day, and table is spliced
    // into the raw strings, so the first call reads GetReceitaByStat("01", 2024-03-01, "00001").
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, ")" + table + R"("))",
                                R"(CalculaReceitaBruta("01", 2024-03-01, ")" + table + R"("))",
                                R"(GetReceitaBruta("01", "2024", ")" + table + R"("))"}));

    ClearCalls();
    Server().QueueData("GetReceitaBruta", MonthsPacket({M(Month(2024, 3), "B", 100)}));
    ASSERT_TRUE(Run([this] { frm->mnuBloqueio->UserClick(); }));
    // For a month now at "C" the command sends the new status "B", then reloads the year, so the
    // grid shows the status as the server returns it.
    EXPECT_EQ(Calls(), (Strings{R"(BloqueiaReceita("01", 2024-03-01, "B", ")" + table + R"("))",
                                R"(GetReceitaBruta("01", "2024", ")" + table + R"("))"}));
}

}  // namespace
