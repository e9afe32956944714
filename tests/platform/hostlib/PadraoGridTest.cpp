#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/PadraoGrid.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Resource.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace {

DataPacket Types(int count) {
    DataPacket p;
    p.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}, {"NMTIPOOPER", TFieldType::ftString, 30}};
    for (int i = 1; i <= count; ++i)
        p.rows.push_back({Value("0" + std::to_string(i)), Value("Tipo " + std::to_string(i))});
    return p;
}

enum class SetState { Closed, BrowseEmpty, BrowseRows, Insert, Edit };

const char* StateName(SetState s) {
    switch (s) {
        case SetState::Closed: return "closed";
        case SetState::BrowseEmpty: return "browse, empty";
        case SetState::BrowseRows: return "browse, with rows";
        case SetState::Insert: return "insert";
        case SetState::Edit: return "edit";
    }
    return "?";
}

// The base screen on a set of operation types whose code (Tag 1) is typed
// only on a new row, shown and created as a host does.
class PadraoGridTest : public ::testing::Test {
protected:
    PadraoGridTest() {
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { loopShown.push_back(m); });
        form = std::make_unique<TfrmPadraoGrid>(nullptr);
        cds = &form->Own<TClientDataSet>(form.get(), "cdsTeste");
        cds->AddField("NMTIPOOPER", TFieldType::ftString, 30);
        cds->AddField("CDTIPOOPER", TFieldType::ftString, 2).SetTag(1);
        form->dtsPadrao->SetDataSet(cds);
        form->dbgPadrao->Columns().Add().SetFieldName("NMTIPOOPER");
        form->dbgPadrao->Columns().Add().SetFieldName("CDTIPOOPER");
        form->DoCreate();
        form->Show();
    }
    ~PadraoGridTest() override {
        form.reset();
        Application().SetShowExceptionHook({});
    }

    void Enter(SetState s) {
        switch (s) {
            case SetState::Closed: break;
            case SetState::BrowseEmpty: cds->SetData(Types(0)); break;
            case SetState::BrowseRows: cds->SetData(Types(2)); break;
            case SetState::Insert:
                cds->SetData(Types(2));
                cds->Insert();
                break;
            case SetState::Edit:
                cds->SetData(Types(2));
                cds->Edit();
                break;
        }
    }

    bool Run(TControl* button) {
        return Application().Dispatch([button] { button->UserClick(); });
    }

    ScriptedHostServices host;
    THostServicesScope scope{host};
    std::vector<std::string> loopShown;
    std::unique_ptr<TfrmPadraoGrid> form;
    TClientDataSet* cds = nullptr;
};

struct RuleCase {
    SetState state;
    bool incluir, excluir, verificar, confirmar, cancelar, navigator;
};

}  // namespace

TEST_F(PadraoGridTest, StateRuleSetsThePairsItManagesInEveryState) {
    const RuleCase cases[] = {
        {SetState::Closed, false, false, false, false, false, false},
        {SetState::BrowseEmpty, true, false, false, false, false, true},
        {SetState::BrowseRows, true, true, true, false, false, true},
        {SetState::Insert, false, false, false, true, true, false},
        {SetState::Edit, false, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        cds->Close();
        Enter(c.state);  // the state changes run the rule through dtsPadrao
        SCOPED_TRACE(StateName(c.state));
        EXPECT_EQ(form->mnuIncluir->Enabled(), c.incluir);
        EXPECT_EQ(form->mnuExcluir->Enabled(), c.excluir);
        EXPECT_EQ(form->mnuVerificar->Enabled(), c.verificar);
        EXPECT_EQ(form->mnuConfirmar->Enabled(), c.confirmar);
        EXPECT_EQ(form->mnuCancelar->Enabled(), c.cancelar);
        EXPECT_EQ(form->sbtIncluir->Enabled(), c.incluir);
        EXPECT_EQ(form->sbtExcluir->Enabled(), c.excluir);
        EXPECT_EQ(form->sbtVerificar->Enabled(), c.verificar);
        EXPECT_EQ(form->sbtConfirmar->Enabled(), c.confirmar);
        EXPECT_EQ(form->sbtCancelar->Enabled(), c.cancelar);
        EXPECT_EQ(form->dbnPadrao->Enabled(), c.navigator);
        // The pairs the derived screen decides are never switched on by the base.
        EXPECT_FALSE(form->mnuAuxiliar->Enabled());
        EXPECT_FALSE(form->sbtAuxiliar->Enabled());
        EXPECT_FALSE(form->mnuAdicional->Enabled());
        EXPECT_FALSE(form->sbtAdicional->Enabled());
    }
}

TEST_F(PadraoGridTest, CreationStartsWithTheClosedSetRule) {
    EXPECT_FALSE(form->sbtIncluir->Enabled());
    EXPECT_FALSE(form->sbtConfirmar->Enabled());
    EXPECT_FALSE(form->dbnPadrao->Enabled());
    EXPECT_TRUE(form->sbtFechar->Enabled());
    EXPECT_FALSE(form->sbtImprimir->Enabled());
    EXPECT_FALSE(form->sbtAjuda->Enabled());
    EXPECT_FALSE(form->mnuListagem->Enabled());
}

TEST_F(PadraoGridTest, InsertFocusesTheInsertOnlyFieldThenInserts) {
    for (SetState s : {SetState::BrowseEmpty, SetState::BrowseRows}) {
        SCOPED_TRACE(StateName(s));
        cds->Close();
        Enter(s);
        const int rows = cds->RecordCount();
        EXPECT_TRUE(Run(form->sbtIncluir));
        EXPECT_EQ(cds->State(), dsInsert);
        EXPECT_EQ(form->ActiveControl(), form->dbgPadrao);
        ASSERT_NE(form->dbgPadrao->SelectedField(), nullptr);
        EXPECT_EQ(form->dbgPadrao->SelectedField()->FieldName(), "CDTIPOOPER");
        cds->Cancel();
        EXPECT_EQ(cds->RecordCount(), rows);
    }
}

TEST_F(PadraoGridTest, InsertOutsideBrowseDoesNothing) {
    form->sbtIncluirClick(form->sbtIncluir);  // closed: the button is off, the handler refuses too
    EXPECT_FALSE(cds->Active());
    for (SetState s : {SetState::Insert, SetState::Edit}) {
        SCOPED_TRACE(StateName(s));
        cds->Close();
        Enter(s);
        const TDataSetState before = cds->State();
        form->sbtIncluirClick(form->sbtIncluir);
        EXPECT_EQ(cds->State(), before);
        EXPECT_EQ(cds->RecordCount(), 2);
    }
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(PadraoGridTest, InsertWithoutInsertOnlyFieldLeavesTheFocusAlone) {
    cds->FieldByName("CDTIPOOPER").SetTag(2);
    Enter(SetState::BrowseRows);
    form->sbtIncluirClick(form->sbtIncluir);
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_NE(form->ActiveControl(), form->dbgPadrao);
    EXPECT_EQ(TfrmPadraoGrid::FirstInsertOnlyField(*cds), nullptr);
}

TEST_F(PadraoGridTest, DeleteAsksExclAndDeletesOnlyOnYes) {
    Enter(SetState::BrowseRows);
    host.QueueNo();
    EXPECT_TRUE(Run(form->sbtExcluir));
    EXPECT_EQ(cds->RecordCount(), 2);
    host.QueueYes();
    EXPECT_TRUE(Run(form->sbtExcluir));
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->ChangeCount(), 1);
    ASSERT_EQ(host.Questions().size(), 2u);
    EXPECT_EQ(host.Questions()[0].text, "Confirma exclusão?");
    EXPECT_EQ(host.Questions()[1].text, "Confirma exclusão?");
}

TEST_F(PadraoGridTest, DeletingTheLastRowRunsTheRuleAgain) {
    cds->SetData(Types(1));
    EXPECT_TRUE(form->sbtExcluir->Enabled());
    host.QueueYes();
    EXPECT_TRUE(Run(form->sbtExcluir));
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_FALSE(form->sbtExcluir->Enabled());
    EXPECT_FALSE(form->mnuExcluir->Enabled());
    EXPECT_TRUE(form->sbtIncluir->Enabled());
}

TEST_F(PadraoGridTest, DeleteWithoutRowsOrOutsideBrowseAsksNothing) {
    host.QueueYes();  // a question asked by mistake would delete
    const struct {
        SetState state;
        int rows;
    } cases[] = {{SetState::Closed, 0}, {SetState::BrowseEmpty, 0}, {SetState::Insert, 2}, {SetState::Edit, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(StateName(c.state));
        cds->Close();
        Enter(c.state);
        form->sbtExcluirClick(form->sbtExcluir);
        EXPECT_TRUE(host.Questions().empty());
        EXPECT_EQ(host.PendingAnswers(), 1u);
        EXPECT_EQ(cds->RecordCount(), c.rows);
    }
}

TEST_F(PadraoGridTest, ConfirmPostsAnOpenRowWithTheTypedCellText) {
    Enter(SetState::BrowseRows);
    EXPECT_TRUE(Run(form->sbtIncluir));
    form->TypeText("07");  // into the code cell the insert focused
    ASSERT_TRUE(form->dbgPadrao->EditorMode());
    EXPECT_TRUE(Run(form->sbtConfirmar));
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecordCount(), 3);
    EXPECT_EQ(cds->FieldByName("CDTIPOOPER").AsString(), "07");
    EXPECT_TRUE(host.Questions().empty());
    EXPECT_TRUE(form->sbtIncluir->Enabled());
    EXPECT_FALSE(form->sbtConfirmar->Enabled());
}

TEST_F(PadraoGridTest, ConfirmOfAnEditedRowPosts) {
    Enter(SetState::Edit);
    cds->FieldByName("NMTIPOOPER").SetAsString("Alterado");
    form->sbtConfirmarClick(form->sbtConfirmar);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("NMTIPOOPER").AsString(), "Alterado");
    EXPECT_EQ(cds->ChangeCount(), 1);
}

TEST_F(PadraoGridTest, ConfirmInBrowseOrClosedPostsNothing) {
    form->sbtConfirmarClick(form->sbtConfirmar);
    EXPECT_FALSE(cds->Active());
    for (SetState s : {SetState::BrowseEmpty, SetState::BrowseRows}) {
        cds->Close();
        Enter(s);
        form->sbtConfirmarClick(form->sbtConfirmar);
        EXPECT_EQ(cds->State(), dsBrowse);
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
}

TEST_F(PadraoGridTest, RefusedPostKeepsTheRowOpen) {
    cds->BeforePost = [](TClientDataSet&) { throw hlv::EUserError("Tipo de operação deve ser informado."); };
    Enter(SetState::Insert);
    EXPECT_FALSE(Application().Dispatch([this] { form->sbtConfirmar->Click(); }));
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(loopShown, std::vector<std::string>{"Tipo de operação deve ser informado."});
}

TEST_F(PadraoGridTest, CancelAsksCancAndCancelsOnlyOnYes) {
    for (SetState s : {SetState::Insert, SetState::Edit}) {
        SCOPED_TRACE(StateName(s));
        cds->Close();
        Enter(s);
        const TDataSetState open = cds->State();
        host.QueueNo();
        EXPECT_TRUE(Run(form->sbtCancelar));
        EXPECT_EQ(cds->State(), open);
        host.QueueYes();
        EXPECT_TRUE(Run(form->sbtCancelar));
        EXPECT_EQ(cds->State(), dsBrowse);
        EXPECT_EQ(cds->RecordCount(), 2);
        EXPECT_TRUE(form->sbtIncluir->Enabled());
        EXPECT_FALSE(form->sbtCancelar->Enabled());
    }
    ASSERT_EQ(host.Questions().size(), 4u);
    EXPECT_EQ(host.Questions()[0].text, "Confirma cancelamento?");
}

TEST_F(PadraoGridTest, CancelInBrowseOrClosedAsksNothing) {
    form->sbtCancelarClick(form->sbtCancelar);
    Enter(SetState::BrowseRows);
    form->sbtCancelarClick(form->sbtCancelar);
    EXPECT_TRUE(host.Questions().empty());
}

TEST_F(PadraoGridTest, MenuItemsRunTheirButtonsCommands) {
    Enter(SetState::BrowseRows);
    form->mnuIncluir->UserClick();
    EXPECT_EQ(cds->State(), dsInsert);
    host.QueueYes();
    form->mnuCancelar->UserClick();
    EXPECT_EQ(cds->State(), dsBrowse);
    host.QueueYes();
    form->mnuExcluir->UserClick();
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(host.Questions().size(), 2u);
}

TEST_F(PadraoGridTest, DisabledCommandIgnoresTheUser) {
    Enter(SetState::BrowseEmpty);
    host.QueueYes();
    EXPECT_TRUE(Run(form->sbtExcluir));
    form->mnuExcluir->UserClick();
    EXPECT_TRUE(host.Questions().empty());
}

TEST_F(PadraoGridTest, GridKeysRunTheCommandsUnderTheirRule) {
    Enter(SetState::BrowseRows);
    form->dbgPadrao->SetFocus();
    form->PressKey(VK_INSERT);
    EXPECT_EQ(cds->State(), dsInsert);
    form->PressKey(VK_INSERT);  // insert is off while a row is open
    EXPECT_EQ(cds->State(), dsInsert);
    cds->Cancel();
    host.QueueYes();
    form->PressKey(VK_DELETE, ssCtrl);
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(host.Questions().size(), 1u);
}

TEST_F(PadraoGridTest, InsertOnlyFieldTakesTypingOnlyOnANewRow) {
    Enter(SetState::BrowseRows);
    form->dbgPadrao->SetFocus();
    form->dbgPadrao->SetSelectedIndex(1);  // the code column
    form->TypeText("9");
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("CDTIPOOPER").AsString(), "01");
    form->dbgPadrao->SetSelectedIndex(0);  // the name column takes typing in a browsed row
    form->TypeText("X");
    EXPECT_EQ(cds->State(), dsEdit);
    char32_t key = U'5';
    cds->Cancel();
    cds->Insert();
    form->dbgPadrao->SetSelectedIndex(1);
    form->dbgPadraoKeyPress(form->dbgPadrao, key);
    EXPECT_EQ(key, U'5');
    key = U'\b';
    cds->Cancel();
    form->dbgPadrao->SetSelectedIndex(1);
    form->dbgPadraoKeyPress(form->dbgPadrao, key);
    EXPECT_EQ(key, U'\b');  // control keys are not typing
}

TEST_F(PadraoGridTest, StandardMessages) {
    EXPECT_EQ(form->msgMensagensPadroes->Msg("Excl"), "Confirma exclusão?");
    EXPECT_EQ(form->msgMensagensPadroes->Msg("Canc"), "Confirma cancelamento?");
    EXPECT_TRUE(form->msgPadrao->Items().empty());
}

TEST_F(PadraoGridTest, ButtonTakesItsMenuItemsState) {
    form->mnuAuxiliar->SetEnabled(true);
    TfrmPadraoGrid::SetButtonFromMenu(form->sbtAuxiliar, form->mnuAuxiliar);
    EXPECT_TRUE(form->sbtAuxiliar->Enabled());
    form->mnuAuxiliar->SetEnabled(false);
    form->mnuAdicional->SetEnabled(true);
    form->SetButtonsFromMenus();
    EXPECT_FALSE(form->sbtAuxiliar->Enabled());
    EXPECT_TRUE(form->sbtAdicional->Enabled());
    EXPECT_THROW(TfrmPadraoGrid::SetButtonFromMenu(form->sbtAuxiliar, nullptr), std::invalid_argument);
}

TEST(PadraoGridClose, CloseButtonReleasesTheScreenAndItsOwnerSeesIt) {
    auto* screen = new TfrmPadraoGrid(nullptr);
    bool destroyed = false;
    bool releasedByHook = false;
    screen->AddDestroyListener([&](TComponent&) { destroyed = true; });
    screen->ReleaseHook = [&](TForm& f) {
        releasedByHook = true;
        delete &f;
    };
    screen->DoCreate();
    screen->Show();
    EXPECT_TRUE(Application().Dispatch([screen] { screen->sbtFechar->UserClick(); }));
    EXPECT_TRUE(releasedByHook);
    EXPECT_TRUE(destroyed);
}

TEST(PadraoGridResource, BaseComponentsAreInPlace) {
    TfrmPadraoGrid form(nullptr, "frmTeste");
    EXPECT_EQ(form.Name(), "frmTeste");
    EXPECT_EQ(form.FormStyle(), fsMDIChild);
    EXPECT_EQ(form.Menu(), form.mnuMenu);
    for (TControl* b : std::vector<TControl*>{form.sbtIncluir, form.sbtAlterar, form.sbtExcluir, form.sbtAuxiliar,
                                              form.sbtVerificar, form.sbtConfirmar, form.sbtCancelar, form.sbtAdicional,
                                              form.sbtImprimir, form.sbtAjuda, form.sbtFechar, form.lblCodTela}) {
        EXPECT_EQ(b->Parent(), form.panMenu) << b->Name();
    }
    for (TButtonFlat* b : {form.sbtIncluir, form.sbtFechar, form.sbtAjuda}) {
        EXPECT_EQ(b->NumGlyphs(), 2) << b->Name();
        EXPECT_EQ(b->Glyph().Width(), 32) << b->Name();
        EXPECT_FALSE(b->GlyphImage(0) == b->GlyphImage(1)) << b->Name();  // a distinct disabled picture
    }
    EXPECT_EQ(form.dbgPadrao->Parent(), form.scbFolhaDados);
    EXPECT_EQ(form.scbFolhaDados->Parent(), form.panDbgPadrao);
    EXPECT_EQ(form.panDbgPadrao->Parent(), form.tshPadrao);
    EXPECT_EQ(form.tshPadrao->PageControl(), form.pgcPadrao);
    EXPECT_EQ(form.pgcPadrao->ActivePage(), form.tshPadrao);
    EXPECT_EQ(form.dbgPadrao->DataSource(), form.dtsPadrao);
    EXPECT_EQ(form.dbnPadrao->DataSource(), form.dtsPadrao);
    EXPECT_EQ(form.dbnPadrao->Parent(), form.panNavigator);
    EXPECT_EQ(form.dbtNome->Parent(), form.panNavigator);
    EXPECT_EQ(form.mnuMenu->Items().Count(), 2);
    EXPECT_EQ(form.mnuListagem->Parent(), form.mnuOperacao);
    const std::vector<TMenuItem*> commands{form.mnuIncluir,   form.mnuAlterar,   form.mnuExcluir,  form.mnuAuxiliar,
                                           form.mnuVerificar, form.mnuConfirmar, form.mnuCancelar, form.mnuAdicional};
    ASSERT_EQ(form.mnuManutencao->Count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(form.mnuManutencao->Items(i), commands[static_cast<std::size_t>(i)]);
    EXPECT_NE(form.FindComponent("psdConfigurar"), nullptr);
    EXPECT_NE(form.FindComponent("prdImprimir"), nullptr);
    EXPECT_NE(form.FindComponent("pmnNavegar"), nullptr);
}

namespace {

// A derived screen: its own resource over the base's, its own handlers.
class TfrmDerivado : public TfrmPadraoGrid {
public:
    explicit TfrmDerivado(TComponent* owner) : TfrmPadraoGrid(owner, "frmDerivado") {
        RegisterHandler("sbtExtraClick", [this](TObject*) { trace.push_back("extra"); });
        LoadFormResource(*this, std::string(R"({
          "Class": "TfrmPadraoGrid", "Name": "frmDerivado",
          "Properties": {"Caption": "Derivada"},
          "Controls": [
            {"Class": "TPanel", "Name": "panMenu", "Inherited": true, "Controls": [
              {"Class": "TButtonFlat", "Name": "sbtImprimir", "Inherited": true, "Properties": {"Left": 258}},
              {"Class": "TButtonFlat", "Name": "sbtExtra", "Properties": {"Left": 186, "OnClick": "sbtExtraClick"}},
              {"Class": "TLabel", "Name": "lblCodTela", "Inherited": true, "Properties": {"Caption": "HLV99999"}}]}]
        })"));
    }
    void sbtIncluirClick(TObject* Sender) override {
        trace.push_back("derived insert");
        TfrmPadraoGrid::sbtIncluirClick(Sender);
    }
    void dtsPadraoStateChange(TObject* Sender) override {
        TfrmPadraoGrid::dtsPadraoStateChange(Sender);
        mnuAlterar->SetEnabled(false);
        SetButtonFromMenu(sbtAlterar, mnuAlterar);
        trace.push_back("derived rule");
    }
    std::vector<std::string> trace;
};

}  // namespace

TEST(PadraoGridDerived, DerivedHandlersReplaceTheBasesAndCanCallThem) {
    ScriptedHostServices host;
    THostServicesScope scope(host);
    TfrmDerivado form(nullptr);
    TClientDataSet& cds = form.Own<TClientDataSet>(&form, "cdsTeste");
    cds.AddField("CDTIPOOPER", TFieldType::ftString, 2);
    form.dtsPadrao->SetDataSet(&cds);
    form.DoCreate();
    form.Show();
    EXPECT_TRUE(form.trace.empty());  // creation runs the base's own rule
    cds.SetData(Types(1));
    EXPECT_EQ(form.trace, std::vector<std::string>{"derived rule"});
    form.trace.clear();

    form.sbtIncluir->UserClick();
    EXPECT_EQ(cds.State(), dsInsert);
    EXPECT_EQ(form.trace, (std::vector<std::string>{"derived insert", "derived rule"}));
    cds.Cancel();
    form.trace.clear();
    form.mnuIncluir->UserClick();  // the menu item reaches the derived handler too
    EXPECT_EQ(form.trace.front(), "derived insert");

    auto* extra = dynamic_cast<TButtonFlat*>(form.FindComponent("sbtExtra"));
    ASSERT_NE(extra, nullptr);
    form.trace.clear();
    extra->UserClick();
    EXPECT_EQ(form.trace, std::vector<std::string>{"extra"});
    EXPECT_EQ(form.sbtImprimir->Left(), 258);
    EXPECT_EQ(form.lblCodTela->Caption(), "HLV99999");
    EXPECT_EQ(form.Caption(), "Derivada");
}
