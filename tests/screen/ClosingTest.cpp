// Closing the screen with a row still being inserted or edited: the question
// Sim / Não / Cancelar, so nothing typed is dropped without a word.
#include <gtest/gtest.h>

#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/HostServices.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

// Closes the form while the months list is browsing, inserting or editing, and checks what is
// asked, what is sent to the server and whether the form survives. Answers and server replies are
// queued before Close, which uses them up while it runs. Once the form has closed, frm reads as
// null, and the tests tell closed from open by that.
const std::string kSalva = "Há alterações não confirmadas. Deseja salvá-las antes de fechar?";

class Closing : public MonthsFixture {
protected:
    // True means that the close ran without an error, not that the screen is gone: a Cancelar
    // answer also gives true. Check frm as well.
    bool Close() { return Run([this] { frm->Close(); }); }
    // A new March with 500 typed in "Compõe Receita (+)", not posted.
    void OpenMarch() {
        OpenMonths({});
        ASSERT_TRUE(NewMonth("3"));
        ASSERT_TRUE(TypeCell("500"));
        // Cleared last, so the calls and questions a test sees afterwards come from the close and
        // not from building the row.
        ClearCalls();
        ClearHost();
    }
};

TEST_F(Closing, WithNoOpenRowTheScreenClosesWithoutAQuestion) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10)});
    ASSERT_TRUE(Close());
    EXPECT_EQ(frm, nullptr);
    EXPECT_TRUE(Host().Questions().empty());
}

TEST_F(Closing, SimPostsTheRowThroughItsGuardsThenCloses) {
    OpenMarch();
    Host().QueueYes();
    QueuePostGuard(VdReceitaPacket({}));

    ASSERT_TRUE(Close());

    ASSERT_EQ(Host().Questions().size(), 1u);
    EXPECT_EQ(Host().Questions()[0].text, kSalva);
    EXPECT_EQ(Host().Questions()[0].buttons, TAskButtons::YesNoCancel);
    EXPECT_EQ(Host().Questions()[0].defaultAnswer, mrYes);
    const Strings calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), R"(GetSaldoNegativo("01", 2024-03-01, "00001"))") << "the post guard ran";
    // The new March goes out as one inserted row, with none changed or deleted. As the last call,
    // it also shows that the save came after the guard.
    EXPECT_EQ(calls.back(), "SetReceitaBruta(delta(+1 ~0 -0))");
    EXPECT_EQ(frm, nullptr);
}

TEST_F(Closing, SimWhoseSaveIsRefusedKeepsTheScreenOpen) {
    OpenMarch();
    Host().QueueYes();
    QueuePostGuard(VdReceitaPacket({}));
    Server().QueueRefusal("SetReceitaBruta", "Mês bloqueado.");
    // A refused save is followed by a reload, which needs its own reply. The empty year replaces
    // the unsaved March.
    Server().QueueData("GetReceitaBruta", MonthsPacket({}));

    EXPECT_FALSE(Close());

    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(HostErrors(), (Strings{"Mês bloqueado."}));
    EXPECT_EQ(Months().State(), dsBrowse);
    EXPECT_TRUE(Months().IsEmpty()) << "the year as the server holds it";
}

TEST_F(Closing, SimWhosePostGuardRefusesKeepsTheScreenOpen) {
    OpenMonths({});
    ASSERT_TRUE(Incluir());  // a new row without a month
    ClearHost();
    Host().QueueYes();

    EXPECT_FALSE(Close());

    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(HostErrors(), (Strings{"Mês deve ser informado."}));
    // Unlike a refused save, a refused post leaves the row open, so the month can still be filled
    // in.
    EXPECT_EQ(Months().State(), dsInsert);
}

TEST_F(Closing, NaoCancelsTheRowAndCloses) {
    OpenMarch();
    Host().QueueNo();
    ASSERT_TRUE(Close());
    EXPECT_EQ(frm, nullptr);
    EXPECT_TRUE(Calls().empty()) << "nothing sent";
}

TEST_F(Closing, CancelarKeepsTheScreenAndTheRowAsTheyWere) {
    OpenMarch();
    Host().QueueCancel();
    ASSERT_TRUE(Close());
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(Months().State(), dsInsert);
    EXPECT_EQ(GridText(Grid(), "VRSALDOCOMPOE", false), "500") << "what was typed is still there";
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Closing, NoAnswerFromAScriptKeepsTheScreenOpen) {
    OpenMarch();
    ASSERT_TRUE(Close());  // the scripted host answers Cancel when nothing is queued
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(Months().State(), dsInsert);
}

TEST_F(Closing, AnEditedMonthIsAskedForToo) {
    OpenMonths({Mes(Month(2024, 3)).Compoe(10).Receita(10)});
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(std::nullopt));
    ASSERT_TRUE(Alterar());
    ASSERT_EQ(Months().State(), dsEdit);
    ClearHost();
    Host().QueueCancel();
    ASSERT_TRUE(Close());
    EXPECT_EQ(Host().Questions().size(), 1u);
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(Months().State(), dsEdit);
}

TEST_F(Closing, TheFecharButtonAsksAsTheCloseBoxDoes) {
    OpenMarch();
    Host().QueueCancel();
    ASSERT_TRUE(Run([this] { frm->sbtFecharClick(frm->sbtFechar); }));
    ASSERT_NE(frm, nullptr);
    // One question exactly: the button's path must not ask a second time when it reaches the
    // form's close.
    EXPECT_EQ(Host().Questions().size(), 1u);
}

}  // namespace
