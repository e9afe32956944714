// The header's checks when it is entered and left again: unchanged values are
// checked and the lists reloaded, the lookup's list kept until the next check,
// a changed company empties the table, and a failed table list hides the
// busy animation.
#include <gtest/gtest.h>

#include "platform/ui/Mask.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

class HeaderChecks : public ScreenFixture {
protected:
    void QueueHeaderExitAndLists() {
        Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
        Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
        Server().QueueData("GetTipoOper", TipoOperPacket({{"10", "VENDA", "S", "C", "00001"}}));
        Server().QueueData("GetTipoOper", TipoOperPacket({}));
    }
};

TEST_F(HeaderChecks, ReenteringAndLeavingTheHeaderUnchangedChecksAndReloadsAgain) {
    EnterHeader();
    // Through the table edit: its own check, then the header's four calls.
    ASSERT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
    QueueHeaderExitAndLists();
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("01"))", R"(GetTabelaSN("01", "00001"))",
                                R"(GetTipoOper("C", "00001"))", R"(GetTipoOper("D", "00001"))"}));
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->medTabelaSN->Text(), "00001");
    EXPECT_EQ(frm->cdsCompoeRec->RecordCount(), 1);
    EXPECT_TRUE(frm->cdsDeduzRec->Active());
    EXPECT_FALSE(frm->BoRecarregaTipoOper());
    EXPECT_TRUE(frm->BoRecarregaAno());

    // Through a control that checks nothing of its own: the header's four calls only.
    ClearCalls();
    ASSERT_TRUE(Run([this] { frm->edtNMEmpresa->SetEnabled(true); }));
    ASSERT_TRUE(Focus(frm->edtNMEmpresa));
    QueueHeaderExitAndLists();
    ASSERT_TRUE(Focus(frm->dbgPadrao));
    EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(HeaderChecks, TheLookupsListStaysUntilTheNextCheckReplacesItWithOneRow) {
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}, {"02", "BETA"}, {"03", "GAMA"}}));
    Host().QueuePick(2);
    ASSERT_TRUE(Click(frm->sbtEmpresa));
    EXPECT_EQ(frm->cdsEmpresa->RecordCount(), 3);
    EXPECT_EQ(frm->medEmpresa->Text(), "03");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "GAMA");
    ClearCalls();

    Server().QueueData("GetEmpresa", EmpresaPacket({{"03", "GAMA"}}));
    ASSERT_TRUE(Focus(frm->medEmpresa));
    ASSERT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("03"))"}));
    EXPECT_EQ(frm->cdsEmpresa->RecordCount(), 1);
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "GAMA");
}

TEST_F(HeaderChecks, ChangingOneDigitOfTheCompanyEmptiesTheTableSoTheHeaderAsksForIt) {
    EnterHeader();
    ASSERT_TRUE(Focus(frm->medEmpresa));
    ASSERT_TRUE(Run([this] { frm->medEmpresa->SelectAll(); frm->TypeText("02"); }));
    EXPECT_EQ(frm->medTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "");

    Server().QueueData("GetEmpresa", EmpresaPacket({{"02", "EMPRESA 02"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"02", "EMPRESA 02"}}));
    EXPECT_FALSE(Focus(frm->dbgPadrao));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela do Simples Nacional deve ser informada."}));
    EXPECT_EQ(FocusedName(), "medTabelaSN");
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("02"))", R"(GetEmpresa("02"))"}));
    // Nothing further loaded, both flags as the enter rule left them.
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
    EXPECT_TRUE(frm->BoRecarregaAno());
}

TEST_F(HeaderChecks, AFailedTableListHidesTheAnimationAndOpensNoList) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "link down");
        ClearHost();
        if (refused)
            Server().QueueRefusal("GetTabelaSN", "Consulta recusada.");
        else
            Server().FailNext("GetTabelaSN", "link down");
        EXPECT_FALSE(Click(frm->btnTabelaSN));
        EXPECT_EQ(HostErrors().size(), 1u);
        EXPECT_FALSE(Host().BusyOnScreen());
        EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));
        EXPECT_TRUE(Host().Picks().empty());
        EXPECT_EQ(frm->medTabelaSN->Text(), "");
    }
}

}  // namespace
