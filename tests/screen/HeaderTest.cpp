// The header: company and table checks, their change rules and lookups, and
// the rules for entering and leaving the header panel.
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

// Drives the header as a user would, by typing, moving the focus and clicking lookups, and then
// compares the server calls, host messages, busy lines and focus with what is expected. Leaving an
// edit can ask the server at once, so replies are queued before the step that uses them. Moving
// out of the header runs the focused edit's own check first, then the company and table checks
// again, and on the operation type page the two list loads. Tests clear the logs after their setup
// so that only the step under test is compared.
class HeaderTest : public ScreenFixture {
protected:
    // Types the company and leaves the edit for the table edit, answering the
    // edit's check.
    void GiveCompany(const std::string& typed, const std::string& code = "01") {
        // The reply has to be waiting before the focus moves, because leaving the edit is what
        // calls GetEmpresa. `typed` and `code` differ when the edit pads the input, as with "1"
        // and "01". The call stays in the log, so tests that compare calls clear it afterwards.
        Server().QueueData("GetEmpresa", EmpresaPacket({{code, "EMPRESA " + code}}));
        Type(frm->medEmpresa, typed);
        ASSERT_TRUE(Focus(frm->medTabelaSN));
    }
    // Covers only the header's own two checks. A test that leaves from a filled table edit must
    // first queue one more GetTabelaSN reply for that edit's check, and on the operation type page
    // two GetTipoOper replies as well.
    void QueueHeaderExit(const std::string& company = "01", const std::string& table = "00001") {
        Server().QueueData("GetEmpresa", EmpresaPacket({{company, "EMPRESA " + company}}));
        Server().QueueData("GetTabelaSN", TabelaSNPacket({{table, "TABELA " + table}}));
    }
    // Each server call shows and hides the animation once, before the next call starts.
    // QueryBusy(2) is therefore show, hide, show, hide.
    static Strings QueryBusy(int calls) {
        Strings out;
        for (int i = 0; i < calls; ++i) {
            out.push_back("busy: show kind 6");
            out.push_back("busy: hide");
        }
        return out;
    }
};

}  // namespace

TEST_F(HeaderTest, LeavingTheHeaderOnTheOperationTypePageChecksBothKeysAndLoadsBothLists) {
    GiveCompany("1");
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "EMPRESA 01");

    // Answers the table edit's own check. Its name "TABELA 1" differs from the "TABELA 00001" of
    // the header's check, so the name expected at the end shows that the later answer was the one
    // kept.
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    QueueHeaderExit();
    Server().QueueData("GetTipoOper", TipoOperPacket({{"10", "VENDA", "S", "C", "00001"}}));
    Server().QueueData("GetTipoOper", TipoOperPacket({{"20", "DEVOLUCAO", "E", "D", "00001"}}));
    ClearCalls();
    ClearHost();
    Type(frm->medTabelaSN, "1");
    EXPECT_TRUE(Focus(frm->dbgPadrao));

    // The table edit's own check first, then the header's four calls.
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("01"))",
                                R"(GetTabelaSN("01", "00001"))", R"(GetTipoOper("C", "00001"))",
                                R"(GetTipoOper("D", "00001"))"}));
    EXPECT_EQ(BusyLines(), QueryBusy(5));
    EXPECT_EQ(frm->medTabelaSN->Text(), "00001");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "TABELA 00001");
    EXPECT_TRUE(frm->cdsCompoeRec->Active());
    EXPECT_TRUE(frm->cdsDeduzRec->Active());
    EXPECT_EQ(frm->cdsCompoeRec->RecordCount(), 1);
    EXPECT_FALSE(frm->BoRecarregaTipoOper());
    // Only the operation lists were loaded, so their flag is cleared while the year is still
    // marked for reloading.
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(FocusedName(), "dbgPadrao");
}

TEST_F(HeaderTest, LeavingTheHeaderOnTheMonthsPageChecksTheKeysAndLoadsNothing) {
    // The page showing when the header is left decides whether lists are loaded, so it is switched
    // before the header is filled.
    frm->pgcPadrao->SetActivePage(frm->tshReceita);
    ASSERT_TRUE(Focus(frm->medEmpresa));
    GiveCompany("01");
    frm->medTabelaSN->SetText("00001");
    ClearCalls();
    ClearHost();
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
    QueueHeaderExit();
    EXPECT_TRUE(Focus(frm->spinAno));
    // The table edit's exit first, then the header's two checks; no list.
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("01"))", R"(GetTabelaSN("01", "00001"))"}));
    EXPECT_EQ(BusyLines(), QueryBusy(3));
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    EXPECT_FALSE(frm->cdsDeduzRec->Active());
    EXPECT_FALSE(frm->cdsReceitaBruta->Active());
    EXPECT_TRUE(frm->BoRecarregaAno());
    // With nothing loaded, both flags stay set, so each page still knows that it has to load.
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
}

TEST_F(HeaderTest, EnteringTheHeaderClosesTheListsAndMarksThemStale) {
    // Starts from loaded lists and a cleared flag, so the closing and the marking below are real
    // changes and not the state at start.
    EnterHeader("01", "1", {{"10", "VENDA", "S", "C", "00001"}}, {});
    ASSERT_EQ(frm->medTabelaSN->Text(), "00001");
    ASSERT_TRUE(frm->cdsCompoeRec->Active());
    ASSERT_FALSE(frm->BoRecarregaTipoOper());
    EXPECT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    EXPECT_FALSE(frm->cdsDeduzRec->Active());
    EXPECT_FALSE(frm->cdsReceitaBruta->Active());
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
    // Entering the header only closes and marks; it asks the server nothing.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(HeaderTest, AnEmptyCompanyPassesTheEditSilentlyAndIsRefusedWhenTheHeaderIsLeft) {
    // The edit lets an empty company go without a message or a call. Only leaving the whole header
    // insists on it.
    EXPECT_TRUE(Tab());
    EXPECT_NE(FocusedName(), "medEmpresa");
    EXPECT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());

    EXPECT_FALSE(Focus(frm->dbgPadrao));
    EXPECT_EQ(HostErrors(), (Strings{"Empresa deve ser informada."}));
    // The focus was on the table edit, so the refusal moves it back to the field at fault. The
    // missing company is found before any server call.
    EXPECT_EQ(FocusedName(), "medEmpresa");
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
}

TEST_F(HeaderTest, AnUnknownCompanyClearsItsNameAndKeepsTheFocus) {
    // An old name is put in first so that its clearing can be seen.
    frm->edtNMEmpresa->SetText("OLD NAME");
    Server().QueueData("GetEmpresa", EmpresaPacket({}));
    Type(frm->medEmpresa, "7");
    EXPECT_FALSE(Focus(frm->medTabelaSN));
    // The code is padded before it is sent: "7" is asked for as "07".
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("07"))"}));
    EXPECT_EQ(HostErrors(), (Strings{"Empresa não cadastrada."}));
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "");
    EXPECT_TRUE(frm->cdsEmpresa->IsEmpty());
    EXPECT_EQ(FocusedName(), "medEmpresa");
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(BusyLines(), QueryBusy(1));
}

TEST_F(HeaderTest, AnEmptyTableIsRefusedWhenTheHeaderIsLeftWithTheFocusOnTheTable) {
    GiveCompany("01");
    ClearCalls();
    ClearHost();
    // Only the company needs an answer. The empty table edit makes no call when left, and the
    // header checks the company with the server before it finds the table missing.
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
    EXPECT_FALSE(Focus(frm->dbgPadrao));
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("01"))"}));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela do Simples Nacional deve ser informada."}));
    EXPECT_EQ(FocusedName(), "medTabelaSN");
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
}

TEST_F(HeaderTest, AnUnknownTableForTheCompanyIsRefusedWithTheFocusOnTheTable) {
    GiveCompany("01");
    frm->edtNmTabelaSN->SetText("OLD");
    ClearCalls();
    ClearHost();
    Server().QueueData("GetTabelaSN", TabelaSNPacket({}));
    Type(frm->medTabelaSN, "9");
    EXPECT_FALSE(Focus(frm->dbgPadrao));
    // The edit's own check fails and keeps the focus, so the header's checks never start. One call
    // is made, with "9" padded to "00009".
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00009"))"}));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela do Simples Nacional não cadastrada para a empresa informada."}));
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    EXPECT_TRUE(frm->cdsTabelaSN->IsEmpty());
    EXPECT_EQ(FocusedName(), "medTabelaSN");
}

TEST_F(HeaderTest, ATableTypedWithoutCompanySendsAnEmptyCompany) {
    Server().QueueData("GetTabelaSN", TabelaSNPacket({}));
    Type(frm->medTabelaSN, "3");
    // The focus stays within the header, so only the table edit's check runs. It does not insist
    // on a company first, but sends an empty one and leaves the answer to the server.
    EXPECT_FALSE(Focus(frm->medEmpresa));
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("", "00003"))"}));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela do Simples Nacional não cadastrada para a empresa informada."}));
}

TEST_F(HeaderTest, TheAjustaWriteBackOfTheCompanyClearsTheTable) {
    Type(frm->medEmpresa, "1");
    // The table is filled after typing, because typing into the company edit would itself clear
    // it. What clears it below is the edit rewriting "1" as "01" on exit, which counts as a
    // change.
    frm->medTabelaSN->SetText("00001");
    frm->edtNmTabelaSN->SetText("TABELA 1");
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
    EXPECT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->medTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    // The name survives because the check writes it after the rewritten code has cleared the old
    // one.
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "EMPRESA 01");
}

TEST_F(HeaderTest, AnAlreadyNormalisedCompanyKeepsTheTable) {
    // "01" needs no padding, so the text does not change on exit and the table is left alone. This
    // is the counterpart of the test above.
    Type(frm->medEmpresa, "01");
    frm->medTabelaSN->SetText("00001");
    frm->edtNmTabelaSN->SetText("TABELA 1");
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
    EXPECT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_EQ(frm->medTabelaSN->Text(), "00001");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "TABELA 1");
}

TEST_F(HeaderTest, ChangingTheTableCodeClearsOnlyTheTableName) {
    // The company goes in first, since changing it would clear the names set after it. The table
    // code comes last, as the change under test.
    frm->medEmpresa->SetText("01");
    frm->edtNMEmpresa->SetText("EMPRESA 01");
    frm->edtNmTabelaSN->SetText("TABELA 1");
    frm->medTabelaSN->SetText("2");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "EMPRESA 01");
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
}

TEST_F(HeaderTest, AFailedCheckHidesTheAnimationAndKeepsTheFocusOnTheCompany) {
    Server().FailNext("GetEmpresa", "link down");
    Type(frm->medEmpresa, "01");
    EXPECT_FALSE(Focus(frm->medTabelaSN));
    // Only the number of messages is checked, not the wording for a lost link.
    EXPECT_EQ(HostErrors().size(), 1u);
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(FocusedName(), "medEmpresa");
}

TEST_F(HeaderTest, ARefusedTableCheckShowsTheServersMessageOnce) {
    GiveCompany("01");
    // Drops what the setup left in the host's log, so that the list compared below holds this
    // refusal alone and would show a repeated message.
    ClearHost();
    Server().QueueRefusal("GetTabelaSN", "Tabela bloqueada no servidor.");
    Type(frm->medTabelaSN, "1");
    EXPECT_FALSE(Focus(frm->medEmpresa));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela bloqueada no servidor."}));
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(FocusedName(), "medTabelaSN");
}

// ---------------------------------------------------------------- lookups

TEST_F(HeaderTest, TheCompanyLookupListsEveryCompanyAtEachOpeningAndWritesCodeThenName) {
    GiveCompany("01");
    frm->medTabelaSN->SetText("00001");
    frm->edtNmTabelaSN->SetText("TABELA 1");
    ClearCalls();
    ClearHost();
    // The click moves the focus from the table edit to the company edit: the
    // table edit's check runs first.
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}, {"02", "BETA"}}));
    // The pick is a row index from 0, so 1 takes the second row, "02" BETA.
    Host().QueuePick(1);
    EXPECT_TRUE(Click(frm->sbtEmpresa));
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("T"))"}));
    ClearCalls();
    // The code has to be written before the name, because a changed company code clears the
    // company name as well as the table fields. Here "01" becomes "02", which is why the table is
    // empty afterwards.
    EXPECT_EQ(frm->medEmpresa->Text(), "02");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "BETA");
    EXPECT_EQ(frm->medTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    EXPECT_EQ(frm->cdsEmpresa->RecordCount(), 2);
    EXPECT_NE(std::find(HostLines().begin(), HostLines().end(), "pick: Empresa (2 rows) -> row 1"), HostLines().end());

    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}, {"02", "BETA"}}));
    // Closing the lookup without a pick leaves the company at "02". The table edit is no longer
    // focused, so this time no table check comes before the list call.
    Host().QueuePickNone();
    EXPECT_TRUE(Click(frm->sbtEmpresa));
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("T"))"})) << "each opening asks for the whole list";
    EXPECT_EQ(frm->medEmpresa->Text(), "02");
}

TEST_F(HeaderTest, AnEmptyCompanyListShowsTheLookupsEmptyError) {
    Server().QueueData("GetEmpresa", EmpresaPacket({}));
    // The empty list is reported as an error that ends the click, so no pick window opens.
    EXPECT_FALSE(Click(frm->sbtEmpresa)) << "the message ends the click";
    EXPECT_EQ(HostErrors(), (Strings{"Não há empresa cadastrada"}));
    EXPECT_TRUE(Host().Picks().empty());
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(HeaderTest, AFailedCompanyListHidesTheAnimation) {
    Server().FailNext("GetEmpresa", "link down");
    // The animation is already showing when the call fails, so it has to be hidden on the failure
    // path too.
    EXPECT_FALSE(Click(frm->sbtEmpresa));
    EXPECT_EQ(HostErrors().size(), 1u);
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_TRUE(Host().Picks().empty());
}

TEST_F(HeaderTest, TheTableLookupListsTheCompanysTablesAndWritesCodeThenName) {
    GiveCompany("01");
    frm->edtNMEmpresa->SetText("EMPRESA 01");
    ClearCalls();
    ClearHost();
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}, {"00003", "ANEXO III"}}));
    Host().QueuePickWhere("CDSIMPLESNACIONAL", "00003");
    EXPECT_TRUE(Click(frm->btnTabelaSN));
    // The lookup sends the company with "T" in place of a table code. The table edit is still
    // empty, so no check of its own comes before this call.
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "T"))"}));
    EXPECT_EQ(frm->medTabelaSN->Text(), "00003");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "ANEXO III");
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "EMPRESA 01");
}

TEST_F(HeaderTest, TheTableLookupIsOpenedAlsoWithoutCompanyAndReportsAnEmptyList) {
    Server().QueueData("GetTabelaSN", TabelaSNPacket({}));
    EXPECT_FALSE(Click(frm->btnTabelaSN)) << "the message ends the click";
    // The lookup does not ask for a company first. It sends an empty one, and the empty answer
    // gives the message.
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("", "T"))"}));
    EXPECT_EQ(HostErrors(), (Strings{"Não há tabela cadastrada para a empresa informada"}));
}

TEST_F(HeaderTest, TheTableCodeCanBeTypedWithTheFiveDigitsTheEditShows) {
    GiveCompany("1");
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 1"}}));
    // Clears the log of calls only; the reply queued above is still there for the check.
    ClearCalls();
    Type(frm->medTabelaSN, "00001");
    EXPECT_EQ(frm->medTabelaSN->Text(), "00001");
    ASSERT_TRUE(Focus(frm->medEmpresa));
    // Five typed digits reach the server unchanged, giving the same call as "1" after padding.
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))"}));
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "TABELA 1");
}
