// The months through the real grid: month texts recognised or not, the
// month retyped on a new row and refused on an edited one, amounts typed with
// the locale's decimal separator, the new-row defaults after a carried
// balance, the guard fields, and the busy animations of a save or a delete
// with recalculation.
#include <gtest/gtest.h>

#include "platform/data/FormatSettings.h"
#include "platform/ui/Types.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

class MonthsGrid : public MonthsFixture {};

// ------------------------------------------------------------------ month cell

// What the user types in the month cell of a new row, then Tab.
struct UnrecognisedCase {
    const char* typed;
};

void PrintTo(const UnrecognisedCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class UnrecognisedMonth : public MonthsGrid, public ::testing::WithParamInterface<UnrecognisedCase> {};

TEST_P(UnrecognisedMonth, LeavingTheColumnShowsTheMonthMessageAndKeepsTheCursor) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell(GetParam().typed));
    ASSERT_NE(Grid().InplaceEditor(), nullptr);
    ASSERT_EQ(Grid().InplaceEditor()->Text(), GetParam().typed) << "the key filter let the digits through";

    EXPECT_FALSE(Tab());

    EXPECT_EQ(HostErrors(), (Strings{"Informe um mês válido."}));
    EXPECT_EQ(FocusedName(), "dbgReceitaBruta");
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_TRUE(Calls().empty()) << "an unrecognised month is not asked of the server";
    EXPECT_TRUE(NoBusyLeft());
}

INSTANTIATE_TEST_SUITE_P(Months, UnrecognisedMonth,
                         ::testing::Values(UnrecognisedCase{"13"}, UnrecognisedCase{"03"}, UnrecognisedCase{"0"},
                                           UnrecognisedCase{"00"}));

TEST_F(MonthsGrid, AMonthCorrectedAfterTheMessageIsTakenOnTheNextTab) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("13"));
    ASSERT_FALSE(Tab());
    ClearHost();

    ASSERT_TRUE(Run([this] { Grid().InplaceEditor()->SetText(""); }));
    ASSERT_TRUE(TypeCell("3"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(40.0));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    ASSERT_TRUE(Tab());

    EXPECT_TRUE(HostErrors().empty());
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 3));
    EXPECT_EQ(Grid().SelectedIndex(), 1);
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 40.0);
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-03-01, "00001"))",
                                R"(GetVdReceitaBruta("01", 2024-03-01, "00001"))"}));
}

TEST_F(MonthsGrid, ConfirmingARowWhoseMonthCellIsUnrecognisedShowsTheMonthMessage) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("13"));

    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Informe um mês válido."}));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(Grid().SelectedIndex(), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(NoBusyLeft());
}

// The month typed key by key: the key filter lets the digits through and
// drops the rest, so a month text typed in full still gives its month.
struct TypedMonthCase {
    const char* typed;
    int month;
};

void PrintTo(const TypedMonthCase& c, std::ostream* os) { *os << '"' << c.typed << "\" -> " << c.month; }

class TypedMonth : public MonthsGrid, public ::testing::WithParamInterface<TypedMonthCase> {};

TEST_P(TypedMonth, LeavingTheColumnSetsTheFirstDayOfThatMonth) {
    const TypedMonthCase c = GetParam();
    OpenMonths({}, "2024");
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell(c.typed));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));

    ASSERT_TRUE(Tab()) << Host().Log();

    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, c.month));
    EXPECT_EQ(Grid().SelectedIndex(), 1);
    EXPECT_EQ(Grid().CellText(Grid().Row(), 0), frm->NomeMess(Month(2024, c.month)));
    EXPECT_EQ(Calls().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Months, TypedMonth,
                         ::testing::Values(TypedMonthCase{"1", 1}, TypedMonthCase{"3", 3},
                                           TypedMonthCase{"3 - Março", 3}, TypedMonthCase{"10", 10},
                                           TypedMonthCase{"12 - Dezembro", 12}));

// On a new row the month can be typed again after it was tested: the
// editor holds the month text selected whole ("3 - Março", whose "ç" takes
// two bytes), and the digit typed replaces all of it.
TEST_F(MonthsGrid, ANewRowsMonthCanBeRetypedOverItsMonthText) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(SelectColumn(0));
    ASSERT_NE(Grid().InplaceEditor(), nullptr);
    ASSERT_EQ(Grid().InplaceEditor()->Text(), "3 - Março");
    ClearCalls();

    ASSERT_TRUE(TypeCell("4"));
    EXPECT_EQ(Grid().InplaceEditor()->Text(), "4");
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    ASSERT_TRUE(Tab());

    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 4));
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-04-01, "00001"))",
                                R"(GetVdReceitaBruta("01", 2024-04-01, "00001"))"}));
}

// An existing month cannot be retyped in edit state either.
TEST_F(MonthsGrid, TheMonthOfAnEditedRowTakesNoTyping) {
    OpenMonths({Mes(Month(2024, 5)).Compoe(10).Receita(10)});
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(Alterar());
    ASSERT_EQ(Months().State(), dsEdit);
    ASSERT_TRUE(SelectColumn(0));

    ASSERT_TRUE(TypeCell("3"));
    ASSERT_TRUE(SelectColumn(1));

    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 5));
    EXPECT_EQ(Months().State(), dsEdit);
    EXPECT_TRUE(HostErrors().empty());
}

// A month already set keeps its value when the cell is retyped with a text
// that is not a month; only a row without a month is refused.
TEST_F(MonthsGrid, AnUnrecognisedRetypeKeepsTheMonthAlreadySet) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("4"));
    ASSERT_TRUE(SelectColumn(0));
    ClearCalls();
    ASSERT_TRUE(TypeCell("13"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));

    EXPECT_TRUE(Tab());

    EXPECT_TRUE(HostErrors().empty());
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 4));
    EXPECT_EQ(Grid().CellText(Grid().Row(), 0), "4 - Abril");
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-04-01, "00001"))",
                                R"(GetVdReceitaBruta("01", 2024-04-01, "00001"))"}));
}

// ------------------------------------------------------------------ amounts and the locale

struct LocaleCase {
    const char* locale;
    const char* compose;  // typed in the compose cell
    const char* deduct;   // typed in the deduct cell
    const char* total;    // the total cell afterwards
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale << " " << c.compose << " / " << c.deduct; }

class TypedAmounts : public MonthsGrid, public ::testing::WithParamInterface<LocaleCase> {
protected:
    void SetUp() override {
        saved_ = FormatSettings();
        SetFormatLocale(GetParam().locale);
        MonthsGrid::SetUp();
    }
    void TearDown() override {
        MonthsGrid::TearDown();
        SetFormatSettings(saved_);
    }

private:
    TFormatSettings saved_;
};

TEST_P(TypedAmounts, ReachTheFieldsWithTheLocaleDecimalSeparator) {
    const LocaleCase c = GetParam();
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 100.0));
    ASSERT_EQ(Grid().SelectedIndex(), 1);

    ASSERT_TRUE(TypeCell(c.compose));
    ASSERT_EQ(Grid().InplaceEditor()->Text(), c.compose) << "the key filter refused the separator";
    ASSERT_TRUE(Tab());
    ASSERT_TRUE(TypeCell(c.deduct));
    ASSERT_TRUE(Tab());

    EXPECT_TRUE(HostErrors().empty());
    EXPECT_DOUBLE_EQ(Amount("VRSALDOCOMPOE"), 1000.5);
    EXPECT_DOUBLE_EQ(Amount("VRSALDODEDUZ"), 200.25);
    EXPECT_DOUBLE_EQ(Amount("VRRECEITABR"), 700.25);  // 1000.50 - (200.25 + 100)
    EXPECT_EQ(Amount("VRSALDONEGMES"), 0.0);
    EXPECT_EQ(Grid().CellText(Grid().Row(), 3), c.total);

    // The post sends what was typed.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(100.0));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(100.0));
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    ASSERT_TRUE(Confirmar()) << Host().Log();
    EXPECT_DOUBLE_EQ(Amount("VRSALDOCOMPOE"), 1000.5);
    EXPECT_DOUBLE_EQ(Amount("VRRECEITABR"), 700.25);
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
}

INSTANTIATE_TEST_SUITE_P(Months, TypedAmounts,
                         ::testing::Values(LocaleCase{"pt_BR", "1000,50", "200,25", "700,25"},
                                           LocaleCase{"C", "1000.50", "200.25", "700.25"}));

// ------------------------------------------------------------------ new-row defaults

// Zeroing the amounts runs their validate events, which work out the total
// and the negative balance with the carried balance: a balance fetched for
// an earlier row (by the edit guard here) must be gone before that.
TEST_F(MonthsGrid, ABalanceFetchedByTheEditGuardDoesNotReachANewRow) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10).Receita(10)});
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(120.0));
    ASSERT_TRUE(Alterar());
    ASSERT_EQ(frm->VrSaldoNegAnterior(), 120.0);
    ASSERT_TRUE(Run([this] { Months().Cancel(); }));

    ASSERT_TRUE(Incluir());

    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(Amount("VRSALDONEGMES"), 0.0);
    EXPECT_EQ(Amount("VRRECEITABR"), 0.0);
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
    EXPECT_EQ(Grid().CellText(Grid().Row(), 4), "0.00");
}

// ------------------------------------------------------------------ guard fields

TEST_F(MonthsGrid, ARefusedPostLeavesNoRecalculationDue) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ScreenTestAccess::boRecalcula(*frm) = true;  // left by an earlier operation
    EXPECT_FALSE(Confirmar());
    EXPECT_EQ(HostErrors(), (Strings{"Mês deve ser informado."}));
    EXPECT_FALSE(frm->BoRecalcula());
}

TEST_F(MonthsGrid, ADeleteWithoutRecalculationLeavesTheDeletedDateAlone) {
    OpenMonths({Mes(Month(2024, 2)), Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    const TDateTime earlier = Month(2023, 11);
    ScreenTestAccess::dtRefExcluida(*frm) = earlier;

    // No amounts: the standard question only.
    Host().QueueYes();
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(frm->DtRefExcluida(), earlier);

    // Amounts, but no later month on the server.
    ASSERT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 3));
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Host().QueueYes();
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(frm->DtRefExcluida(), earlier);
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_TRUE(CallsFrom("CalculaReceitaBruta").empty());
}

// ------------------------------------------------------------------ animations of a save

TEST_F(MonthsGrid, ASaveWithRecalculationShowsEachAnimationKindInTurnAndHidesEach) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("500"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 4))}));
    Host().QueueYes();
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 3)).Status("C")}));
    ClearHost();

    ASSERT_TRUE(Confirmar());

    const Strings guard = {"busy: show kind 6", "busy: hide"};  // one per guard query
    Strings expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), guard.begin(), guard.end());
    expected.insert(expected.end(),
                    {"busy: show kind 1", "busy: hide",  // SetReceitaBruta
                     "busy: show kind 6", "busy: hide",  // ProxReceitaBruta
                     "busy: show kind 1 \"Processando o cálculo da receita bruta no servidor..\"",
                     "busy: hide",                       // CalculaReceitaBruta
                     "busy: show kind 6", "busy: hide"});  // the reload
    EXPECT_EQ(BusyLines(), expected);
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthsGrid, ADeleteWithRecalculationCalculatesBehindTheCaptionedAnimation) {
    OpenMonths({Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 4))}));
    Host().QueueYes();
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({}));
    ClearHost();

    ASSERT_TRUE(Excluir());

    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide",  // GetReceitaByStat
                                    "busy: show kind 1", "busy: hide",  // SetReceitaBruta
                                    "busy: show kind 6", "busy: hide",  // ProxReceitaBruta
                                    "busy: show kind 1 \"Processando o cálculo da receita bruta no servidor..\"",
                                    "busy: hide",                        // CalculaReceitaBruta
                                    "busy: show kind 6", "busy: hide"}));  // the reload
    EXPECT_EQ(CallsFrom("CalculaReceitaBruta"), (Strings{R"(CalculaReceitaBruta("01", 2024-04-01, "00001"))"}));
}

}  // namespace
