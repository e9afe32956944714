// Server work on the months: saving after post and delete with the
// recalculation, the calculation command and block / unblock.
#include <gtest/gtest.h>

#include "platform/data/Abort.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

// The question asked before blocking a hand-typed month that has notes. It must match the screen's
// text to the letter, since the tests compare the whole list of questions.
const std::string kRecalculoBloqueio =
    "Atenção! Existem notas lançadas no sistema para este mês. Deseja recalcular?";
// The line the test host records when the calculation's animation is shown with its caption. Tests
// look for it to tell the calculation from a save, which shows kind 1 without a caption.
const char* const kCaption = "busy: show kind 1 \"Processando o cálculo da receita bruta no servidor..\"";

// Helpers that bring a new March 2024 to the point of being posted. They return false when a step
// fails, so a test can assert on the whole preparation.
class Calculation : public MonthsFixture {
protected:
    // Types a new month "3" with a compose amount and queues the guard's
    // answers; `later` is the server's list of the months after it.
    bool TypeNewMonth(const std::string& amount, const DataPacket& later) {
        if (!NewMonth("3") || !TypeCell(amount)) return false;
        // Only queues the server's answers. The guard asks for them when the month is confirmed,
        // so a test can still queue more or clear the records before that.
        QueuePostGuard(later);
        return true;
    }
    // Posts a new month "3" with a compose amount; the guard finds no later
    // month, so nothing is recalculated.
    bool PostNewMonth(const std::string& amount) { return TypeNewMonth(amount, VdReceitaPacket({})) && Confirmar(); }
    // Types a new month "3" of 500 before an existing April, and the user
    // agrees to the recalculation the guard asks about; the test confirms.
    bool TypeNewMonthAndAgreeToRecalculate() {
        // An April in the guard's list is what makes it ask whether to recalculate.
        if (!TypeNewMonth("500", VdReceitaPacket({Mes(Month(2024, 4))}))) return false;
        // The answer waits in the queue until the question comes up during Confirmar.
        Host().QueueYes();
        return true;
    }
};

// ------------------------------------------------------------------ after post

TEST_F(Calculation, APostWithoutRecalculationSavesOnceAndDoesNotReload) {
    OpenMonths({});
    ASSERT_TRUE(PostNewMonth("500"));
    // The delta counts inserted, changed and deleted rows, so this is one new month and nothing
    // else. A deleted month appears as +0 ~0 -1.
    EXPECT_EQ(CallsFrom("SetReceitaBruta"), (Strings{"SetReceitaBruta(delta(+1 ~0 -0))"}));
    // The save being the last call shows that neither a calculation nor a reload followed it.
    EXPECT_EQ(Calls().back(), "SetReceitaBruta(delta(+1 ~0 -0))");
    // No pending change remains, so the next save won't send this month again.
    EXPECT_EQ(Months().ChangeCount(), 0);
    EXPECT_EQ(Amount("VRRECEITABR"), 500.0) << "the grid keeps the values computed locally";
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, TheSaveIsSentBehindTheSavingAnimation) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonth("500", VdReceitaPacket({})));
    // Drops the animation lines recorded while typing, leaving those of the confirmation.
    ClearHost();
    ASSERT_TRUE(Confirmar());
    const Strings busy = BusyLines();
    // Fatal, because the next line counts back from the end and would otherwise index before the
    // start of the list.
    ASSERT_GE(busy.size(), 2u);
    EXPECT_EQ(busy[busy.size() - 2], "busy: show kind 1");
    EXPECT_EQ(busy.back(), "busy: hide");
}

TEST_F(Calculation, NoFollowingMonthMeansNoCalculationAndNoReload) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    // The user agreed to recalculate, but the server names no month to start from.
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({}));
    ClearCalls();

    ASSERT_TRUE(Confirmar());

    const Strings calls = Calls();
    // The guard accounts for the first four calls. The save is then number 5 and the question
    // about the next month number 6, with no calculation or reload after it.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4], "SetReceitaBruta(delta(+1 ~0 -0))");
    EXPECT_EQ(calls[5], R"(ProxReceitaBruta("01", 2024-03-01, "00001"))");
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, TheCalculationAfterAPostIsForTheMonthTheServerNames) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    // The months named here differ on purpose from the guard's April. The calculation must start
    // from the first of them, July, and neither from April nor from the month just posted.
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 7)), Mes(Month(2024, 9))}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 3)).Status("C")}));
    ClearHost();

    ASSERT_TRUE(Confirmar());

    EXPECT_EQ(CallsFrom("CalculaReceitaBruta"), (Strings{R"(CalculaReceitaBruta("01", 2024-07-01, "00001"))"}));
    // After a calculation the year is read again, because the server has changed rows that the
    // grid still shows with their old values.
    EXPECT_EQ(Calls().back(), R"(GetReceitaBruta("01", "2024", "00001"))");
    const Strings busy = BusyLines();
    EXPECT_NE(std::find(busy.begin(), busy.end(), kCaption), busy.end());
    EXPECT_TRUE(NoBusyLeft());
    EXPECT_EQ(Months().RecordCount(), 1);
}

// A refused save is told once, the year shows what the server holds, and
// nothing refused rides along with the next save.
TEST_F(Calculation, ARefusedSaveReloadsTheYearAndTheNextPostGoesAlone) {
    OpenMonths({Mes(Month(2024, 1)).Status("C").Compoe(10).Receita(10)});
    // Recalculation is already agreed to when the save is refused, so the test also covers
    // dropping that step.
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    Server().QueueRefusal("SetReceitaBruta", "Mês bloqueado no servidor.");
    // The server's answer to the reload: January alone, without the refused March.
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 1)).Status("C").Compoe(10).Receita(10)}));
    ClearCalls();

    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Mês bloqueado no servidor."}));
    EXPECT_TRUE(NoBusyLeft());
    // The grid has left editing, so the refused month isn't waiting there to be posted again.
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_EQ(Months().RecordCount(), 1) << "the refused month is not shown as saved";
    EXPECT_EQ(Months().ChangeCount(), 0);
    EXPECT_EQ(CallsFrom("GetReceitaBruta").size(), 1u);
    EXPECT_TRUE(CallsFrom("ProxReceitaBruta").empty()) << "no recalculation after a failed save";
    EXPECT_TRUE(CallsFrom("CalculaReceitaBruta").empty());

    ASSERT_TRUE(NewMonth("4"));
    ASSERT_TRUE(TypeCell("100"));
    QueuePostGuard(VdReceitaPacket({}));
    ClearCalls();
    ASSERT_TRUE(Confirmar());
    // One inserted row, April. Had March stayed among the pending changes, the delta would be +2.
    EXPECT_EQ(Calls().back(), "SetReceitaBruta(delta(+1 ~0 -0))");
    EXPECT_EQ(Months().ChangeCount(), 0);
}

TEST_F(Calculation, ARefusedSaveWhoseReloadFailsClosesTheYearUntilTheGridIsEntered) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    Server().QueueRefusal("SetReceitaBruta", "Mês bloqueado no servidor.");
    // Two different failures in a row: the server refuses the save with a message, then the
    // connection breaks during the reload.
    Server().FailNext("GetReceitaBruta", "connection reset");

    EXPECT_FALSE(Confirmar());

    // The reload's "connection reset" is not shown, so the user sees the cause and not its
    // consequence.
    EXPECT_EQ(HostErrors(), (Strings{"Mês bloqueado no servidor."})) << "the refusal, once";
    // With the year unread, the grid is closed instead of showing rows that may not match the
    // server. The flag below records that a reload is still due.
    EXPECT_FALSE(Months().Active());
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedCalculationAfterASaveLeavesTheSaveMergedAndDoesNotReload) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    Server().QueueRefusal("CalculaReceitaBruta", "Cálculo recusado.");
    ClearCalls();

    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Cálculo recusado."}));
    // The save had succeeded before the calculation failed, so its changes count as sent. Left
    // pending, they would go out a second time with the next save.
    EXPECT_EQ(Months().ChangeCount(), 0);
    EXPECT_TRUE(CallsFrom("GetReceitaBruta").empty());
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedDeleteSaveBringsTheMonthBack) {
    OpenMonths({Mes(Month(2024, 3))});
    // Answers the question that confirms the delete.
    Host().QueueYes();
    Server().QueueRefusal("SetReceitaBruta", "O mês 03/2024 foi excluído ou alterado por outro usuário.");
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 3))}));
    EXPECT_FALSE(Excluir());
    EXPECT_EQ(HostErrors().size(), 1u);
    EXPECT_TRUE(NoBusyLeft());
    // The month had left the grid when the delete was confirmed; the reload after the refusal puts
    // it back.
    EXPECT_EQ(Months().RecordCount(), 1) << "the year as the server holds it";
    EXPECT_EQ(Months().ChangeCount(), 0);
}

TEST_F(Calculation, AFailedCalculationAfterADeleteLeavesNoAnimation) {
    OpenMonths({Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
    // A later month found before the delete makes a recalculation due, which is why
    // ProxReceitaBruta is called afterwards.
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 4))}));
    Host().QueueYes();
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    Server().QueueRefusal("CalculaReceitaBruta", "Cálculo recusado.");
    EXPECT_FALSE(Excluir());
    EXPECT_EQ(HostErrors(), (Strings{"Cálculo recusado."}));
    EXPECT_TRUE(NoBusyLeft());
    // The delete was saved and the calculation failed, so the year isn't read again.
    EXPECT_TRUE(CallsFrom("GetReceitaBruta").empty());
}

TEST_F(Calculation, NothingToSaveMeansNoCallEvenWithARecalculationDue) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10)});
    // Sets the flag directly and then calls both handlers with no pending change. The check for
    // something to save has to come before the flag is acted on, or a calculation would run with
    // nothing saved.
    ScreenTestAccess::boRecalcula(*frm) = true;
    ASSERT_TRUE(Run([this] { frm->cdsReceitaBrutaAfterPost(Months()); }));
    ASSERT_TRUE(Run([this] { frm->cdsReceitaBrutaAfterDelete(Months()); }));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(BusyLines().empty());
}

TEST_F(Calculation, AFailedReloadAfterTheRecalculationLeavesNoAnimation) {
    OpenMonths({});
    ASSERT_TRUE(TypeNewMonthAndAgreeToRecalculate());
    Server().QueueData("ProxReceitaBruta", VdReceitaPacket({Mes(Month(2024, 4))}));
    // Save and calculation both succeed and the reload alone is refused, so the animation has to
    // be taken down on this last path too.
    Server().QueueRefusal("GetReceitaBruta", "Consulta recusada.");
    EXPECT_FALSE(Confirmar());
    EXPECT_EQ(HostErrors(), (Strings{"Consulta recusada."}));
    EXPECT_TRUE(NoBusyLeft());
    EXPECT_EQ(Months().ChangeCount(), 0);
}

// After a delete the calculation starts from the month the server names
// after the deleted one, never from the deleted month (which the server
// would bring back from its notes); with none named nothing is calculated.
class DeleteRecalculation : public Calculation {
protected:
    // Deletes March while May exists and lets the caller choose what the server names as the next
    // month. The answers are queued for the whole sequence, reload included, and the tests then
    // check which calls were made.
    void DeleteMarchWithLaterMonths(const std::vector<MonthRow>& next) {
        OpenMonths({Mes(Month(2024, 3)).Status("C").Receita(100).Compoe(100)});
        // May in this answer makes the recalculation due, whatever `next` holds.
        Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 5))}));
        Host().QueueYes();
        Server().QueueData("ProxReceitaBruta", VdReceitaPacket(next));
        Server().QueueData("GetReceitaBruta", MonthsPacket({}));
        ASSERT_TRUE(Excluir());
        EXPECT_TRUE(NoBusyLeft());
    }
};

TEST_F(DeleteRecalculation, CalculatesFromTheNextMonthTheServerNames) {
    DeleteMarchWithLaterMonths({Mes(Month(2024, 5))});
    // The server is asked with the deleted March, 2024-03-01, but the calculation goes out with
    // May. The delete is saved before the question, so the server no longer counts March.
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~0 -1))",
                                R"(ProxReceitaBruta("01", 2024-03-01, "00001"))",
                                R"(CalculaReceitaBruta("01", 2024-05-01, "00001"))",
                                R"(GetReceitaBruta("01", "2024", "00001"))"}));
}

TEST_F(DeleteRecalculation, WithNoNextMonthNothingIsCalculated) {
    DeleteMarchWithLaterMonths({});
    // The year is read again even though nothing was calculated. After a post with no next month
    // there is no such reload.
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-03-01, "00001"))", "SetReceitaBruta(delta(+0 ~0 -1))",
                                R"(ProxReceitaBruta("01", 2024-03-01, "00001"))",
                                R"(GetReceitaBruta("01", "2024", "00001"))"}));
}

// ------------------------------------------------------------------ calculation command

TEST_F(Calculation, WithoutLaterMonthsTheCommandCalculatesAtOnceAndReloads) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10), Mes(Month(2024, 6)).Compoe(20)});
    // Moves to June, so the calls below show that the command works on the current row and not on
    // the first one.
    ASSERT_TRUE(Run([this] { Months().Last(); }));
    ClearHost();
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 2)).Status("C")}));

    ASSERT_TRUE(Calcular());

    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-06-01, "00001"))",
                                R"(CalculaReceitaBruta("01", 2024-06-01, "00001"))",
                                R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_TRUE(Host().Questions().empty());
    EXPECT_TRUE(NoBusyLeft());
    const Strings busy = BusyLines();
    ASSERT_GE(busy.size(), 2u);
    // Kind 6 covers the query for later months. The calculation then takes over with its caption,
    // and a single hide at the end is enough.
    EXPECT_EQ(busy[0], "busy: show kind 6");
    EXPECT_EQ(busy[1], kCaption);
    EXPECT_EQ(busy.back(), "busy: hide");
    // Two months were open and the reload returns one, so the count shows that the grid was filled
    // from the server's answer.
    EXPECT_EQ(Months().RecordCount(), 1);
}

TEST_F(Calculation, LaterMonthsAndNoCalculateNothing) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 3))}));
    Host().QueueNo();

    EXPECT_FALSE(Calcular());

    // After the No, the query stays the only call: no calculation and no reload.
    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-02-01, "00001"))"}));
    EXPECT_EQ(Questions(), (Strings{kRecalcMes}));
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(NoBusyLeft());
    // The animation went off before the question.
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));
}

TEST_F(Calculation, LaterMonthsAndYesCalculateTheSameMonthAndReload) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({Mes(Month(2024, 3))}));
    Host().QueueYes();
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 2)).Status("C")}));

    ASSERT_TRUE(Calcular());

    EXPECT_EQ(Calls(), (Strings{R"(GetReceitaByStat("01", 2024-02-01, "00001"))",
                                R"(CalculaReceitaBruta("01", 2024-02-01, "00001"))",
                                R"(GetReceitaBruta("01", "2024", "00001"))"}));
    EXPECT_EQ(Questions(), (Strings{kRecalcMes}));
    EXPECT_TRUE(NoBusyLeft());
    // The month was opened without this status, so "C" can only have come from the reloaded row.
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
}

TEST_F(Calculation, AFailedReloadAfterTheCommandLeavesNoAnimation) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    // With the year box empty, the reload fails on the screen's own check, after the server has
    // already calculated.
    frm->spinAno->SetText("");
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    EXPECT_FALSE(Calcular());
    EXPECT_EQ(HostErrors(), (Strings{"Ano deve ser informado."}));
    EXPECT_EQ(CallsFrom("CalculaReceitaBruta").size(), 1u);
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedCommandCalculationDoesNotReload) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Server().QueueRefusal("CalculaReceitaBruta", "Servidor ocupado.");
    EXPECT_FALSE(Calcular());
    EXPECT_EQ(HostErrors(), (Strings{"Servidor ocupado."}));
    // The query and the refused calculation. A third call would be a reload, showing rows as if
    // the calculation had run.
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedQueryLeavesNoAnimation) {
    OpenMonths({Mes(Month(2024, 2)).Compoe(10)});
    // Fails the first step, the query for later months, while its animation is on.
    Server().FailNext("GetReceitaByStat", "link down");
    EXPECT_FALSE(Calcular());
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(NoBusyLeft());
}

// ------------------------------------------------------------------ block and unblock

struct BlockCase {
    const char* name;
    const char* status;
    const char* manual;
    bool notes;       // GetNotasPeriodo returns notes
    // Also decides whether later months are looked up: that query follows a Yes and nothing else.
    int answer;       // to "Recalculo_Bloqueio" (0: not asked)
    bool asksNotes;   // GetNotasPeriodo is called
    bool calculates;  // CalculaReceitaBruta is called
    const char* action;
    // After Yes to "Recalculo_Bloqueio": whether later months are calculated
    // or blocked (GetReceitaByStat has rows), and the answer to "Recalc_Mes".
    bool laterMonths = false;
    int recalcAnswer = 0;
};

// googletest finds this function by its name and prints the case by its own name in failure
// messages, instead of as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Block : public Calculation, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Block, FollowsItsPath) {
    const BlockCase c = GetParam();
    OpenMonths({Mes(Month(2024, 5)).Status(c.status).Manual(c.manual)});
    // Queued only for the paths that reach the query, as with the answers below.
    if (c.asksNotes) Server().QueueData("GetNotasPeriodo", NotasLancPacket(c.notes ? std::vector<NotaRow>{{"0001", "0000000042"}}
                                                                                 : std::vector<NotaRow>{}));
    if (c.answer) Host().QueueAnswer(c.answer);
    const bool asksLater = c.answer == mrYes;
    if (asksLater) Server().QueueData("GetReceitaByStat", VdReceitaPacket(c.laterMonths ? std::vector<MonthRow>{Mes(Month(2024, 7)).Status("B")} : std::vector<MonthRow>{}));
    if (c.recalcAnswer) Host().QueueAnswer(c.recalcAnswer);
    // Each path ends by reading the year again, including those where the user declined the
    // recalculation.
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 5)).Status("B")}));

    ASSERT_TRUE(Bloquear());

    // Built in the order in which the screen must make the calls. For LaterMonthsAndRecalcYes that
    // is notes, later months, calculation, block with "B", reload; for BlockedIsUnblocked, just
    // the block call with "D" and the reload.
    Strings expected;
    if (c.asksNotes) expected.push_back(R"(GetNotasPeriodo("01", 2024-05-01, "00001"))");
    if (asksLater) expected.push_back(R"(GetReceitaByStat("01", 2024-05-01, "00001"))");
    if (c.calculates) expected.push_back(R"(CalculaReceitaBruta("01", 2024-05-01, "00001"))");
    expected.push_back(std::string(R"(BloqueiaReceita("01", 2024-05-01, ")") + c.action + R"(", "00001"))");
    expected.push_back(R"(GetReceitaBruta("01", "2024", "00001"))");
    EXPECT_EQ(Calls(), expected);
    Strings questions;
    if (c.answer) questions.push_back(kRecalculoBloqueio);
    if (c.recalcAnswer) questions.push_back(kRecalcMes);
    EXPECT_EQ(Questions(), questions);
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(NoBusyLeft());
    // The answer queued for the reload says "B" on every path, unblocking included, so this checks
    // where the status comes from and not what the action did.
    EXPECT_EQ(Text("IDSTATUSMES"), "B") << "the status comes from the reloaded rows";
}

// "B" is compared with its case: "b" counts as not blocked and gets action "B". The notes are
// looked up only for a month marked "M" that isn't blocked yet. Saying No, to either question,
// skips the calculation but still blocks the month.
INSTANTIATE_TEST_SUITE_P(
    Months, Block,
    ::testing::Values(BlockCase{"BlockedIsUnblocked", "B", "M", false, 0, false, false, "D"},
                      BlockCase{"NotTypedByHand", "C", "", false, 0, false, false, "B"},
                      BlockCase{"ServerMark", "C", "S", false, 0, false, false, "B"},
                      BlockCase{"HandTypedWithoutNotes", "C", "M", false, 0, true, false, "B"},
                      BlockCase{"HandTypedWithNotesNo", "C", "M", true, mrNo, true, false, "B"},
                      BlockCase{"HandTypedWithNotesYes", "C", "M", true, mrYes, true, true, "B"},
                      // A later month calculated or blocked: its block is not lost without Recalc_Mes.
                      BlockCase{"LaterMonthsAndRecalcYes", "C", "M", true, mrYes, true, true, "B", true, mrYes},
                      BlockCase{"LaterMonthsAndRecalcNoStillBlocks", "C", "M", true, mrYes, true, false, "B", true,
                                mrNo},
                      BlockCase{"NewStatusIsBlocked", "P", "M", false, 0, true, false, "B"},
                      BlockCase{"LowerCaseIsNotBlocked", "b", "", false, 0, false, false, "B"},
                      BlockCase{"EmptyStatusIsBlocked", "", "", false, 0, false, false, "B"}),
    [](const ::testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

TEST_F(Calculation, TheNotesQueryAndTheBlockHaveTheirAnimations) {
    OpenMonths({Mes(Month(2024, 5)).Status("C").Manual("M")});
    Server().QueueData("GetNotasPeriodo", NotasLancPacket({{"0001", "0000000042"}}));
    Host().QueueYes();
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Server().QueueData("GetReceitaBruta", MonthsPacket({Mes(Month(2024, 5)).Status("B")}));
    ASSERT_TRUE(Bloquear());
    // Four pairs for five calls: the notes, the later months, the calculation with kind 1, and the
    // block. Each hide comes before the next step, so no animation is on while a question is open.
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide", "busy: show kind 6", "busy: hide",
                                    "busy: show kind 1", "busy: hide", "busy: show kind 6", "busy: hide"}));
}

TEST_F(Calculation, AFailedRecalculationSendsNoBlock) {
    OpenMonths({Mes(Month(2024, 5)).Status("C").Manual("M")});
    Server().QueueData("GetNotasPeriodo", NotasLancPacket({{"0001", "0000000042"}}));
    Host().QueueYes();
    Server().QueueData("GetReceitaByStat", VdReceitaPacket({}));
    Server().QueueRefusal("CalculaReceitaBruta", "Cálculo recusado.");
    EXPECT_FALSE(Bloquear());
    EXPECT_EQ(HostErrors(), (Strings{"Cálculo recusado."}));
    // The user asked to recalculate before blocking. Blocking after the refusal would freeze the
    // month with its old values.
    EXPECT_TRUE(CallsFrom("BloqueiaReceita").empty());
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedBlockKeepsTheOldStatusAndLeavesNoAnimation) {
    // Without the "M" mark there is no notes query and no question, so the block is the first call
    // made and the one refused.
    OpenMonths({Mes(Month(2024, 5)).Status("C")});
    Server().QueueRefusal("BloqueiaReceita", "Mês já bloqueado por outro usuário.");
    EXPECT_FALSE(Bloquear());
    EXPECT_EQ(HostErrors(), (Strings{"Mês já bloqueado por outro usuário."}));
    EXPECT_TRUE(CallsFrom("GetReceitaBruta").empty());
    // The status isn't changed ahead of the server's answer, and with no reload the row stays as
    // it was.
    EXPECT_EQ(Text("IDSTATUSMES"), "C");
    EXPECT_TRUE(NoBusyLeft());
}

TEST_F(Calculation, AFailedNotesQueryLeavesNoAnimation) {
    OpenMonths({Mes(Month(2024, 5)).Status("C").Manual("M")});
    Server().FailNext("GetNotasPeriodo", "link down");
    EXPECT_FALSE(Bloquear());
    // The failed query is the only call: with the notes unknown, the month is neither calculated
    // nor blocked.
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(NoBusyLeft());
}

}  // namespace
