// Entering a month: the new-row defaults, the month test against the server,
// the gross revenue arithmetic, the empty-amount test and the grid's column,
// key and exit rules.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/data/Abort.h"
#include "platform/ui/Types.h"
#include "tests/platform/data/FormatGuard.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

class MonthEntry : public MonthsFixture {};

TEST_F(MonthEntry, ANewRowGetsItsDefaultsAndTheCursorOnTheMonth) {
    OpenMonths({Mes(Month(2024, 1))});
    // The cursor is first moved away from the month, so that finding it at column 0 later is the
    // work of the insert.
    ASSERT_TRUE(SelectColumn(2));
    ASSERT_TRUE(Incluir());

    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(Text("IDSTATUSMES"), "P");
    EXPECT_EQ(Text("IDINFMANUAL"), "M");
    EXPECT_EQ(Text("CDEMPRESA"), "01");
    EXPECT_EQ(Text("CDSIMPLESNACIONAL"), "00001");
    // The amounts must hold a real 0 and not null: a cleared amount is refused when the cursor
    // leaves its column, so a row with null amounts could not be tabbed through.
    for (const char* amount : {"VRRECEITABR", "VRSALDONEGMES", "VRSALDOCOMPOE", "VRSALDODEDUZ"}) {
        EXPECT_FALSE(F(amount).IsNull()) << amount;
        EXPECT_EQ(Amount(amount), 0.0) << amount;
    }
    // The month is the one field without a default. It has to be typed, and the checks with the
    // server wait until then.
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(Grid().EditorMode());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthEntry, ABalanceCarriedIntoAnEarlierRowDoesNotReachANewOne) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 120.0));
    ASSERT_EQ(frm->VrSaldoNegAnterior(), 120.0);
    // Cancelling leaves 120 behind from the dropped row. The new row has to start from 0, or its
    // first amount would be reduced by a balance that belongs to another month.
    ASSERT_TRUE(Run([this] { Months().Cancel(); }));

    ASSERT_TRUE(Incluir());
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 0.0);
    EXPECT_EQ(Amount("VRRECEITABR"), 0.0);
}

// The rule under test is compoe - (deduz + carried). A positive result is the total and the
// negative balance is 0; a negative one gives a total of 0 and its size as the negative balance.
// So 100 - (300 + 50) = -250 gives 0 and 250.
struct ArithmeticCase {
    double compoe, deduz, carried, total, negative;
};

// GoogleTest finds this function by its name and argument type and uses it to print a failing
// case. It has to stay in the namespace of the struct.
void PrintTo(const ArithmeticCase& c, std::ostream* os) {
    *os << "C " << c.compoe << ", D " << c.deduz << ", N " << c.carried << " -> " << c.total << " / " << c.negative;
}

// The fixture is already a test class, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second test base.
class Arithmetic : public MonthsFixture, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(Arithmetic, TypedAmountsGiveTheTotalAndTheNegativeBalanceAtOnce) {
    const ArithmeticCase c = GetParam();
    OpenMonths({});
    // A case without a balance sends an empty reply, not a zero, as the server does when nothing
    // is carried. Both must end as 0 on the screen.
    ASSERT_TRUE(NewMonth("3", c.carried > 0 ? std::optional<double>(c.carried) : std::nullopt));
    ASSERT_EQ(frm->VrSaldoNegAnterior(), c.carried);

    // to_string of a double would write 1000.000000, more decimals than the cell takes. The cast
    // gives "1000", so the cases must use whole amounts.
    ASSERT_TRUE(TypeCell(std::to_string(static_cast<long long>(c.compoe))));
    ASSERT_TRUE(SelectColumn(2));
    ASSERT_TRUE(TypeCell(std::to_string(static_cast<long long>(c.deduz))));
    // Moving on to column 3 ends the entry in the deduct cell, so both amounts are in their fields
    // before the checks.
    ASSERT_TRUE(SelectColumn(3));

    EXPECT_EQ(Amount("VRSALDOCOMPOE"), c.compoe);
    EXPECT_EQ(Amount("VRSALDODEDUZ"), c.deduz);
    EXPECT_EQ(Amount("VRRECEITABR"), c.total);
    EXPECT_EQ(Amount("VRSALDONEGMES"), c.negative);
    // -0.0 compares equal to 0.0, so the check above would let it through. The sign is tested
    // apart, as a negative zero could show up as "-0" in the cell.
    EXPECT_FALSE(std::signbit(Amount("VRSALDONEGMES"))) << "no negative zero";
    EXPECT_TRUE(HostErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Months, Arithmetic,
                         ::testing::Values(ArithmeticCase{1000, 300, 200, 500, 0}, ArithmeticCase{100, 300, 50, 0, 250},
                                           ArithmeticCase{300, 300, 0, 0, 0}, ArithmeticCase{0, 0, 120, 0, 120}));

TEST_F(MonthEntry, EachValidateEventReadsTheNewValueOfItsOwnField) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 200.0));

    // Only the deduct amount is set so far: 0 - (300 + 200) = -500, hence 0 and 500. The next
    // steps give 1000 - 500 = 500 and 1000 - (900 + 200) = -100; a handler that read the old value
    // of its own field would lag one step behind.
    ASSERT_TRUE(Run([this] { F("VRSALDODEDUZ").SetAsFloat(300); }));
    EXPECT_EQ(Amount("VRRECEITABR"), 0.0);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 500.0);

    // With the old compose amount (0) this would stay 0 / 500.
    ASSERT_TRUE(Run([this] { F("VRSALDOCOMPOE").SetAsFloat(1000); }));
    EXPECT_EQ(Amount("VRRECEITABR"), 500.0);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 0.0);

    // With the old deduct amount (300) this would stay 500 / 0.
    ASSERT_TRUE(Run([this] { F("VRSALDODEDUZ").SetAsFloat(900); }));
    EXPECT_EQ(Amount("VRRECEITABR"), 0.0);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 100.0);
}

TEST_F(MonthEntry, AnEmptyAmountCountsAsZero) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 10.0));
    // Clearing through the field is allowed, unlike leaving an empty cell in the grid. The null is
    // then counted as 0: 50 - (0 + 10) = 40.
    ASSERT_TRUE(Run([this] { F("VRSALDODEDUZ").Clear(); }));
    ASSERT_TRUE(Run([this] { F("VRSALDOCOMPOE").SetAsFloat(50); }));
    EXPECT_EQ(Amount("VRRECEITABR"), 40.0);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 0.0);
}

// ------------------------------------------------------------------ month test

TEST_F(MonthEntry, TheMonthTestAsksTheCarriedBalanceAndWhetherTheMonthExists) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 75.5));
    // The balance is asked first and the existence of the month second, each with its own pair of
    // busy lines. A test that queues replies for a typed month has to serve both calls.
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-03-01, "00001"))",
                                R"(GetVdReceitaBruta("01", 2024-03-01, "00001"))"}));
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide", "busy: show kind 6", "busy: hide"}));
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 75.5);
    EXPECT_EQ(Grid().SelectedIndex(), 1);
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(MonthEntry, NothingCarriedGivesZero) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    // Set after the insert, since the insert itself resets the balance. The 33 makes it visible
    // that the empty reply writes a 0 and does not just leave the field alone.
    ScreenTestAccess::vrSaldoNegAnterior(*frm) = 33;
    ASSERT_TRUE(TypeCell("4"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    ASSERT_TRUE(SelectColumn(1));
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
}

TEST_F(MonthEntry, LeavingAnEmptyMonthShowsNothingAndPostingItAsksForTheMonth) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    // Leaving the column with no month is tolerated, so the user can move about in a new row. The
    // post is strict: it refuses the row, brings the cursor back from column 1 to 0, and does so
    // before any server call.
    ASSERT_TRUE(SelectColumn(1));
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Grid().SelectedIndex(), 1);

    EXPECT_FALSE(Confirmar());
    EXPECT_EQ(HostErrors(), (Strings{"Mês deve ser informado."}));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthEntry, AnUnrecognisedMonthIsRefusedWithTheCursorKeptOnIt) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    // The text as it stands in the cell editor, not yet committed.
    ASSERT_TRUE(TypeCell("13"));
    // The text is set in the editor directly, so Vd_Mes meets "13" whatever the typing has left
    // there. The month is refused on the screen itself: the field stays null and no server call is
    // made.
    ASSERT_TRUE(Run([this] { Grid().InplaceEditor()->SetText("13"); }));
    EXPECT_FALSE(Run([this] { frm->Vd_Mes(false); }));
    EXPECT_EQ(HostErrors(), (Strings{"Informe um mês válido."}));
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthEntry, AMonthTheServerHoldsIsRefusedAndStaysInTheRow) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("3"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(50.0));
    // One returned row is enough to mean that the month exists. The column change fails, but the
    // typed date stays in the row for the user to correct, and the row stays in insert state.
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({Mes(Month(2024, 3)).Status("C")}));

    EXPECT_FALSE(SelectColumn(1));

    EXPECT_EQ(HostErrors(), (Strings{"Mês já cadastrado para o ano informado."}));
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 3));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthEntry, AServerFailureInTheMonthTestKeepsTheCarriedBalance) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    // A value that no reply supplies. It must survive the refusal, so the balance may be written
    // only after a good reply. The call list also shows that the existence test is skipped once
    // the first query has failed.
    ScreenTestAccess::vrSaldoNegAnterior(*frm) = 7;
    ASSERT_TRUE(TypeCell("6"));
    Server().QueueRefusal("GetSaldoNegativo", "Falha ao consultar o saldo.");

    EXPECT_FALSE(SelectColumn(1));

    EXPECT_EQ(HostErrors(), (Strings{"Falha ao consultar o saldo."}));
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 7.0);
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(NoBusyLeft());
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-06-01, "00001"))"}));
}

// ------------------------------------------------------------------ empty amounts

TEST_F(MonthEntry, ClearingTheComposeAmountKeepsTheCursorThere) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_EQ(Grid().SelectedIndex(), 1);
    // Delete empties the cell, which is not the same as 0. The test runs on leaving the column, so
    // the fault shows at SelectColumn and not at the key press.
    ASSERT_TRUE(Press(VK_DELETE));

    EXPECT_FALSE(SelectColumn(2));
    EXPECT_EQ(HostErrors(), (Strings{"Compõe receita deve ser maior ou igual a zero."}));
    EXPECT_EQ(Grid().SelectedIndex(), 1);
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
}

TEST_F(MonthEntry, ClearingTheDeductAmountKeepsTheCursorThere) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(SelectColumn(2));
    ASSERT_TRUE(Press(VK_DELETE));

    // Here the cursor would go on to a computed column. The test belongs to the column being left,
    // so it applies whatever the target is.
    EXPECT_FALSE(SelectColumn(3));
    EXPECT_EQ(HostErrors(), (Strings{"Deduz receita deve ser maior ou igual a zero."}));
    EXPECT_EQ(Grid().SelectedIndex(), 2);
}

TEST_F(MonthEntry, TheEmptyAmountTestAppliesToAnEditedRowToo) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    ASSERT_TRUE(SelectColumn(1));
    // Typing opens the row for editing, and that fetches the carried balance. Without this reply
    // the row would not have what it needs to reach edit state.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(TypeCell("5")) << "typing into a browsed row puts it into edit state";
    ASSERT_EQ(Months().State(), dsEdit);
    ASSERT_TRUE(Press(VK_BACK));
    // The cursor goes to the left this time. The test must hold for both directions, not only for
    // tabbing forward.
    EXPECT_FALSE(SelectColumn(0));
    EXPECT_EQ(HostErrors(), (Strings{"Compõe receita deve ser maior ou igual a zero."}));
    EXPECT_EQ(Grid().SelectedIndex(), 1);
}

TEST_F(MonthEntry, BrowsingPastEmptyLookingCellsTestsNothing) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    // The row is not open, so leaving a column has nothing to check: no message and no call,
    // whatever the cells show.
    for (int col : {1, 2, 0}) ASSERT_TRUE(SelectColumn(col));
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());
}

// ------------------------------------------------------------------ columns and keys

TEST_F(MonthEntry, TheComputedColumnsAreReadOnlyWhileTheCursorStandsInThem) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    EXPECT_TRUE(Grid().Options().Contains(dgEditing));
    // The grid has one editing option for all its columns, so it is switched as the cursor moves.
    // The steps back to columns 2 and 0 matter as much: if the option stayed off, the amounts
    // could no longer be typed.
    for (int col : {3, 4, 5}) {
        ASSERT_TRUE(SelectColumn(col));
        EXPECT_FALSE(Grid().Options().Contains(dgEditing)) << "column " << col;
    }
    ASSERT_TRUE(SelectColumn(2));
    EXPECT_TRUE(Grid().Options().Contains(dgEditing));
    ASSERT_TRUE(SelectColumn(0));
    EXPECT_TRUE(Grid().Options().Contains(dgEditing));
}

TEST_F(MonthEntry, TypingIntoTheTotalCellChangesNothing) {
    OpenMonths({Mes(Month(2024, 2)).Status("C").Receita(10).Compoe(10)});
    ASSERT_TRUE(SelectColumn(3));
    // TypeCell succeeds because the keys are delivered; they just have no effect. The proof is in
    // the state, the unchanged 10 and the empty call list.
    ASSERT_TRUE(TypeCell("99"));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Amount("VRRECEITABR"), 10.0);
    EXPECT_TRUE(Calls().empty());
}

// The key handler takes the key by reference and drops it by setting it to zero. This helper hands
// back what is left: the same key if it was let through, U'\0' if it was dropped. It puts no text
// into the editor.
char32_t KeyPressed(TfrmReceitaBruta& f, char32_t key) {
    f.dbgReceitaBrutaKeyPress(f.dbgReceitaBruta, key);
    return key;
}

TEST_F(MonthEntry, TagOneColumnsTakeOnlyTabAndEnterOutsideInsert) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    // 9 and 13 are Tab and Enter. They must pass even where typing is blocked, or the keyboard
    // could not leave these columns. Column 1 follows as the contrast, where a digit goes through.
    for (int col : {0, 3, 5}) {
        ASSERT_TRUE(SelectColumn(col));
        EXPECT_EQ(KeyPressed(*frm, U'5'), U'\0') << "column " << col;
        EXPECT_EQ(KeyPressed(*frm, U'a'), U'\0') << "column " << col;
        EXPECT_EQ(KeyPressed(*frm, 9), char32_t{9});
        EXPECT_EQ(KeyPressed(*frm, 13), char32_t{13});
    }
    ASSERT_TRUE(SelectColumn(1));
    EXPECT_EQ(KeyPressed(*frm, U'5'), U'5');

    // An existing month cannot be retyped.
    ASSERT_TRUE(SelectColumn(0));
    // The same rule once more by the whole way through the grid: the 7 opens no edit and February
    // stays.
    ASSERT_TRUE(TypeCell("7"));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 2));
}

TEST_F(MonthEntry, TheMonthTakesTypingOnARowBeingInserted) {
    OpenMonths({});
    // The insert state makes the difference: in the same column a digit is dropped on an existing
    // row and accepted here.
    ASSERT_TRUE(Incluir());
    EXPECT_EQ(KeyPressed(*frm, U'5'), U'5');
}

TEST_F(MonthEntry, TheEditorKeepsNumbersWithinTenIntegerAndTwoDecimalDigits) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    // Twelve digits are typed and the last two are dropped. The text after it continues in the
    // same cell: the separator passes, then 1 and 2, and the other two decimals are dropped.
    ASSERT_TRUE(TypeCell("123456789012"));
    ASSERT_NE(Grid().InplaceEditor(), nullptr);
    EXPECT_EQ(Grid().InplaceEditor()->Text(), "1234567890");
    ASSERT_TRUE(TypeCell(".1234"));
    EXPECT_EQ(Grid().InplaceEditor()->Text(), "1234567890.12");
    ASSERT_TRUE(TypeCell("x"));
    EXPECT_EQ(Grid().InplaceEditor()->Text(), "1234567890.12");

    // A selection being replaced counts as gone.
    TInplaceEdit& editor = *Grid().InplaceEditor();
    editor.SetText("1234567890");
    editor.SetSelStart(0);
    // With all ten digits selected the 9 would replace them, so it passes. Without a selection and
    // with the caret at the end it would be the eleventh integer digit, so it is dropped. The text
    // stays at ten digits throughout, as KeyPressed inserts nothing.
    editor.SetSelLength(10);
    EXPECT_EQ(KeyPressed(*frm, U'9'), U'9');
    editor.SetSelLength(0);
    editor.SetSelStart(10);
    EXPECT_EQ(KeyPressed(*frm, U'9'), U'\0');
    // In the C number format of these tests '.' is the decimal separator;
    // ',' groups thousands and counts as no digit.
    EXPECT_EQ(KeyPressed(*frm, U'.'), U'.');
    EXPECT_EQ(KeyPressed(*frm, U','), U',');
    EXPECT_EQ(KeyPressed(*frm, U'x'), U'\0');
}

TEST_F(MonthEntry, CtrlDeleteIsDroppedAndOtherKeysAreNot) {
    OpenMonths({});
    // The handler is called directly with the key by reference; 0 means dropped. Ctrl decides,
    // with or without Shift, and only together with Delete: plain Delete is needed to clear a
    // cell, and Ctrl+Insert passes.
    WORD key = VK_DELETE;
    frm->dbgReceitaBrutaKeyDown(frm->dbgReceitaBruta, key, ssCtrl);
    EXPECT_EQ(key, 0);
    key = VK_DELETE;
    frm->dbgReceitaBrutaKeyDown(frm->dbgReceitaBruta, key, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(key, 0);
    key = VK_DELETE;
    frm->dbgReceitaBrutaKeyDown(frm->dbgReceitaBruta, key, {});
    EXPECT_EQ(key, VK_DELETE);
    key = VK_INSERT;
    frm->dbgReceitaBrutaKeyDown(frm->dbgReceitaBruta, key, ssCtrl);
    EXPECT_EQ(key, VK_INSERT);
}

TEST_F(MonthEntry, CtrlDeleteInTheMonthsGridDeletesNothing) {
    OpenMonths({Mes(Month(2024, 1)), Mes(Month(2024, 2))});
    // The grid's own confirmation is made to say yes, so it cannot be what stops the delete. If
    // the rows are still there, the key itself was dropped.
    Grid().ConfirmDeleteHook = [](TDBGrid&) { return true; };
    ASSERT_TRUE(Press(VK_DELETE, ssCtrl));
    EXPECT_EQ(Months().RecordCount(), 2);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Host().Questions().empty());
}

TEST_F(MonthEntry, CtrlDeleteInTheDeductingGridDeletesNothing) {
    // The composing list is empty and the deducting one has a single row, which must still be
    // there at the end. The calls made by entering the header are cleared before the key press.
    EnterHeader("01", "1", {}, {{"05", "DEVOLUCAO", "E", "D", "00001"}});
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    frm->dbgDeduzRec->ConfirmDeleteHook = [](TDBGrid&) { return true; };
    ClearCalls();
    ASSERT_TRUE(Press(VK_DELETE, ssCtrl));
    EXPECT_EQ(frm->cdsDeduzRec->RecordCount(), 1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthEntry, TabbingOutOfTheGridPostsTheRow) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("100"));
    ClearCalls();
    // The post guard tests the month again and asks for later months; the
    // save follows the post.
    QueuePostGuard(VdReceitaPacket({}));

    // The loop ends as soon as the focus leaves the grid. The limit of five keeps the test from
    // hanging if Tab should go round inside it; the check after the loop then fails.
    for (int i = 0; i < 5 && Focused() == &Grid(); ++i) ASSERT_TRUE(Tab());

    EXPECT_NE(Focused(), &Grid());
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), "SetReceitaBruta(delta(+1 ~0 -0))");
    // No pending change is left, so the row was not only posted to the data set but also taken
    // over as saved.
    EXPECT_EQ(Months().ChangeCount(), 0);
}

TEST_F(MonthEntry, LeavingTheGridWithARowItRefusesKeepsTheFocusOnTheMonth) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(SelectColumn(1));
    // Moving the focus posts the open row, and the post refuses the empty month. The focus change
    // has to fail with it, or the user would stand outside the grid with an unfinished row.
    EXPECT_FALSE(Focus(frm->pgcPadrao));
    EXPECT_EQ(HostErrors(), (Strings{"Mês deve ser informado."}));
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_EQ(Months().State(), dsInsert);
}

TEST_F(MonthEntry, LeavingTheGridWithoutAnOpenRowPostsNothing) {
    OpenMonths({Mes(Month(2024, 1))});
    // The exit posts only a row in edit or insert state. A browsed row must cause no save, else
    // each walk through the page would reach the server.
    ASSERT_TRUE(Focus(frm->pgcPadrao));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Months().State(), dsBrowse);
}

}  // namespace

// ---------------------------------------------------------------- amounts as typed

// In pt_BR the key filter and the reader agree: '.' groups thousands and ','
// is the decimal separator; in C the other way round. A separator out of
// place stays in the cell and is refused with the reader's message: a slip is
// never read as another number.
TEST_F(MonthEntry, AmountsTypedWithTheLocalesSeparatorsReadAsTheyShowOrAreRefused) {
    struct Case {
        const char* locale;
        const char* typed;
        const char* cell;  // what the editor holds after the key filter
        double amount;     // what is stored; -1: refused with a message
    };
    // The cells that differ from the typing follow from the key filter. In pt_BR "1,234.56" gives
    // "1,23.": the comma starts the decimals, 2 and 3 fill them, 4 is dropped, the point passes as
    // a separator, 5 and 6 are dropped. "1.234,56" in C ends as "1.23," in the same way.
    for (const Case& c : {Case{"pt_BR", "1.234,56", "1.234,56", 1234.56}, Case{"pt_BR", "1234,5", "1234,5", 1234.5},
                          Case{"pt_BR", "1234.5", "1234.5", -1}, Case{"pt_BR", "1,234.56", "1,23.", -1},
                          Case{"C", "1,234.56", "1,234.56", 1234.56}, Case{"C", "1.234,56", "1.23,", -1}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // Set before the months open and held for the whole round, so the key filter and the
        // reader work with the same separators.
        hlv::test::FormatGuard locale(c.locale);
        OpenMonths({});
        ASSERT_TRUE(NewMonth("3"));
        ASSERT_TRUE(TypeCell(c.typed));
        ASSERT_NE(Grid().InplaceEditor(), nullptr);
        EXPECT_EQ(Grid().InplaceEditor()->Text(), c.cell);
        if (c.amount >= 0) {
            EXPECT_TRUE(Tab());
            EXPECT_DOUBLE_EQ(Amount("VRSALDOCOMPOE"), c.amount);
            EXPECT_TRUE(HostErrors().empty());
        } else {
            // Tab makes the grid read the cell. The refusal quotes the text as it stands in the
            // cell, not as it was typed, and the stored amount keeps its default 0.
            EXPECT_FALSE(Tab());
            EXPECT_EQ(HostErrors(), (Strings{std::string("'") + c.cell + "' não é um valor numérico válido."}));
            EXPECT_EQ(Amount("VRSALDOCOMPOE"), 0.0) << "nothing else stored in its place";
        }
        // A refused case leaves an open row with an unreadable cell. A new screen gives the next
        // case a fresh start.
        DestroyScreen();
        CreateScreen();
    }
}

TEST_F(MonthEntry, TheAmountsTakeNoMinusSignAndRefuseANegativeValue) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    // The key filter drops the minus and lets the 5 through, so a negative amount cannot come from
    // the keyboard.
    ASSERT_TRUE(TypeCell("-5"));
    EXPECT_EQ(Grid().InplaceEditor()->Text(), "5") << "the minus sign is not typed";
    for (const char* field : {"VRSALDOCOMPOE", "VRSALDODEDUZ"}) {
        SCOPED_TRACE(field);
        // The messages are cleared for each field; otherwise the list for the second field would
        // still hold the first one's.
        ClearHost();
        // Setting the field directly goes around the key filter. The field's own check must refuse
        // the value, with the message kept for that field, and before it is stored.
        EXPECT_FALSE(Run([&] { F(field).SetAsFloat(-5); }));
        EXPECT_EQ(HostErrors(), (Strings{frm->msgPadrao->Msg(field)}));
        EXPECT_EQ(Amount(field), 0.0) << "the negative value is not stored";
    }
}
