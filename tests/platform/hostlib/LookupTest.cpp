#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/DataError.h"
#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/Pesquisar.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace {

DataPacket Companies(int count) {
    DataPacket p;
    p.columns = {{"CDEMPRESA", TFieldType::ftString, 2}, {"NMEMPRESA", TFieldType::ftString, 40}};
    const char* names[] = {"Alfa", "Beta", "Gama"};
    for (int i = 0; i < count; ++i)
        p.rows.push_back({Value("0" + std::to_string(i + 1)), Value(std::string(names[i % 3]))});
    return p;
}

// A header with a code edit and its lookup button, and a second panel to
// start from, on a shown form.
class LookupTest : public ::testing::Test {
protected:
    LookupTest() {
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { loopShown.push_back(m); });
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2);
        cds.AddField("NMEMPRESA", TFieldType::ftString, 40);
        dts.SetDataSet(&cds);
        header.SetParent(&form);
        other.SetParent(&form);
        edit.SetParent(&header);
        name.SetParent(&header);
        button.SetParent(&header);
        otherEdit.SetParent(&other);
        header.OnEnter = [this](TObject*) { trace.push_back("header enter"); };
        button.SetAssociate(&edit);
        button.SetTitle("Empresa");
        button.SetDataSource(&dts);
        button.SetEmptyError("Não há empresa cadastrada");
        button.OnBeforePesq = [this](TObject* sender, bool&) {
            EXPECT_EQ(sender, &button);
            trace.push_back(std::string("before, focus on ") + (edit.Focused() ? "edit" : "elsewhere"));
            cds.SetData(Companies(rowsToLoad));
        };
        button.OnAfterPesq = [this](TObject* sender) {
            EXPECT_EQ(sender, &button);
            trace.push_back("after");
            edit.SetText(cds.FieldByName("CDEMPRESA").AsString());
            name.SetText(cds.FieldByName("NMEMPRESA").AsString());
        };
        form.SetActiveControl(&otherEdit);
        form.Show();
        trace.clear();
    }
    ~LookupTest() override { Application().SetShowExceptionHook({}); }

    bool ClickButton() {
        return Application().Dispatch([this] { button.UserClick(); });
    }

    ScriptedHostServices host;
    THostServicesScope scope{host};
    std::vector<std::string> loopShown;
    std::vector<std::string> trace;
    int rowsToLoad = 3;

    TForm form{nullptr, "frmTeste"};
    TClientDataSet cds{&form, "cdsEmpresa"};
    TDataSource dts{&form, "dtsEmpresa"};
    TPanel header{&form, "panEmpresa"};
    TPanel other{&form, "panOutro"};
    TEdit edit{&form, "medEmpresa"};
    TEdit name{&form, "edtNMEmpresa"};
    TEdit otherEdit{&form, "edtOutro"};
    TBtnPesquisa button{&form, "sbtEmpresa"};
};

}  // namespace

TEST_F(LookupTest, PickCopiesTheRowAfterFocusingTheEdit) {
    host.QueuePick(1);
    EXPECT_TRUE(ClickButton());
    EXPECT_EQ(trace, (std::vector<std::string>{"header enter", "before, focus on edit", "after"}));
    EXPECT_EQ(edit.Text(), "02");
    EXPECT_EQ(name.Text(), "Beta");
    EXPECT_EQ(cds.RecNo(), 2);
    ASSERT_EQ(host.Picks().size(), 1u);
    EXPECT_EQ(host.Picks()[0].title, "Empresa");
    EXPECT_EQ(host.Picks()[0].rowCount, 3);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_TRUE(loopShown.empty());
}

TEST_F(LookupTest, EmptyListShowsEmptyErrorOnceAndPicksNothing) {
    rowsToLoad = 0;
    host.QueuePick(0);
    EXPECT_FALSE(ClickButton());  // ended by the silent abort
    EXPECT_EQ(host.Errors(), std::vector<std::string>{"Não há empresa cadastrada"});
    EXPECT_TRUE(loopShown.empty());
    EXPECT_TRUE(host.Picks().empty());
    EXPECT_EQ(host.PendingPicks(), 1u);
    EXPECT_EQ(trace, (std::vector<std::string>{"header enter", "before, focus on edit"}));
    EXPECT_EQ(edit.Text(), "");
}

TEST_F(LookupTest, NothingPickedRunsNoAfterAndKeepsTheRow) {
    EXPECT_TRUE(ClickButton());  // no pick queued: the user closed the list
    EXPECT_EQ(trace, (std::vector<std::string>{"header enter", "before, focus on edit"}));
    EXPECT_EQ(host.Log(), "pick: Empresa (3 rows) -> none (no pick queued)");
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(edit.Text(), "");
}

TEST_F(LookupTest, BeforePesqCanCallTheLookupOff) {
    button.OnBeforePesq = [this](TObject*, bool& proceed) {
        trace.push_back("before");
        proceed = false;
    };
    host.QueuePick(0);
    EXPECT_TRUE(ClickButton());
    EXPECT_EQ(trace, (std::vector<std::string>{"header enter", "before"}));
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(LookupTest, FailureWhileFillingTheListReachesTheLoopOnce) {
    button.OnBeforePesq = [](TObject*, bool&) { throw hlv::EUserError("Falha de comunicação"); };
    EXPECT_FALSE(ClickButton());
    EXPECT_EQ(loopShown, std::vector<std::string>{"Falha de comunicação"});
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(LookupTest, RefusedFocusMoveEndsTheLookup) {
    otherEdit.OnExit = [](TObject*) { throw hlv::EUserError("Valor inválido"); };
    EXPECT_FALSE(ClickButton());
    EXPECT_TRUE(otherEdit.Focused());
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(loopShown, std::vector<std::string>{"Valor inválido"});
}

TEST_F(LookupTest, DisabledButtonIgnoresTheUser) {
    header.SetEnabled(false);
    button.SetEnabled(false);
    host.QueuePick(0);
    EXPECT_TRUE(ClickButton());
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(LookupTest, ButtonWithoutDataSourceIsAClearError) {
    button.SetDataSource(nullptr);
    EXPECT_THROW(button.Click(), std::logic_error);
}

TEST(TButtonFlat, CarriesTwoPicturesAndShowsItsHint) {
    TButtonFlat b(nullptr, "sbtCalcReceita");
    EXPECT_EQ(b.NumGlyphs(), 2);
    EXPECT_TRUE(b.ShowHint());
    EXPECT_FALSE(b.CanFocus());
    EXPECT_STREQ(b.ClassName(), "TButtonFlat");
}

namespace {

class PesquisarTest : public ::testing::Test {
protected:
    PesquisarTest() {
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2);
        cds.AddField("NMEMPRESA", TFieldType::ftString, 40);
        dts.SetDataSet(&cds);
    }
    ScriptedHostServices host;
    THostServicesScope scope{host};
    TClientDataSet cds{nullptr, "cdsEmpresa"};
    TDataSource dts{nullptr, "dtsEmpresa"};
};

// A host whose list moves through the rows before the user closes it.
class WanderingHost : public ScriptedHostServices {
public:
    bool PickRow(TDataSource& source, const std::string& title) override {
        source.DataSet()->Last();
        return ScriptedHostServices::PickRow(source, title);
    }
};

}  // namespace

TEST_F(PesquisarTest, PickedRowBecomesCurrent) {
    cds.SetData(Companies(3));
    host.QueuePickWhere("NMEMPRESA", "Gama");
    EXPECT_TRUE(Pesquisar(dts, "Empresa", false, true));
    EXPECT_EQ(cds.FieldByName("CDEMPRESA").AsString(), "03");
    EXPECT_EQ(host.Log(), "pick: Empresa (3 rows) -> row 2");
}

TEST_F(PesquisarTest, EmptyOrClosedListShowsNoDialogUnlessAsked) {
    EXPECT_FALSE(Pesquisar(dts, "Empresa", false, true));  // closed
    cds.SetData(Companies(0));
    EXPECT_FALSE(Pesquisar(dts, "Empresa", false, true));
    EXPECT_TRUE(host.Lines().empty());
    EXPECT_FALSE(Pesquisar(dts, "Empresa", true, true));
    EXPECT_EQ(host.Log(), "pick: Empresa (0 rows) -> none (no pick queued)");
}

TEST_F(PesquisarTest, CancelRestoresTheRowWhenAsked) {
    WanderingHost wandering;
    THostServicesScope inner(wandering);
    cds.SetData(Companies(3));
    cds.SetRecNo(2);
    wandering.QueuePickNone();
    EXPECT_FALSE(Pesquisar(dts, "Empresa", false, true));
    EXPECT_EQ(cds.RecNo(), 2);
    wandering.QueuePickNone();
    EXPECT_FALSE(Pesquisar(dts, "Empresa", false, false));
    EXPECT_EQ(cds.RecNo(), 3);
}

TEST_F(PesquisarTest, ScriptedChoiceOutsideTheListFailsLoudly) {
    cds.SetData(Companies(2));
    host.QueuePick(5);
    EXPECT_THROW(Pesquisar(dts, "Empresa", false, true), std::out_of_range);
    host.QueuePickWhere("NMEMPRESA", "Zeta");
    EXPECT_THROW(Pesquisar(dts, "Empresa", false, true), std::out_of_range);
    EXPECT_EQ(host.Lines().size(), 2u);
    EXPECT_EQ(cds.RecNo(), 1);
}
