// The toolbar commands and their routes: the composing list through the base
// screen's handlers, the deducting list and the months here, nothing for any
// other focused control; the edit and refresh commands by page.
#include <gtest/gtest.h>

#include "platform/hostlib/Messages.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Spin.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

// Calls the toolbar commands and checks which list each one reaches. Insert, delete, cancel and
// confirm follow the focused control, while edit and refresh follow the open page. The tests open
// lists or months with known rows, place the focus, run a command and then read data set states,
// the focus, the server calls and the questions asked. Answers from the server and from the user
// are queued beforehand, because a command uses them while it is still running.
const std::vector<TipoOperRow> kCompoe = {{"01", "VENDA MERCADORIA", "S", "C", "00001"},
                                          {"03", "VENDA SERVICO", "S", "C", "00001"}};
// The fourth value is the list's kind and the fifth its table, the same pair that GetTipoOper is
// later seen to be called with.
const std::vector<TipoOperRow> kDeduz = {{"02", "DEVOLUCAO COMPRA", "E", "D", "00001"},
                                         {"04", "DEVOLUCAO VENDA", "S", "D", "00001"}};

// The commands' handlers called as the buttons call them, whatever their
// enabled state (a route must hold on its own).
void RunCommand(TfrmReceitaBruta& f, void (TfrmReceitaBruta::*handler)(TObject*), TObject* sender) {
    (f.*handler)(sender);
}

// ---------------------------------------------------------------- no route

class NoRoute : public OperationTypesFixture {};

TEST_F(NoRoute, WithTheFocusInTheYearPanelInsertDeleteAndCancelDoNothingAndConfirmDoesNotPost) {
    // Both lists are opened with two rows each, so a command that went to the wrong one would have
    // something to change.
    OpenLists(kCompoe, kDeduz);
    // The year field lies on the months page, so that page is opened before the focus can go
    // there.
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    ASSERT_TRUE(Focus(frm->spinAno));
    // Drops what the preparation logged, so the empty host log at the end speaks for the four
    // commands alone.
    ClearHost();

    ASSERT_TRUE(Run([this] { RunCommand(*frm, &TfrmReceitaBruta::sbtIncluirClick, frm->sbtIncluir); }));
    ASSERT_TRUE(Run([this] { RunCommand(*frm, &TfrmReceitaBruta::sbtExcluirClick, frm->sbtExcluir); }));
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(Deduz().State(), dsBrowse);
    EXPECT_EQ(Compoe().RecordCount(), 2);
    EXPECT_EQ(Deduz().RecordCount(), 2);
    ASSERT_TRUE(Run([this] { RunCommand(*frm, &TfrmReceitaBruta::sbtCancelarClick, frm->sbtCancelar); }));
    ASSERT_TRUE(Run([this] { RunCommand(*frm, &TfrmReceitaBruta::sbtConfirmarClick, frm->sbtConfirmar); }));
    EXPECT_EQ(FocusedName(), "spinAno");

    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(HostLines().empty()) << "no question, no message";
}

TEST_F(NoRoute, WithTheFocusInTheHeaderNothingHappens) {
    ASSERT_TRUE(Focus(frm->medEmpresa));
    ClearHost();
    // The sender is null for these calls, so the route has to come from the focus and cannot lean
    // on the button that was pressed.
    for (auto command : {&TfrmReceitaBruta::sbtIncluirClick, &TfrmReceitaBruta::sbtExcluirClick,
                         &TfrmReceitaBruta::sbtCancelarClick, &TfrmReceitaBruta::sbtConfirmarClick})
        ASSERT_TRUE(Run([this, command] { RunCommand(*frm, command, nullptr); }));
    // The lists were not opened in this test, so a command must not open one as a side effect
    // either.
    EXPECT_FALSE(Compoe().Active());
    EXPECT_FALSE(Deduz().Active());
    EXPECT_EQ(FocusedName(), "medEmpresa");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(HostLines().empty());
}

// ---------------------------------------------------------------- base route

class BaseRoute : public OperationTypesFixture {};

TEST_F(BaseRoute, TheOperationTypePageItselfIsTheBaseRouteToo) {
    OpenLists(kCompoe, kDeduz);
    // The focus is on the page itself and on neither grid; this has to lead to the composing list
    // just as its grid does.
    ASSERT_TRUE(Focus(frm->tshPadrao));
    ASSERT_EQ(FocusedName(), "tshPadrao");

    ASSERT_TRUE(Run([this] { frm->sbtIncluirClick(frm->sbtIncluir); }));

    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_EQ(Deduz().State(), dsBrowse);
}

TEST_F(BaseRoute, TheComposingGridGoesThroughTheBaseHandlers) {
    OpenLists(kCompoe, kDeduz);
    // Moves the cursor off column 0 first, otherwise the jump to the code column after the insert
    // could not be seen.
    ASSERT_TRUE(Run([this] { frm->dbgPadrao->SetSelectedIndex(1); }));

    ASSERT_TRUE(Incluir());
    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 0) << "the cursor on the new row's code";

    // The answer must be waiting before the command runs, since the question is put and answered
    // inside Cancelar().
    Host().QueueNo();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Compoe().State(), dsInsert);
    // Compared with the form's own message component by key, so the wording can change there
    // without touching this test.
    EXPECT_EQ(Host().Questions().back().text, frm->msgMensagensPadroes->Msg("Canc"));
    EXPECT_EQ(Host().Questions().back().defaultAnswer, mrNo) << "a cancel drops what was typed: Não by default";
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Compoe().State(), dsBrowse);

    Host().QueueNo();
    ASSERT_TRUE(Excluir());
    // The text names the row under the cursor: after the cancelled insert that is 01 again, the
    // first row.
    EXPECT_EQ(Host().Questions().back().text, "Confirma exclusão do tipo de operação 01 - VENDA MERCADORIA?");
    EXPECT_EQ(Host().Questions().back().defaultAnswer, mrNo);
    EXPECT_EQ(Compoe().RecordCount(), 2);
    // Covers the whole sequence: a cancelled insert and a declined delete must leave no trace on
    // the server.
    EXPECT_TRUE(Calls().empty());
}

// ---------------------------------------------------------------- deducting route

class DeductingRoute : public OperationTypesFixture {};

TEST_F(DeductingRoute, InsertPutsTheCursorOnTheNewRowsCodeAndDoesNothingWhileARowIsOpen) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    // Starts on column 2, so that index 0 after the insert is the work of the command.
    ASSERT_TRUE(Run([this] { frm->dbgDeduzRec->SetSelectedIndex(2); }));

    ASSERT_TRUE(Incluir());
    EXPECT_EQ(Deduz().State(), dsInsert);
    EXPECT_EQ(FocusedName(), "dbgDeduzRec");
    EXPECT_EQ(frm->dbgDeduzRec->SelectedIndex(), 0);
    EXPECT_EQ(Compoe().State(), dsBrowse);

    // Calls the handler directly, past the button's state, so the handler itself has to ignore a
    // second insert.
    ASSERT_TRUE(Run([this] { RunCommand(*frm, &TfrmReceitaBruta::sbtIncluirClick, frm->sbtIncluir); }));
    EXPECT_EQ(Deduz().State(), dsInsert);
    // Two stored rows and the open one make 3; a second insert would have shown 4.
    EXPECT_EQ(Deduz().DisplayRowCount(), 3) << "one new row only";
}

TEST_F(DeductingRoute, DeleteAskedNoSendsNothing) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    Host().QueueNo();

    ASSERT_TRUE(Excluir());

    ASSERT_EQ(Host().Questions().size(), 1u);
    EXPECT_EQ(Host().Questions()[0].text, "Confirma exclusão do tipo de operação 02 - DEVOLUCAO COMPRA?");
    EXPECT_EQ(Host().Questions()[0].defaultAnswer, mrNo);
    EXPECT_EQ(Deduz().RecordCount(), 2);
    // A declined delete must not leave a pending change either, because that would travel with the
    // next save.
    EXPECT_EQ(Deduz().ChangeCount(), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DeductingRoute, DeleteAskedYesDeletesSendsAndReevaluatesTheCommands) {
    // With a single row the delete empties the list, which is the case where the enabled states
    // have to change.
    OpenLists(kCompoe, {{"02", "DEVOLUCAO COMPRA", "E", "D", "00001"}});
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(frm->mnuExcluir->Enabled());
    Host().QueueYes();

    ASSERT_TRUE(Excluir());

    // The three numbers count inserted, modified and deleted rows: here just the one deletion,
    // sent at once and not kept for a later confirm.
    EXPECT_EQ(Calls(), (Strings{"SetTipoOper(delta(+0 ~0 -1))"}));
    EXPECT_TRUE(Deduz().IsEmpty());
    // A delete leaves browse state: only the rule run by the command sees the list empty.
    EXPECT_FALSE(frm->mnuExcluir->Enabled());
    EXPECT_FALSE(frm->sbtExcluir->Enabled());
    EXPECT_FALSE(frm->mnuVerificar->Enabled());
    EXPECT_TRUE(frm->mnuIncluir->Enabled());
    // The composing list shares the command but not the route, so its two rows stay.
    EXPECT_EQ(Compoe().RecordCount(), 2);
}

TEST_F(DeductingRoute, CancelAsksAndDropsTheRowOnlyOnYes) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());

    Host().QueueNo();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Deduz().State(), dsInsert);
    EXPECT_EQ(Host().Questions().back().text, frm->msgMensagensPadroes->Msg("Canc"));

    Host().QueueYes();
    // The same row is cancelled twice: No left it open above, and only this Yes takes it away.
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Deduz().State(), dsBrowse);
    EXPECT_EQ(Deduz().RecordCount(), 2);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DeductingRoute, ConfirmCommitsTheTypedCodeThenPosts) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("6"));
    // Makes sure the 6 is still in the cell editor. Had it been committed already, the test would
    // not show that confirm does it.
    ASSERT_TRUE(frm->dbgDeduzRec->EditorMode());
    QueueFreeType({"06", "DEVOLUCAO", "E"});
    QueueFreeType({"06", "DEVOLUCAO", "E"});

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Deduz().State(), dsBrowse);
    ASSERT_EQ(Calls().size(), 5u);
    // The typed 6 has become "06" before the lookup, so the cell pads the code to two digits.
    EXPECT_EQ(Calls()[0], R"(GetPesqTipoOper("", "06", "T", "N", ""))");
    // The save is the fifth and last call, after the checks that use up the queued answers; a save
    // before them could store a code that is not allowed.
    EXPECT_EQ(Calls()[4], "SetTipoOper(delta(+1 ~0 -0))");
    EXPECT_TRUE(Host().Questions().empty()) << "confirm asks nothing";
}

TEST_F(DeductingRoute, ARefusedPostKeepsTheRowOpen) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    // Opens a row and types nothing, so the post fails for the missing code.
    ASSERT_TRUE(Incluir());
    EXPECT_FALSE(Confirmar());
    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação deve ser informado."}));
    // The row stays open, so the user can fill in the code instead of starting over.
    EXPECT_EQ(Deduz().State(), dsInsert);
}

// ---------------------------------------------------------------- refresh

class RefreshCommand : public OperationTypesFixture {};

TEST_F(RefreshCommand, OnTheOperationTypePageItReloadsBothListsComposingFirst) {
    OpenLists(kCompoe, kDeduz);
    // Both lists are read by the same method, so the answers are handed out in call order. One row
    // for the first and none for the second reveal a swap.
    Server().QueueData("GetTipoOper", TipoOperPacket({kCompoe[0]}));
    Server().QueueData("GetTipoOper", TipoOperPacket({}));

    ASSERT_TRUE(Click(frm->sbtVerificar));

    EXPECT_EQ(Calls(), (Strings{R"(GetTipoOper("C", "00001"))", R"(GetTipoOper("D", "00001"))"}));
    EXPECT_EQ(frm->cdsCompoeRec->RecordCount(), 1);
    EXPECT_TRUE(frm->cdsDeduzRec->IsEmpty());
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(RefreshCommand, ARefusedDeleteReloadsTheListAndLeavesNothingToSend) {
    OpenLists(kCompoe, kDeduz);
    Server().QueueRefusal("SetTipoOper", "Falha ao gravar.");
    // This is the answer for the reload after the refusal and holds both rows, as the server
    // deleted nothing.
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    Host().QueueYes();
    ASSERT_FALSE(Click(frm->sbtExcluir));
    EXPECT_EQ(HostErrors(), (Strings{"Falha ao gravar."}));
    // A deletion left pending here would be sent again with the next save, although the list shows
    // the row.
    EXPECT_EQ(frm->cdsCompoeRec->ChangeCount(), 0);
    EXPECT_EQ(frm->cdsCompoeRec->RecordCount(), 2) << "the row the server still holds is back";
    // Only the list whose save failed is read again; the deducting one causes no call.
    EXPECT_EQ(CallsOf("GetTipoOper"), (Strings{R"(GetTipoOper("C", "00001"))"}));
}

TEST_F(RefreshCommand, OnTheMonthsPageItReloadsTheYearWhateverHasTheFocus) {
    OpenMonths({M(Month(2024, 1), "C", 10)});
    // An empty answer makes the reload visible, since the month on show has to disappear.
    Server().QueueData("GetReceitaBruta", MonthsPacket({}));
    ASSERT_TRUE(Run([this] { frm->sbtVerificarClick(frm->sbtVerificar); }));
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_TRUE(Months().IsEmpty());
}

TEST_F(RefreshCommand, OnTheMonthsPageAnEmptyYearIsRefused) {
    OpenMonths({M(Month(2024, 1))});
    frm->spinAno->SetText("");

    // The year is checked before anything is sent: the command fails, the focus goes to the field
    // at fault and the call list stays empty.
    EXPECT_FALSE(Run([this] { frm->sbtVerificarClick(nullptr); }));

    EXPECT_EQ(HostErrors(), (Strings{"Ano deve ser informado."}));
    EXPECT_EQ(FocusedName(), "spinAno");
    EXPECT_TRUE(Calls().empty());
}

// ---------------------------------------------------------------- months route

class MonthsRoute : public OperationTypesFixture {};

TEST_F(MonthsRoute, InsertPutsTheCursorOnTheMonthCellOfANewRow) {
    OpenMonths({M(Month(2024, 1), "C", 10)});
    // Moves to another column first, so the jump to column 0 can be observed.
    ASSERT_TRUE(SelectColumn(frm->dbgReceitaBruta, 2));

    ASSERT_TRUE(Incluir());

    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(MonthsGrid().SelectedIndex(), 0);
    EXPECT_EQ(MonthsGrid().SelectedField()->FieldName(), "DTREFRECEITABR");

    // Insert again while the row is open does nothing.
    ASSERT_TRUE(Incluir());
    // One stored month and one open row; the second insert added none.
    EXPECT_EQ(Months().DisplayRowCount(), 2);
}

TEST_F(MonthsRoute, EditPutsTheCursorOnTheComposeColumnWhateverHasTheFocus) {
    OpenMonths({M(Month(2024, 1), "C", 10)});
    // Editing a month makes the screen ask for the negative balance, so the answer has to be ready
    // before the command.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));

    ASSERT_TRUE(Alterar());

    EXPECT_EQ(Months().State(), dsEdit);
    // Checked by field name, so the test keeps its meaning if the grid's columns are rearranged.
    EXPECT_EQ(MonthsGrid().SelectedField()->FieldName(), "VRSALDOCOMPOE");
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
}

TEST_F(MonthsRoute, EditOfABlockedMonthIsRefusedSilently) {
    OpenMonths({M(Month(2024, 1), "B", 10)});
    EXPECT_FALSE(frm->sbtAlterar->Enabled());
    // Run reports that the command was broken off, while the error list below stays empty: the
    // edit is stopped without a message to the user.
    EXPECT_FALSE(Run([this] { frm->sbtAlterarClick(frm->sbtAlterar); }));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(MonthsRoute, DeletingABlockedMonthIsRefusedWithItsMessage) {
    OpenMonths({M(Month(2024, 1), "B", 10)});
    EXPECT_FALSE(frm->sbtExcluir->Enabled());

    // The command refuses by itself, also when it is reached with its button off.
    EXPECT_FALSE(Run([this] { frm->sbtExcluirClick(frm->sbtExcluir); }));

    EXPECT_EQ(HostErrors(), (Strings{"Operação cancelada! Cálculo da Receita bruta já bloqueada."}));
    EXPECT_EQ(Months().RecordCount(), 1);
    // The block is checked before the confirmation, so the user is not asked about a delete that
    // would be refused anyway.
    EXPECT_TRUE(Host().Questions().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthsRoute, DeletingAMonthGoesThroughItsGuardWithoutAQuestionOfItsOwn) {
    OpenMonths({M(Month(2024, 1), "P"), M(Month(2024, 2), "P")});
    // One answer for one question: a second confirmation by the command itself would break the
    // count below.
    Host().QueueYes();

    ASSERT_TRUE(Excluir());

    // The guard's own confirmation is the only question.
    ASSERT_EQ(Host().Questions().size(), 1u);
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_EQ(Calls(), (Strings{"SetReceitaBruta(delta(+0 ~0 -1))"}));
}

TEST_F(MonthsRoute, DeletingTheLastMonthReevaluatesTheCommands) {
    // Uses a single month, so that the delete leaves the list empty and the commands that need a
    // row must go off.
    OpenMonths({M(Month(2024, 1), "P")});
    Host().QueueYes();
    ASSERT_TRUE(Excluir());
    EXPECT_TRUE(Months().IsEmpty());
    EXPECT_FALSE(frm->mnuExcluir->Enabled());
    EXPECT_FALSE(frm->mnuAlterar->Enabled());
    EXPECT_FALSE(frm->mnuCalc->Enabled());
    EXPECT_FALSE(frm->mnuBloqueio->Enabled());
    EXPECT_TRUE(frm->mnuIncluir->Enabled());
}

TEST_F(MonthsRoute, CancelAsksAndDropsTheNewMonthOnlyOnYes) {
    // Starts without any month, so cancelling has to return to an empty list in browse state and
    // not to a previous row.
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    Host().QueueNo();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Months().State(), dsInsert);
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(Months().IsEmpty());
    // Each cancel asks anew, so the earlier No is not remembered.
    ASSERT_EQ(Host().Questions().size(), 2u);
    EXPECT_EQ(Host().Questions()[0].text, frm->msgMensagensPadroes->Msg("Canc"));
}

TEST_F(MonthsRoute, ConfirmWithoutAnOpenRowDoesNothing) {
    OpenMonths({M(Month(2024, 1), "C", 10)});
    // Runs the handler with no row open: confirm must neither fail nor send an empty change.
    ASSERT_TRUE(Run([this] { frm->sbtConfirmarClick(frm->sbtConfirmar); }));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Months().State(), dsBrowse);
}

}  // namespace
