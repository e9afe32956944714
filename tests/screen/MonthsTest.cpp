// The months of a year: loading them into the grid, the month text and its
// reference date, and the month pick list.
#include <gtest/gtest.h>

#include "platform/data/Abort.h"
#include "platform/data/DataError.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Spin.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

// Drives the screen as a user would and compares what it sent, showed and kept. A test queues the
// server's answers first, because the request runs inside the Focus or Run call that triggers it,
// and then reads the recorded calls, the host lines and the dataset. Entering the months grid
// checks the year and loads the months if they are closed or marked stale; success clears the
// reload flag, a refusal or failure keeps it. Typed and picked months become the first day of that
// month in the year shown in spinAno at that moment.
const char* const kMonthNames[12] = {"1 - Janeiro",  "2 - Fevereiro", "3 - Março",     "4 - Abril",
                                     "5 - Maio",     "6 - Junho",     "7 - Julho",     "8 - Agosto",
                                     "9 - Setembro", "10 - Outubro",  "11 - Novembro", "12 - Dezembro"};

class YearLoading : public MonthsFixture {};

TEST_F(YearLoading, LoadsTheYearWithCompanyYearTextAndTableInOrder) {
    // The table is typed as "1" but reaches the server as "00001", so the header has widened it
    // before the months are asked for.
    EnterHeader("01", "1");
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    frm->spinAno->SetText("2024");
    Server().QueueData("GetReceitaBruta",
                       MonthsPacket({Mes(Month(2024, 1)).Status("C"), Mes(Month(2024, 2))}));
    // Drops the calls and host lines of the header and the page change, so the lists below hold
    // the load alone. The answer queued above stays queued.
    ClearCalls();
    ClearHost();

    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));

    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Months().RecordCount(), 2);
    // A successful load clears the flag, which is what keeps the next grid entry from asking
    // again.
    EXPECT_FALSE(frm->BoRecarregaAno());
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(YearLoading, TheYearTextIsSentAsTyped) {
    OpenMonths({}, "2024");
    ASSERT_TRUE(Focus(frm->spinAno));
    frm->spinAno->SetText("2025");
    // The load runs synchronously inside the next Focus call, so its answer has to be waiting
    // before the focus moves.
    Server().QueueData("GetReceitaBruta", MonthsPacket({}));
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaBruta("01", "2025", "00001"))"}));
}

// A year the months' dates cannot hold is refused where it is left: no
// month could be typed in it.
TEST_F(YearLoading, AYearOutside1900To9999IsRefusedInTheYear) {
    OpenMonths({}, "2024");
    ASSERT_TRUE(Focus(frm->spinAno));
    // "20x4" is no number but gets the range message here, while the month setter raises a
    // conversion error for the same text. A refused move leaves the focus in spinAno, so the loop
    // need not enter the year again.
    for (const char* year : {"24", "999", "1899", "0", "20x4"}) {
        SCOPED_TRACE(year);
        frm->spinAno->SetText(year);
        ClearHost();
        EXPECT_FALSE(Focus(frm->dbgReceitaBruta));
        EXPECT_EQ(HostErrors(), (Strings{"Ano deve estar entre 1900 e 9999."}));
        // No answer is queued in this loop; the empty call list shows that the year is checked
        // before a request goes out.
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(FocusedName(), "spinAno");
    }
    // Both limits are accepted, so the range is inclusive. Here the move into the grid succeeds,
    // which is why each turn has to go back to spinAno first.
    for (const char* year : {"1900", "9999"}) {
        SCOPED_TRACE(year);
        ASSERT_TRUE(Focus(frm->spinAno));
        frm->spinAno->SetText(year);
        ClearHost();
        ClearCalls();
        Server().QueueData("GetReceitaBruta", MonthsPacket({}));
        EXPECT_TRUE(Focus(frm->dbgReceitaBruta));
        EXPECT_TRUE(HostErrors().empty());
        EXPECT_EQ(Calls(), (Strings{std::string(R"(GetReceitaBruta("01", ")") + year + R"(", "00001"))"}));
    }
}

TEST_F(YearLoading, EnteringTheYearPanelEmptiesTheGrid) {
    OpenMonths({Mes(Month(2024, 1))});
    ASSERT_TRUE(Focus(frm->spinAno));
    // The dataset is closed, not just emptied, and closing it needs no request. The months of the
    // old year cannot be seen or edited while the year is being changed.
    EXPECT_FALSE(Months().Active());
    EXPECT_EQ(Grid().RowCount(), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(YearLoading, AnEmptyYearIsRefusedWithTheFocusKeptInTheYear) {
    OpenMonths({Mes(Month(2024, 1))});
    ASSERT_TRUE(Focus(frm->spinAno));
    frm->spinAno->SetText("");
    // Starting from true gives the later check its meaning: a refusal that cleared the flag would
    // show up as false.
    ScreenTestAccess::boRecarregaAno(*frm) = true;

    EXPECT_FALSE(Focus(frm->dbgReceitaBruta));

    // An empty year has a message of its own, apart from the range message that "0" or "24" gets.
    EXPECT_EQ(HostErrors(), (Strings{"Ano deve ser informado."}));
    EXPECT_EQ(FocusedName(), "spinAno");
    EXPECT_FALSE(Months().Active());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(frm->BoRecarregaAno()) << "a refused year leaves the flag as it was";
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(YearLoading, AYearWithoutMonthsGivesAnOpenEmptyGrid) {
    OpenMonths({});
    // An answer without rows still opens the dataset: browse state with no records, unlike the
    // closed state left by entering the year.
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(Months().IsEmpty());
    EXPECT_EQ(Grid().RowCount(), 0);
}

TEST_F(YearLoading, EveryPassThroughTheYearPanelReloadsOnce) {
    OpenMonths({Mes(Month(2024, 1))});
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(Focus(frm->spinAno));
        // Two passes make two requests, so one answer is queued for each turn, after the old
        // months are closed and before the grid is entered.
        Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 1))}));
        ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    }
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaBruta("01", "2024", "00001"))", R"(GetReceitaBruta("01", "2024", "00001"))"}));
    // One row after two loads of one row: a reload replaces the rows and does not append to them.
    EXPECT_EQ(Months().RecordCount(), 1);
}

TEST_F(YearLoading, LeavingTheHeaderOnThisPageLoadsAtTheNextGridEntryOnly) {
    OpenMonths({Mes(Month(2024, 1))});
    // Back to the header and straight into the grid: the header is checked
    // and marks the months stale; entering the grid loads them once.
    ASSERT_TRUE(Focus(frm->medEmpresa));
    // The header check can ask for the company and the table more than once on the way to the
    // grid, so two answers wait for each. The filter below then looks at the month loads alone.
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 1)), Mes(Month(2024, 2))}));
    ClearCalls();
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    Strings loads;
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that skips the GetEmpresa and GetTabelaSN calls.
    for (const auto& c : Calls())
        if (c.rfind("GetReceitaBruta(", 0) == 0) loads.push_back(c);
    EXPECT_EQ(loads, (Strings{R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_EQ(Months().RecordCount(), 2);
    EXPECT_FALSE(frm->BoRecarregaAno());

    // Out of the grid and back in without passing the header or the year.
    ClearCalls();
    // The page control lies outside the header and the year panel, so passing through it neither
    // closes the months nor marks them stale.
    ASSERT_TRUE(Focus(frm->pgcPadrao));
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(YearLoading, AFailedLoadKeepsTheFlagSoTheNextEntryTriesAgain) {
    OpenMonths({Mes(Month(2024, 1))});
    ASSERT_TRUE(Focus(frm->spinAno));
    ScreenTestAccess::boRecarregaAno(*frm) = true;
    // A refusal is an answer of the server with its own text, and that text is shown to the user
    // unchanged. FailNext, used further down, stands for a broken connection instead.
    Server().QueueRefusal("GetReceitaBruta", "Tabela bloqueada para consulta.");

    EXPECT_FALSE(Focus(frm->dbgReceitaBruta));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela bloqueada para consulta."}));
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_FALSE(Months().Active());
    EXPECT_TRUE(NoBusyLeft());

    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 1))}));
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta));
    // The refused request was recorded too: one refused and one answered make two.
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_FALSE(frm->BoRecarregaAno());
    EXPECT_EQ(Months().RecordCount(), 1);
}

TEST_F(YearLoading, ABrokenLinkHidesTheAnimationAndPassesTheFailureOn) {
    OpenMonths({});
    ASSERT_TRUE(Focus(frm->spinAno));
    Server().FailNext("GetReceitaBruta", "connection reset");
    EXPECT_FALSE(Focus(frm->dbgReceitaBruta));
    // Only the number of messages is fixed here, not the wording. The point is that the failure is
    // told once and that the hide line still follows the show line.
    EXPECT_EQ(HostErrors().size(), 1u);
    EXPECT_TRUE(NoBusyLeft());
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));
}

TEST_F(YearLoading, RefreshWithAnEmptyYearShowsTheYearMessage) {
    OpenMonths({Mes(Month(2024, 1))});
    frm->spinAno->SetText("");
    // Refresh applies the same year check as entering the grid: it stops before the request and
    // leaves the focus in the year.
    EXPECT_FALSE(Run([this] { frm->sbtVerificarClick(frm->sbtVerificar); }));
    EXPECT_EQ(HostErrors(), (Strings{"Ano deve ser informado."}));
    EXPECT_EQ(FocusedName(), "spinAno");
    EXPECT_TRUE(Calls().empty());
}

// ------------------------------------------------------------------ month text

class MonthReference : public MonthsFixture {};

TEST_F(MonthReference, NomeMessGivesTheCatalogueTextOfTheMonth) {
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(frm->NomeMess(TDateTime::Encode(2023, m, 1)), kMonthNames[m - 1]);
        // Day 28 exists in each month, so the date is valid for m from 1 to 12. Both lines must
        // give the same text: for m = 2, 2023-02-01 and 2024-02-28 15:30 both give "2 -
        // Fevereiro", so year, day and time play no part.
        EXPECT_EQ(frm->NomeMess(TDateTime::Encode(2024, m, 28, 15, 30)), kMonthNames[m - 1]);
    }
}

TEST_F(MonthReference, TheCellShowsTheMonthTextForDisplayAndEditing) {
    // The 17th is used on purpose: a stored date that is not the first of its month still shows
    // the month's text.
    OpenMonths({Mes(TDateTime::Encode(2024, 5, 17))});
    TField& month = F("DTREFRECEITABR");
    EXPECT_EQ(month.DisplayText(), "5 - Maio");
    EXPECT_EQ(month.Text(), "5 - Maio");
    EXPECT_EQ(Grid().CellText(0, 0), "5 - Maio");
}

TEST_F(MonthReference, ANullMonthShowsAnEmptyCell) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    EXPECT_EQ(F("DTREFRECEITABR").DisplayText(), "");
    EXPECT_EQ(F("DTREFRECEITABR").Text(), "");
}

// A row of the text table. The expected month serves as index month - 1 into kMonthNames, so 0 has
// to be branched off before that lookup.
struct MonthTextCase {
    const char* text;
    int month;  // 0: not recognised
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MonthTextCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MonthTextCase& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.month; }

// TEST_P needs a fixture that also supplies GetParam; the second base adds it to the screen
// helpers of MonthsFixture.
class MonthTexts : public MonthsFixture, public ::testing::WithParamInterface<MonthTextCase> {};

TEST_P(MonthTexts, SetTextReadsTheMonthExactly) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    const MonthTextCase c = GetParam();
    TField& field = F("DTREFRECEITABR");
    // The setter must return normally for unrecognised texts as well. The field of the new row
    // starts out null, so a null field afterwards means that nothing was written.
    ASSERT_TRUE(Run([&] { frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, c.text); }));
    if (c.month == 0) {
        EXPECT_TRUE(field.IsNull()) << "\"" << c.text << "\" matched a month";
    } else {
        ASSERT_FALSE(field.IsNull()) << "\"" << c.text << "\" matched no month";
        EXPECT_EQ(field.AsDateTime(), Month(2024, c.month)) << c.text;
        EXPECT_EQ(field.DisplayText(), kMonthNames[c.month - 1]);
    }
}

// A text counts only if it equals the bare number or the full catalogue text. "1" gives January
// although "10", "11" and "12" begin with it, and "03", a space on either side, another case or a
// missing cedilla match nothing.
INSTANTIATE_TEST_SUITE_P(Months, MonthTexts,
                         ::testing::Values(MonthTextCase{"3", 3}, MonthTextCase{"3 - Março", 3}, MonthTextCase{"1", 1},
                                           MonthTextCase{"1 - Janeiro", 1}, MonthTextCase{"10", 10},
                                           MonthTextCase{"11", 11}, MonthTextCase{"12", 12},
                                           MonthTextCase{"12 - Dezembro", 12}, MonthTextCase{"13", 0},
                                           MonthTextCase{"03", 0}, MonthTextCase{"Março", 0},
                                           MonthTextCase{" 3", 0}, MonthTextCase{"3 ", 0},
                                           MonthTextCase{"3 - março", 0}, MonthTextCase{"3 - Marco", 0},
                                           MonthTextCase{"0", 0}, MonthTextCase{"", 0}, MonthTextCase{"  ", 0}));

TEST_F(MonthReference, AnUnrecognisedTextKeepsAMonthAlreadySet) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    TField& field = F("DTREFRECEITABR");
    ASSERT_TRUE(Run([&] { frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, "4"); }));
    // None of these matches, "Abril" included because it lacks the number. The setter then leaves
    // the field alone rather than clearing it, so 2024-04-01 stays.
    for (const char* text : {"13", "", "Abril"}) {
        ASSERT_TRUE(Run([&] { frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, text); }));
        EXPECT_EQ(field.AsDateTime(), Month(2024, 4)) << text;
    }
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(MonthReference, TheYearIsTheYearShownAtTheMomentOfTheMonth) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    TField& field = F("DTREFRECEITABR");
    // The year is changed after the row was inserted and the months were loaded as a different
    // year; the setter still takes 2019, so it reads the control when it is called.
    frm->spinAno->SetText("2019");
    ASSERT_TRUE(Run([&] { frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, "7"); }));
    EXPECT_EQ(field.AsDateTime(), Month(2019, 7));
    EXPECT_EQ(field.AsDateTime().Hour(), 0);
}

TEST_F(MonthReference, AnUnreadableYearRaisesTheConversionErrorAndKeepsTheField) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    TField& field = F("DTREFRECEITABR");
    ASSERT_TRUE(Run([&] { frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, "2"); }));
    frm->spinAno->SetText("20x4");
    // Called outside Run, which reports a failure as false, so that the exception itself reaches
    // EXPECT_THROW. The year is converted before the field is written, hence February stays.
    EXPECT_THROW(frm->cdsReceitaBrutaDTREFRECEITABRSetText(field, "8"), EConvertError);
    EXPECT_EQ(field.AsDateTime(), Month(2024, 2));
}

TEST_F(MonthReference, TypingAMonthNumberInTheCellGivesThatMonth) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("1"));
    // Leaving the month column writes the typed text to the field and then asks the server for
    // these two things, so both answers must be ready before SelectColumn.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    ASSERT_TRUE(SelectColumn(1));
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 1));
    EXPECT_EQ(Grid().CellText(Grid().Row(), 0), "1 - Janeiro");
}

// ------------------------------------------------------------------ pick list

class PickList : public MonthsFixture {};

TEST_F(PickList, HoldsTheTwelveMonthsInOrderOnJanuary) {
    TClientDataSet& list = *frm->cdsPesqMes;
    ASSERT_EQ(list.State(), dsBrowse);
    ASSERT_EQ(list.RecordCount(), 12);
    // Checked before the loop, because SetRecNo moves the cursor. Record numbers start at 1 and
    // match the month numbers.
    EXPECT_EQ(list.RecNo(), 1);
    for (int i = 1; i <= 12; ++i) {
        list.SetRecNo(i);
        EXPECT_EQ(list.FieldByName("CDMES").AsInteger(), i);
        EXPECT_EQ(list.FieldByName("MES").AsString(), kMonthNames[i - 1]);
    }
}

TEST_F(PickList, BuildingItAgainGivesTheSameTwelveRows) {
    ASSERT_TRUE(Run([this] { frm->PreenchePickList(); }));
    // Twelve and not 24: building the list again empties it first.
    EXPECT_EQ(frm->cdsPesqMes->RecordCount(), 12);
    EXPECT_EQ(frm->cdsPesqMes->RecNo(), 1);
}

TEST_F(PickList, TheButtonOpensTheListOnJanuaryTitledMes) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());
    // June is made current beforehand, so record 1 at the end shows that the opening of the list
    // moved the cursor to January.
    frm->cdsPesqMes->SetRecNo(6);
    Host().QueuePickNone();

    ASSERT_TRUE(Run([this] { Grid().ClickEditButton(); }));

    ASSERT_EQ(Host().Picks().size(), 1u);
    EXPECT_EQ(Host().Picks()[0].title, "Mês");
    EXPECT_EQ(Host().Picks()[0].rowCount, 12);
    // Cancelling puts the list back where the dialog found it: on January.
    EXPECT_EQ(frm->cdsPesqMes->RecNo(), 1);
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    EXPECT_EQ(Months().State(), dsInsert);
}

TEST_F(PickList, PickingDecemberSetsTheFirstOfDecemberOfTheYear) {
    OpenMonths({}, "2025");
    ASSERT_TRUE(Incluir());
    Host().QueuePickWhere("MES", "12 - Dezembro");
    ASSERT_TRUE(Run([this] { Grid().ClickEditButton(); }));
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2025, 12));
    EXPECT_TRUE(Calls().empty()) << "the month is tested only when the column is left or the row posted";
}

TEST_F(PickList, ACancelledPickLeavesABrowsedRowInBrowseState) {
    OpenMonths({Mes(Month(2024, 3)).Manual("M")});
    Host().QueuePickNone();
    ASSERT_TRUE(Run([this] { frm->dbgReceitaBrutaEditButtonClick(frm->dbgReceitaBruta); }));
    EXPECT_EQ(Months().State(), dsBrowse);
    // A cancelled pick stops before the row is put into edit state; otherwise a GetSaldoNegativo
    // call would appear here.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PickList, APickOnABrowsedRowGoesThroughTheEditGuard) {
    OpenMonths({Mes(Month(2024, 3)).Status("B"), Mes(Month(2024, 4))});
    // Blocked: the edit is refused silently and the month stays.
    Host().QueuePickWhere("MES", "5 - Maio");
    // Run gives false although no message is shown: the refusal is a silent abort.
    EXPECT_FALSE(Run([this] { frm->dbgReceitaBrutaEditButtonClick(frm->dbgReceitaBruta); }));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 3));
    EXPECT_TRUE(HostErrors().empty());

    // Not blocked: the row goes into edit state (carried balance fetched).
    Months().Next();
    Host().QueuePickWhere("MES", "5 - Maio");
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(Run([this] { frm->dbgReceitaBrutaEditButtonClick(frm->dbgReceitaBruta); }));
    EXPECT_EQ(Months().State(), dsEdit);
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), Month(2024, 5));
    // The balance is asked for April, the month the row had when editing began, and not for the
    // picked May. The edit therefore starts before the new month is written.
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-04-01, "00001"))"}));
}

}  // namespace
