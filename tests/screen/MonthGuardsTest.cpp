// The guards of a month row before edit, post and delete: the blocked month,
// the marks, and the questions that decide a recalculation.
#include <gtest/gtest.h>

#include "platform/hostlib/Messages.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

// Questions are compared as whole strings, so the line break inside the text, \r\n, is part of
// what is tested.
const std::string kExclMes =
    "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n"
    "corrente a ser excluído e irá recalcular a receita. Confirma a operação?";

// The tests steer the guards by the reply to GetReceitaByStat. A reply with rows, as from
// LaterMonths, leads to the recalculation question; an empty one leads to no question on a post
// and to the standard question on a delete. A row without amounts does not send the query.
class MonthGuards : public MonthsFixture {
protected:
    // A later month that the recalculation would unblock.
    static DataPacket LaterMonths() { return VdReceitaPacket({Mes(Month(2024, 4)).Status("B")}); }
    // The standard delete question naming the month it deletes.
    static std::string Excl(const char* month) { return std::string("Confirma exclusão do mês ") + month + "?"; }
};

// ------------------------------------------------------------------ edit guard

TEST_F(MonthGuards, ABlockedMonthCannotBeEditedAndNothingIsShown) {
    // The block is tried by two ways, the data set's Edit and typing into the compose cell. Both
    // must stop in the same guard, silently, and before the carried balance is asked: the call
    // list stays empty.
    OpenMonths({Mes(Month(2024, 3)).Status("B").Receita(10).Compoe(10)});
    EXPECT_FALSE(Run([this] { Months().Edit(); }));
    EXPECT_EQ(Months().State(), dsBrowse);

    ASSERT_TRUE(SelectColumn(1));
    TypeCell("55");
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Amount("VRSALDOCOMPOE"), 10.0);

    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthGuards, TheEditCommandOnABlockedMonthDoesNothing) {
    OpenMonths({Mes(Month(2024, 3)).Status("B")});
    // The result of the command is not checked here. What counts is that the row stays in browse
    // state with no message and no server call.
    Alterar();
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MonthGuards, EditingFetchesTheBalanceCarriedIntoTheMonth) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10)});
    // The balance is fetched while the row goes into edit state, so the reply has to be queued
    // before the command. The month travels as its first day, 2024-03-01.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(321.25));
    ASSERT_TRUE(Alterar());
    EXPECT_EQ(Months().State(), dsEdit);
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 321.25);
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-03-01, "00001"))"}));
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));

    ASSERT_TRUE(Run([this] { Months().Cancel(); }));
    // The second edit starts with 321.25 left from the first. A reply with nothing carried must
    // bring it down to 0 and not leave the old balance in the arithmetic.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(Alterar());
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
}

TEST_F(MonthGuards, AFailedBalanceQueryKeepsTheRowInBrowseState) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10)});
    // The query runs before the state changes, so a refusal leaves nothing to undo: the message is
    // shown and the row was not opened.
    Server().QueueRefusal("GetSaldoNegativo", "Saldo indisponível.");
    EXPECT_FALSE(Alterar());
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(HostErrors(), (Strings{"Saldo indisponível."}));
    EXPECT_TRUE(NoBusyLeft());
}

// ------------------------------------------------------------------ post guard, new month

TEST_F(MonthGuards, ANewMonthWithoutAmountsKeepsItsStatusAndAsksNothing) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ClearCalls();
    ScreenTestAccess::boRecalcula(*frm) = true;  // left by an earlier operation
    // NewMonth has used up its own replies. The post tests the month once more, so a second set is
    // needed.
    QueueMonthTests();

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Text("IDSTATUSMES"), "P");
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_TRUE(Host().Questions().empty());
    // The post repeats the month test, balance and then existence, and asks the balance again
    // before the save. GetReceitaByStat is missing because a row with zero amounts has nothing
    // that later months could depend on. The delta reads inserted, changed, deleted.
    EXPECT_EQ(Calls(), (Strings{R"(GetSaldoNegativo("01", 2024-03-01, "00001"))",
                                R"(GetVdReceitaBruta("01", 2024-03-01, "00001"))",
                                R"(GetSaldoNegativo("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+1 ~0 -0))"}));
}

TEST_F(MonthGuards, ANewMonthWithAmountsAndNoLaterMonthsIsCalculatedWithoutAQuestion) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("500"));
    ClearCalls();
    // An empty reply means that no later month is affected: the row is marked "C" and saved, but
    // there is nothing to ask and no recalculation is requested.
    QueuePostGuard(VdReceitaPacket({}));

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    EXPECT_EQ(Amount("VRRECEITABR"), 500.0);
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_TRUE(Host().Questions().empty());
    const Strings calls = Calls();
    // The size is asserted before the list is indexed. The first three calls are those of the
    // repeated month test; the later-months query must come before the save, as its answer can
    // still stop the post.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3], R"(GetReceitaByStat("01", 2024-03-01, "00001"))");
    EXPECT_EQ(calls[4], "SetReceitaBruta(delta(+1 ~0 -0))");
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthGuards, ACarriedBalanceAloneMakesANewMonthCalculated) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3", 80.0));
    ClearCalls();
    // The post fetches the balance again, so the same 80 is given a second time. With nothing
    // composed or deducted, 0 - (0 + 80) = -80: the total is 0 and the negative balance 80, and
    // that balance alone is enough for the "C" mark.
    QueuePostGuard(VdReceitaPacket({}), 80.0);
    ASSERT_TRUE(Confirmar());
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    EXPECT_EQ(Amount("VRSALDONEGMES"), 80.0);
}

TEST_F(MonthGuards, LaterMonthsAskRecalcMesAndNoKeepsTheRowOpen) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("500"));
    ClearCalls();
    QueuePostGuard(LaterMonths());
    Host().QueueNo();

    // No aborts the post after the row has been marked. The row stays in insert state with its
    // amounts, and the later-months query is the last call, so nothing was saved.
    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(Questions(), (Strings{kRecalcMes}));
    EXPECT_TRUE(HostErrors().empty()) << "No is a silent abort";
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(Text("IDSTATUSMES"), "C") << "the marks of the refused post stay in the row";
    EXPECT_EQ(Amount("VRRECEITABR"), 500.0);
    EXPECT_EQ(Calls().back(), R"(GetReceitaByStat("01", 2024-03-01, "00001"))");
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthGuards, YesPostsSavesAndRecalculatesFromTheMonthTheServerNames) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("500"));
    ClearCalls();
    QueuePostGuard(LaterMonths());
    Host().QueueYes();
    // The start of the recalculation comes from this reply. The later-months reply names April and
    // the posted month is March, yet the calculation has to begin in May, the month given here.
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 5))}));
    Server().QueueData("GetReceitaBruta",
                       MonthsPacket({Mes(Month(2024, 3)).Status("C").Receita(500).Compoe(500)}));

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Questions(), (Strings{kRecalcMes}));
    const Strings calls = Calls();
    // Order matters from the fourth call on: the query that leads to the question, the save, the
    // search for the next month, the calculation on the server, and last the reload of the year,
    // which shows the calculated values. The flag is still true afterwards, so a later operation
    // has to reset it itself.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[3], R"(GetReceitaByStat("01", 2024-03-01, "00001"))");
    EXPECT_EQ(calls[4], "SetReceitaBruta(delta(+1 ~0 -0))");
    EXPECT_EQ(calls[5], R"(ProxReceitaBruta("01", 2024-03-01, "00001"))");
    EXPECT_EQ(calls[6], R"(CalculaReceitaBruta("01", 2024-05-01, "00001"))");
    EXPECT_EQ(calls[7], R"(GetReceitaBruta("01", "2024", "00001"))");
    EXPECT_TRUE(frm->BoRecalcula());
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthGuards, AFailedLaterMonthsQueryCancelsThePost) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    ASSERT_TRUE(TypeCell("500"));
    // Only the month test gets good replies; the query after it is refused. Without its answer the
    // guard cannot tell whether to ask, so the post is cancelled with the row still open.
    QueueMonthTests();
    Server().QueueRefusal("GetReceitaByStat", "Consulta recusada.");

    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Consulta recusada."}));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_TRUE(NoBusyLeft());
    // The calls were not cleared in this test, so the list also holds those of NewMonth. The loop
    // therefore looks only for a save, not for an exact list.
    for (const auto& c : Calls()) EXPECT_EQ(c.find("SetReceitaBruta"), std::string::npos);
}

TEST_F(MonthGuards, AMonthRegisteredMeanwhileIsRefusedAtThePost) {
    OpenMonths({});
    ASSERT_TRUE(NewMonth("3"));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    // The month was free when it was typed and is taken at the post. The existence test must run
    // at both moments, and the cursor goes back to the month column so it can be changed.
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({Mes(Month(2024, 3))}));
    EXPECT_FALSE(Confirmar());
    EXPECT_EQ(HostErrors(), (Strings{"Mês já cadastrado para o ano informado."}));
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(Grid().SelectedIndex(), 0);
}

// ------------------------------------------------------------------ post guard, edited month

TEST_F(MonthGuards, AnEditThatChangesNoAmountMarksNothingAndAsksNothing) {
    OpenMonths({Mes(Month(2024, 3)).Status("P").Receita(500).Compoe(1000).Deduz(300)});
    // With 200 carried the stored total still holds: 1000 - (300 + 200) = 500. Another balance
    // here would change the total and with it the outcome of the test.
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(200.0));
    ASSERT_TRUE(Alterar());
    ClearCalls();

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Text("IDSTATUSMES"), "P");
    EXPECT_EQ(Text("IDINFMANUAL"), "");
    EXPECT_TRUE(Host().Questions().empty());
    EXPECT_TRUE(Calls().empty()) << "nothing changed, so nothing is saved";
}

TEST_F(MonthGuards, AnEditWhoseCarriedBalanceChangedIsMarkedAndAsks) {
    // Stored with 200 carried: 1000 - (300 + 200) = 500. The server now
    // carries 400, so the month's total becomes 300.
    OpenMonths({Mes(Month(2024, 3)).Status("P").Receita(500).Compoe(1000).Deduz(300)});
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(400.0));
    ASSERT_TRUE(Alterar());
    ClearCalls();
    Server().QueueData("GetReceitaByStat", LaterMonths());
    Host().QueueYes();
    // Yes starts the search for the next month, but an empty reply ends it there: the expected
    // calls hold neither a calculation nor a reload.
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({}));

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Amount("VRRECEITABR"), 300.0);
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    EXPECT_EQ(Text("IDINFMANUAL"), "M");
    EXPECT_EQ(Questions(), (Strings{kRecalcMes}));
    EXPECT_TRUE(frm->BoRecalcula());
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~1 -0))",
                                R"(ProxReceitaBruta("01", 2024-03-01, "00001"))"}));
}

TEST_F(MonthGuards, AChangedAmountMarksTheMonth) {
    OpenMonths({Mes(Month(2024, 3)).Status("P").Receita(700).Compoe(1000).Deduz(300)});
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(Alterar());
    // The edit command leaves the cursor in the compose column, and TypeCell writes where the
    // cursor stands. The typed 1200 gives 1200 - 300 = 900.
    ASSERT_EQ(Grid().SelectedIndex(), 1);
    ASSERT_TRUE(TypeCell("1200"));
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    ClearCalls();

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(Amount("VRRECEITABR"), 900.0);
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    EXPECT_EQ(Text("IDINFMANUAL"), "M");
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_TRUE(Host().Questions().empty());
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~1 -0))"}));
}

// ------------------------------------------------------------------ delete guard

TEST_F(MonthGuards, DeletingAMonthWithoutAmountsAsksTheStandardQuestionOnly) {
    // Both months have zero amounts, so the delete asks the server nothing beforehand. The second
    // month is there to show that just one row goes.
    OpenMonths({Mes(Month(2024, 3)), Mes(Month(2024, 4))});
    // Set by hand as if left by an earlier operation. The delete must clear it, or a recalculation
    // would follow that nobody confirmed.
    ScreenTestAccess::boRecalcula(*frm) = true;
    Host().QueueYes();

    ASSERT_TRUE(Excluir());

    EXPECT_EQ(Questions(), (Strings{Excl("03/2024")}));
    EXPECT_EQ(Host().Questions().at(0).defaultAnswer, mrNo) << "a delete defaults to Não";
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_EQ(Calls(), (Strings{"SetReceitaBruta(delta(+0 ~0 -1))"}));
}

TEST_F(MonthGuards, NoToTheStandardQuestionKeepsTheMonth) {
    OpenMonths({Mes(Month(2024, 3))});
    Host().QueueNo();
    // A refused question ends as a silent abort: the command fails, but no message is shown and no
    // delta is sent.
    EXPECT_FALSE(Excluir());
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(MonthGuards, DeletingAMonthWithLaterMonthsAsksExclMesAndRecalculatesFromIt) {
    OpenMonths({Mes(Month(2024, 2)).Status("C").Receita(50).Compoe(50),
                Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    // The months open on the first row, so the cursor is moved to March, the month to be deleted.
    ASSERT_TRUE(Run([this] { Months().Last(); }));
    Server().QueueData("GetReceitaByStat", LaterMonths());
    Host().QueueYes();
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 2)).Status("C")}));

    ASSERT_TRUE(Excluir());

    // The longer question takes the place of the standard one; the user is asked once, not twice.
    EXPECT_EQ(Questions(), (Strings{kExclMes}));
    EXPECT_EQ(Host().Questions().at(0).defaultAnswer, mrNo) << "a delete defaults to Não";
    EXPECT_TRUE(frm->BoRecalcula());
    // Once the row is deleted its date can no longer be read from the data set. The screen keeps
    // it, and the search for the next month starts from it: March is sent, April comes back and is
    // calculated.
    EXPECT_EQ(frm->DtRefExcluida(), Month(2024, 3));
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~0 -1))",
                                R"(ProxReceitaBruta("01", 2024-03-01, "00001"))",
                                R"(CalculaReceitaBruta("01", 2024-04-01, "00001"))",
                                R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(MonthGuards, NoToExclMesKeepsTheMonth) {
    OpenMonths({Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    Server().QueueData("GetReceitaByStat", LaterMonths());
    Host().QueueNo();
    EXPECT_FALSE(Excluir());
    EXPECT_EQ(Questions(), (Strings{kExclMes}));
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_FALSE(frm->BoRecalcula());
    // Only the query was sent. The guard asks before the row is removed, so No leaves both the
    // data set and the server as they were.
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))"}));
}

TEST_F(MonthGuards, DeletingAMonthWithAmountsButNoLaterMonthsAsksTheStandardQuestion) {
    // A negative balance of 20 is the only amount, and it is enough to make the guard look for
    // later months. As none are found, the standard question is asked.
    OpenMonths({Mes(Month(2024, 3)).Status("C").SaldoNeg(20)});
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Host().QueueYes();
    ASSERT_TRUE(Excluir());
    EXPECT_EQ(Questions(), (Strings{Excl("03/2024")}));
    EXPECT_EQ(Host().Questions().at(0).defaultAnswer, mrNo);
    EXPECT_FALSE(frm->BoRecalcula());
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~0 -1))"}));
}

TEST_F(MonthGuards, AFailedLaterMonthsQueryCancelsTheDelete) {
    OpenMonths({Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    // The link fails here, where other tests let the server refuse. The words of the message are
    // not part of the test, only that one error is shown, no question follows and the month stays.
    Server().FailNext("GetReceitaByStat", "link down");
    EXPECT_FALSE(Excluir());
    EXPECT_EQ(HostErrors().size(), 1u);
    EXPECT_EQ(Months().RecordCount(), 1);
    EXPECT_TRUE(Host().Questions().empty());
    EXPECT_TRUE(NoBusyLeft());
}

}  // namespace
